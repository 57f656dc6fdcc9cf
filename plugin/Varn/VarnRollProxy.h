#pragma once

// iPhoto's rolls (iPhoto 8) and events (iPhoto 9) as scriptable objects of
// the plug-in's own class VARNRollProxy: the application's element
// varnRollAlbums, one proxy per roll or per event with photos, each with its
// ID, name, annotation, key photo and shown photos. iPhoto 8 keeps its event
// rows in its own records and renames an event only through its window;
// iPhoto 9 keeps them in the event's folder.

namespace varn {

// Declares the class and its accessors, and the application's element; at install.
void registerRollProxies();

} // namespace varn
