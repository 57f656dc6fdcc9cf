#pragma once

// Varnel's scripting interface: the catalogue's libraries and, in each
// library, its albums, photos and events (VLScriptingTerminology.h), served
// as Apple events on the session bus through AEEventServer.
//
// Events: get data ('core'/'getd') of objects or their properties, set data
// ('core'/'setd', a library's file URL), count ('core'/'cnte'), make
// ('core'/'crel', a library) and open ('aevt'/'odoc', one library, opened in
// iPhoto; or the files a second start hands over). Object specifiers of the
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
// Make: the class 'libr' with the properties file URL ('pURL', required: a
// file URL or an absolute path) and name, at an insertion location (before or
// after a library, at the beginning or end of the libraries; the end when
// none is given). The catalogue gives the library of that folder, making the
// library and its folder when needed (newLibrary()); it is then moved to the
// place asked for (insertInLibraries()) and answered as its specifier.
// Without a file URL the script gets 1104 "No location was specified for the
// new library"; a folder in a trash is refused with 1106; a library the
// catalogue cannot make gives the catalogue's code and description.
//
// Files handed over (openFiles()): shortcut files ("vlshortcut") go to the
// shortcut opener the application sets; library folders join the catalogue.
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

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class VLLibrary;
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
    // The same, handing a running copy the URLs as well (one 'GURL' event
    // each, before the files).
    static bool start(const QStringList& urlsToOpen, const QList<QUrl>& filesToOpen, const QString& bundleIdentifier,
                      platform::ErrorPtr* error = nullptr);

    // Installs the handlers on the event server (which the caller starts).
    // They answer from `manager`, or from the shared catalogue at each event
    // when null.
    static void installHandlers(const std::shared_ptr<VLLibraryManager>& manager = {});
    static void removeHandlers();

    // The library a make command asks for at `location` (a file URL), with
    // its name set to `name` when given: the catalogued library of that
    // folder, else a new one, made with its folder and added at the end.
    // Null with *error when there is no location, the folder is in a trash,
    // or the catalogue cannot make it. Main thread.
    static std::shared_ptr<VLLibrary> newLibrary(VLLibraryManager& manager, const std::optional<QUrl>& location,
                                                 const std::optional<QString>& name, platform::ErrorPtr* error);
    // Puts the library at `index` of the catalogue: a library already there
    // is taken out first, and an index after its old place counts without
    // it, so it lands at `index` of the list it was inserted into. An index
    // past the end is the end. Main thread.
    static void insertInLibraries(VLLibraryManager& manager, const std::shared_ptr<VLLibrary>& library,
                                  std::uint32_t index);

    // Opens one shortcut file; whether it could.
    using ShortcutOpener = std::function<bool(const QString& path)>;
    // The application's opener of shortcut files (empty: they are ignored).
    static void setShortcutOpener(ShortcutOpener opener);
    static bool isShortcutPath(const QString& path);
    // The files of an open request, in order: shortcuts to the opener,
    // library folders into `manager`'s catalogue (the shared one when null),
    // anything else ignored. Main thread.
    static void openFiles(const QStringList& paths, const std::shared_ptr<VLLibraryManager>& manager = {});
};
