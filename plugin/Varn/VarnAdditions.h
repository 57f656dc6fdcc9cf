#pragma once

// The plug-in's scripting additions: accessors on the host's root class
// that the suite Varn8 gives to iPhoto's classes as keys (a photo's hidden
// and flagged state, an album's annotation and sort order, an event's key
// photo), and the application's lookup of photos by database key.

namespace varn {

// Adds the accessors; at install, before the suite is registered.
void registerScriptingAdditions();

} // namespace varn
