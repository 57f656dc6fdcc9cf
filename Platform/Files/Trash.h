#pragma once

// Moving items to the freedesktop.org trash: the user's own trash
// (StandardPaths::trashFolder()) for items on the same file system, else the
// trash at the top of the item's own volume, "$topdir/.Trash/$uid" when the
// administrator made a shared ".Trash" (sticky, not a link), else
// "$topdir/.Trash-$uid". A trash folder (and its "files" and "info") that is
// there already is used only when it is a folder of this user's that no one
// else may write into; otherwise a volume's trash fails with EACCES, so that
// no one can pre-make a trash to receive what this user trashes. Each trashed item gets a "files/<name>" entry and an
// "info/<name>.trashinfo" record of where it was and when it went, so file
// managers can put it back. An item's AppleDouble companion goes with it.
//
// Items are renamed, never copied: a trash on another file system than the
// item is never used. Errors are in the POSIX domain with the path. Any thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

namespace platform {

// Moves the item (a file, folder or link, never followed) to the trash.
// *trashedPath (when given) receives where it is now.
bool trashItem(const QString& path, QString* trashedPath, ErrorPtr* error);

// Whether the path lies in a trash folder: the user's own trash, or a
// component named ".Trash" (a Mac volume's or a shared top-level trash) or
// ".Trash-<anything>" (a volume's per-user trash). Only the text is looked at.
bool isInTrash(const QString& path);

namespace trashtesting {
// The trash for items on the volume whose top folder is `top`, made and
// checked as for trashItem(); empty with errno set when there is none.
QString volumeTrashFolder(const QString& top);
} // namespace trashtesting

} // namespace platform
