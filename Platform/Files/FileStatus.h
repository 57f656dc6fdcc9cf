#pragma once

// Small questions about one item on disk, answered from a single system call
// (stat, statx, statvfs), for code that must not throw and has nothing to
// report on failure. Any thread.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/RegularFile.h"  // openRegularFileForReading, for the readers of image files

#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace platform {

// Whether something exists at the path, following a final symbolic link (a
// link to nothing does not count).
bool itemExistsAtPath(const QString& path);

// What tells one state of an item from the next: its modification time to the
// nanosecond, its size and its inode (an item replaced by another counts as
// changed even when the times agree). Equal stamps mean "no change seen".
struct FileStamp
{
    std::int64_t modificationSeconds = 0;
    std::int64_t modificationNanoseconds = 0;
    std::int64_t size = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the item, following a final symbolic link; none when nothing
// is there or it cannot be read.
std::optional<FileStamp> fileStampAtPath(const QString& path);

// Creation (birth) and modification dates of the item itself (a final link is
// not followed), in whole seconds. The creation date is missing where the file
// system keeps none.
struct ItemDates
{
    std::optional<Date> creationDate;
    Date modificationDate;
};
std::optional<ItemDates> itemDatesAtPath(const QString& path);

// The bytes an unprivileged user may still write on the file system holding
// the path; none when the query fails.
std::optional<std::int64_t> availableSpaceAtPath(const QString& path);

} // namespace platform
