#pragma once

// Library shortcut files (extension "vlshortcut"): a small XML property list
// the user keeps anywhere to reach one library. Opening one adds the library
// to the catalogue when needed and switches iPhoto to it.
//
// Keys: "ShortcutPath" (the folder's path when written, always),
// "ShortcutBookmarkData" (the library's bookmark, when it has one) and
// "ShortcutAlias" (an alias record; only read, from older files). Opening
// looks for the library by bookmark, then alias, then path. A shortcut is a
// document from anywhere, so nothing is mounted to resolve it; bookmark or
// alias bytes that are not in this program's format (a shortcut written on a
// Mac) count as absent, while a bookmark of ours that no longer resolves
// stops the opening with its error.
//
// Stateless; one shared instance. Opening belongs to the main thread (it
// touches the catalogue); writing runs on any thread.

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <functional>
#include <memory>

class VLLibrary;
class VLLibraryManager;

// A shortcut file that could not be opened.
inline constexpr std::int64_t VLShortcutOpenError = 1202;

class VLShortcutHelper : public ZRObject
{
    PLATFORM_OBJECT(VLShortcutHelper, ZRObject)

public:
    using CompletionHandler = std::function<void(const platform::ErrorPtr& error)>;

    static std::shared_ptr<VLShortcutHelper> sharedHelper();

    // Writes the library's shortcut at the file URL, atomically; the write error.
    platform::ErrorPtr createShortcutForLibrary(const VLLibrary& library, const QUrl& url) const;

    // The library the shortcut leads to, found in the catalogue or added to
    // it (with the permission check of adding), for which an open-library
    // task has been started; the handler hears that task's error (null on
    // success). Null when the shortcut cannot be used: the handler then
    // hears error 1202 "Couldn't open shortcut" whose recovery suggestion is
    // the cause's description. The handler is called once; it may be empty.
    std::shared_ptr<VLLibrary> openShortcutAtURL(const QUrl& url, const std::shared_ptr<VLLibraryManager>& manager,
                                                 const CompletionHandler& completionHandler) const;

    // The library path the shortcut's contents lead to; null with *error when
    // none does. Steps 1 and 2 of opening, without touching the catalogue.
    static QString libraryPathFromShortcutAtURL(const QUrl& url, platform::ErrorPtr* error);
};
