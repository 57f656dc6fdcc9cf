#pragma once

// Varnel's scripting interface: the catalogue's libraries and, in each
// library, its albums, photos and events (VLScriptingTerminology.h), served
// as Apple events on the session bus through AEEventServer.
//
// Events: get data ('core'/'getd') of objects or their properties, set data
// ('core'/'setd', a library's file URL), count ('core'/'cnte') and open
// ('aevt'/'odoc', one library, opened in iPhoto). Object specifiers of the
// forms property, index (a number, counted from the end when negative, or
// first, middle, last, any, all), name and unique ID; objects are answered
// as specifiers by unique ID, several objects as a list.
//
// The albums, photos and events of a library come from its display
// snapshot. When the snapshot is not loaded, or the library changed since it
// was read, the event is suspended, the snapshot loads in the background and
// the event is answered once the load has ended, so the main loop keeps
// running however large the library. A snapshot that cannot be loaded
// answers the load's error.
//
// Script errors: -1728 for a specifier that names nothing, -1719 an index
// out of range, -10002 a key form not served, -10003 a property that cannot
// be set, -1703 a value of the wrong kind; an open that fails answers the
// opening's error code and text.
//
// Main thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>

class VLLibraryManager;

class VLScriptingServer
{
public:
    VLScriptingServer() = delete;

    // The application's start of scripting, called before the catalogue
    // loads: claims the one running copy (VLSingleInstance), then serves the
    // bundle identifier's events with the handlers. False when another copy
    // runs: it was handed the files to open (or *error says why it could not
    // be) and this process should exit without loading anything.
    static bool start(const QList<QUrl>& filesToOpen, const QString& bundleIdentifier,
                      platform::ErrorPtr* error = nullptr);

    // Installs the handlers on the event server (which the caller starts).
    // They answer from `manager`, or from the shared catalogue at each event
    // when null.
    static void installHandlers(const std::shared_ptr<VLLibraryManager>& manager = {});
    static void removeHandlers();
};
