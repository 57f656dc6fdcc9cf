#include "ZRFoundation/ZRLogFiles_p.h"

#include <QtCore/QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zrlogfiles {

Q_LOGGING_CATEGORY(lcLogFiles, "varnel.zrfoundation.logs")

int openForAppending(const QString& path, unsigned mode)
{
    const QByteArray native = QFile::encodeName(path);
    constexpr int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
    for (;;) {
        int fd = ::open(native.constData(), flags | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
        if (fd >= 0) {
            // The umask has taken bits away; put them back. Only for a file we
            // made, so that a mode chosen by someone else stands.
            if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
                const int saved = errno;
                ::close(fd);
                ::unlink(native.constData());
                errno = saved;
                return -1;
            }
            return fd;
        }
        if (errno == EINTR)
            continue;
        if (errno != EEXIST)
            return -1;
        fd = ::open(native.constData(), flags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        // Removed between the two calls: try to create it again.
    }
}

bool writeAll(int descriptor, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

std::vector<FolderEntry> folderEntries(const QString& folder)
{
    std::vector<FolderEntry> entries;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return entries;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const double seconds = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
        entries.push_back({folder + u'/' + QFile::decodeName(name), platform::Date::fromTimeIntervalSince1970(seconds)});
    }
    ::closedir(dir);
    return entries;
}

namespace {

int removeVisited(const char* path, const struct stat*, int type, FTW*)
{
    const int result = type == FTW_DP ? ::rmdir(path) : ::unlink(path);
    // Go on with the rest; the caller learns of leftovers from the last step.
    (void)result;
    return 0;
}

} // namespace

bool removeItem(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(native.constData()) == 0;
    // Depth first, without following links, without leaving the file system.
    ::nftw(native.constData(), removeVisited, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    return ::lstat(native.constData(), &info) != 0;
}

bool removeFile(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

} // namespace zrlogfiles
