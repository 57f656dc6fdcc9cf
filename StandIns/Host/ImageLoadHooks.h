#pragma once

// The stand-in's form of the class-load phase: images loaded with the
// program (preloaded libraries among them) may export a C function
// HostImageLoadHook, and the program calls each one once, first thing in
// main(), before any of its own work. A plug-in's loader is brought in that
// way; no other program calls such hooks.

namespace standinhost {

inline constexpr const char* ImageLoadHookSymbol = "HostImageLoadHook";

// Calls the hook of every image loaded so far that exports one itself, in
// load order. A hook that throws is logged and the rest still run.
void runImageLoadHooks();

} // namespace standinhost
