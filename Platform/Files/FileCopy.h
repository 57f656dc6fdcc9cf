#pragma once

// The copy engine: copies a file, folder, symbolic link or pipe with what
// describes it.
//
// - Regular files: their data (a reflink where the file system shares blocks,
//   else copy_file_range, else reading and writing), permissions (without the
//   set-user and set-group bits), group where allowed, access and
//   modification times, and user extended attributes (Finder info, resource
//   forks). Folders: all of that and their contents, recursively. Symbolic
//   links are copied as links, never followed, also when `source` is one.
//   Sockets inside a folder are left out; devices cannot be copied (ENOTSUP).
// - The copy is built under a hidden name beside the destination, flushed to
//   the disk, and only then renamed to the destination. A failed or
//   interrupted copy never leaves a partial item under the destination's
//   name; a failed copy removes what it built.
// - An existing destination is an error (EEXIST), unless `existing` says
//   Replace: then the finished copy takes its place as ItemReplacement.h's
//   replaceItem() does, so the old or the new item is there at every moment.
// - A folder cannot be copied into itself or below itself (EINVAL).
// - Attributes that the destination's file system refuses (a drive without
//   extended attributes) are left out with a warning in the log; every other
//   failure fails the copy.
//
// Errors are in the POSIX domain; the description and "NSFilePath" name the
// item that failed, which may lie inside a copied folder. Any thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

namespace platform {

enum class ExistingDestination { Fail, Replace };

bool copyItem(const QString& source, const QString& destination, ExistingDestination existing, ErrorPtr* error);

} // namespace platform
