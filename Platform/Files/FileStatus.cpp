#include "Platform/Files/FileStatus.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

bool itemExistsAtPath(const QString& path)
{
    struct stat status{};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

std::optional<FileStamp> fileStampAtPath(const QString& path)
{
    struct stat status{};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.modificationSeconds = status.st_mtim.tv_sec;
    stamp.modificationNanoseconds = status.st_mtim.tv_nsec;
    stamp.size = status.st_size;
    stamp.inode = status.st_ino;
    stamp.device = status.st_dev;
    return stamp;
}

std::optional<ItemDates> itemDatesAtPath(const QString& path)
{
    struct statx status{};
    if (path.isEmpty()
        || ::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                   STATX_MTIME | STATX_BTIME, &status) != 0)
        return std::nullopt;
    ItemDates dates;
    // Whole seconds: the nanoseconds are dropped on purpose.
    dates.modificationDate = Date::fromTimeIntervalSince1970(static_cast<double>(status.stx_mtime.tv_sec));
    if (status.stx_mask & STATX_BTIME)
        dates.creationDate = Date::fromTimeIntervalSince1970(static_cast<double>(status.stx_btime.tv_sec));
    return dates;
}

std::optional<std::int64_t> availableSpaceAtPath(const QString& path)
{
    struct statvfs status{};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    const unsigned __int128 bytes = static_cast<unsigned __int128>(status.f_bavail) * status.f_frsize;
    return bytes > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(bytes);
}

} // namespace platform
