#include "Platform/Files/FileOperations_p.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::filesdetail {

namespace {

struct ArmedFault {
    FileStepFault fault;
    int seen = 0;
};

thread_local std::vector<ArmedFault> injectedFaults;

} // namespace

void setFileStepFaultsForTesting(std::vector<FileStepFault> faults)
{
    injectedFaults.clear();
    for (const FileStepFault& fault : faults)
        injectedFaults.push_back({fault, 0});
}

bool injectedFailure(FileStep step)
{
    for (ArmedFault& armed : injectedFaults) {
        if (armed.fault.step != step)
            continue;
        if (armed.seen++ < armed.fault.skip)
            continue;
        errno = armed.fault.error;
        return true;
    }
    return false;
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

QString pathFromNative(const QByteArray& path)
{
    return QFile::decodeName(path);
}

ErrorPtr posixFileError(int code, const QString& path)
{
    ValueDictionary info;
    info[LocalizedDescriptionKey] =
        QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
    info[FilePathErrorKey] = path;
    return Error::create(POSIXErrorDomain, code, std::move(info));
}

ErrorPtr posixFileError(int code, const QByteArray& path)
{
    return posixFileError(code, pathFromNative(path));
}

QByteArray temporarySiblingName(int folderFd, const QByteArray& name, const char* purpose)
{
    // Keep the original name recognisable for whoever finds a leftover after
    // a crash, but short enough that the decorated name fits NAME_MAX.
    QByteArray base = name;
    constexpr qsizetype maximumBase = 200;
    if (base.size() > maximumBase) {
        qsizetype cut = maximumBase;
        while (cut > 0 && (static_cast<unsigned char>(base.at(cut)) & 0xC0) == 0x80)
            --cut;  // not inside a UTF-8 sequence
        base.truncate(cut);
    }
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (;;) {
        QByteArray candidate = "." + base + ".varnel-" + purpose + "-";
        for (int i = 0; i < 8; ++i)
            candidate.append(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
        struct stat status {};
        if (::fstatat(folderFd, candidate.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return candidate;
    }
}

int renameWithoutReplacing(int fromFolderFd, const QByteArray& from, int toFolderFd, const QByteArray& to)
{
    const int result = retryOnInterrupt(
        [&] { return ::renameat2(fromFolderFd, from.constData(), toFolderFd, to.constData(), RENAME_NOREPLACE); });
    if (result == 0 || (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP))
        return result;
    // The file system cannot rename exclusively (some network shares).
    const int savedErrno = errno;
    struct stat status {};
    if (::fstatat(toFolderFd, to.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) {
        errno = savedErrno;
        return -1;
    }
    return retryOnInterrupt([&] { return ::renameat(fromFolderFd, from.constData(), toFolderFd, to.constData()); });
}

void splitPath(const QByteArray& path, QByteArray* folder, QByteArray* name)
{
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf('/');
    if (slash < 0) {
        *folder = ".";
        *name = trimmed;
    } else {
        *folder = slash == 0 ? QByteArray("/") : trimmed.left(slash);
        *name = trimmed.mid(slash + 1);
    }
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    close();
}

bool FileDescriptor::close()
{
    if (m_fd < 0)
        return true;
    // Linux frees the descriptor even when close fails, so it is never retried.
    const int result = ::close(release());
    return result == 0 || errno == EINTR;
}

void synchronizeFolder(int folderFd)
{
    FileDescriptor folder(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isValid())
        ::fsync(folder.get());
}

namespace {

// Empties the folder open as `folderFd`, which lies on `device`.
int removeContents(int folderFd, dev_t device)
{
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return errno;
    DIR* listing = ::fdopendir(listFd);
    if (!listing) {
        const int error = errno;
        ::close(listFd);
        return error;
    }
    // Read every name first: removing while reading may skip entries.
    std::vector<QByteArray> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const int readError = errno;
    ::closedir(listing);
    if (readError != 0)
        return readError;

    for (const QByteArray& name : names) {
        struct stat status {};
        if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return errno;
        }
        if (!S_ISDIR(status.st_mode)) {
            if (::unlinkat(folderFd, name.constData(), 0) != 0 && errno != ENOENT)
                return errno;
            continue;
        }
        if (status.st_dev != device)
            return EBUSY;  // a mount point: the volume's contents are not ours to remove
        FileDescriptor child(
            ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child.isValid())
            return errno;
        if (const int error = removeContents(child.get(), device))
            return error;
        child.close();
        if (::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            return errno;
    }
    return 0;
}

} // namespace

int removeItemAt(int folderFd, const QByteArray& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return EINVAL;
    struct stat status {};
    if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ::unlinkat(folderFd, name.constData(), 0) == 0 ? 0 : errno;
    struct stat parent {};
    if (::fstat(folderFd, &parent) != 0)
        return errno;
    if (parent.st_dev != status.st_dev)
        return EBUSY;  // the root of a mounted volume
    FileDescriptor folder(::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid())
        return errno;
    if (const int error = removeContents(folder.get(), status.st_dev))
        return error;
    folder.close();
    return ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

} // namespace platform::filesdetail
