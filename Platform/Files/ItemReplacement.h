#pragma once

// Renaming items without losing any: a move that never replaces what is at
// its destination, an atomic swap of two items, and the replacement of an
// item by another such that at every moment one of the two is in place.
//
// Items are files, folders, links or anything else a folder entry names;
// folders move with their contents. All of these are renames, so both paths
// must lie on one file system (EXDEV otherwise). Failures are errors in the
// POSIX domain with the path in the user info. Any thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

namespace platform {

// Renames `from` to `to`; EEXIST when anything (a dangling link too) is at `to`.
bool moveItemWithoutReplacing(const QString& from, const QString& to, ErrorPtr* error);

// Swaps the two items in one step (renameat2 with RENAME_EXCHANGE); EINVAL
// or ENOTSUP where the file system cannot.
bool exchangeItems(const QString& first, const QString& second, ErrorPtr* error);

// Puts `replacement` in the place of `destination`, both existing, and
// removes what was at `destination`:
//
// 1. Swap the two (exchangeItems) and remove the old item, now at `replacement`.
// 2. Where swapping fails: rename the old item to a hidden backup name beside
//    it, rename `replacement` to `destination` and remove the backup; when the
//    second rename fails, the backup is renamed back.
//
// Either way the old or the new item is at `destination` at every moment. On
// failure (false) `destination` holds the old item and `replacement` the new
// one, unless even renaming the backup back failed: then the error says where
// the old item was kept. When only removing the old item fails, the
// replacement has succeeded: the answer is true and the leftover is logged.
bool replaceItem(const QString& destination, const QString& replacement, ErrorPtr* error);

} // namespace platform
