#include "Platform/Files/FileManager.h"

#include "Platform/Files/MountTable.h"

#include "Platform/Files/ExtendedAttributes.h"
#include "Platform/Files/FileOperations_p.h"
#include "Platform/Files/FinderInfo.h"
#include "Platform/Files/FilesLogging.h"
#include "Platform/Files/ItemReplacement.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

using namespace filesdetail;

const QString FileTypeKey = QStringLiteral("NSFileType");
const QString FileSizeKey = QStringLiteral("NSFileSize");
const QString FileModificationDateKey = QStringLiteral("NSFileModificationDate");
const QString FileCreationDateKey = QStringLiteral("NSFileCreationDate");
const QString FilePosixPermissionsKey = QStringLiteral("NSFilePosixPermissions");
const QString FileReferenceCountKey = QStringLiteral("NSFileReferenceCount");
const QString FileSystemNumberKey = QStringLiteral("NSFileSystemNumber");
const QString FileSystemFileNumberKey = QStringLiteral("NSFileSystemFileNumber");
const QString FileOwnerAccountIDKey = QStringLiteral("NSFileOwnerAccountID");
const QString FileGroupOwnerAccountIDKey = QStringLiteral("NSFileGroupOwnerAccountID");
const QString FileHFSTypeCodeKey = QStringLiteral("NSFileHFSTypeCode");
const QString FileHFSCreatorCodeKey = QStringLiteral("NSFileHFSCreatorCode");
const QString FileTypeRegular = QStringLiteral("NSFileTypeRegular");
const QString FileTypeDirectory = QStringLiteral("NSFileTypeDirectory");
const QString FileTypeSymbolicLink = QStringLiteral("NSFileTypeSymbolicLink");
const QString FileTypeSocket = QStringLiteral("NSFileTypeSocket");
const QString FileTypeCharacterSpecial = QStringLiteral("NSFileTypeCharacterSpecial");
const QString FileTypeBlockSpecial = QStringLiteral("NSFileTypeBlockSpecial");
const QString FileTypeUnknown = QStringLiteral("NSFileTypeUnknown");

namespace {

FileType fileTypeOfMode(unsigned mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return FileType::Regular;
    case S_IFDIR:
        return FileType::Directory;
    case S_IFLNK:
        return FileType::SymbolicLink;
    case S_IFBLK:
        return FileType::BlockDevice;
    case S_IFCHR:
        return FileType::CharacterDevice;
    case S_IFSOCK:
        return FileType::Socket;
    case S_IFIFO:
        return FileType::Pipe;
    default:
        return FileType::Unknown;
    }
}

const QString& typeName(FileType type)
{
    switch (type) {
    case FileType::Regular:
        return FileTypeRegular;
    case FileType::Directory:
        return FileTypeDirectory;
    case FileType::SymbolicLink:
        return FileTypeSymbolicLink;
    case FileType::BlockDevice:
        return FileTypeBlockSpecial;
    case FileType::CharacterDevice:
        return FileTypeCharacterSpecial;
    case FileType::Socket:
        return FileTypeSocket;
    case FileType::Pipe:
    case FileType::Unknown:
        break;
    }
    return FileTypeUnknown;
}

Date dateOf(const struct statx_timestamp& time)
{
    return Date::fromTimeIntervalSince1970(double(time.tv_sec) + double(time.tv_nsec) / 1e9);
}

bool statusOf(const QString& path, bool followLink, struct statx* info)
{
    const QByteArray native = nativePath(path);
    if (native.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    const int flags = followLink ? 0 : AT_SYMLINK_NOFOLLOW;
    return ::statx(AT_FDCWD, native.constData(), flags, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, info) == 0;
}

QByteArray mountPointWithID(std::uint64_t mountID)
{
    for (const MountedVolume& mount : MountTable::readAll()) {
        if (std::uint64_t(mount.entry.mountID) == mountID)
            return QFile::encodeName(mount.entry.mountPoint);
    }
    return QByteArray();
}

// Without mount ids: the highest folder above the item on the same device.
QByteArray mountPointByDevice(const QByteArray& path, dev_t device)
{
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    QByteArray current(resolved);
    std::free(resolved);
    struct stat status {};
    if (::stat(current.constData(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        QByteArray folder, name;
        splitPath(current, &folder, &name);
        current = folder;
    }
    while (current != "/") {
        QByteArray parent, name;
        splitPath(current, &parent, &name);
        if (::stat(parent.constData(), &status) != 0 || status.st_dev != device)
            break;
        current = parent;
    }
    return current;
}

} // namespace

const Class& FileManager::staticClass()
{
    static const Class cls(ClassBuilder<FileManager>(QStringLiteral("FileManager")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(FileManager);

FileManager::FileManager() = default;
FileManager::~FileManager() = default;

bool FileManager::fileExistsAtPath(const QString& path, bool* isDirectory) const
{
    struct statx info {};
    const bool exists = statusOf(path, true, &info);
    if (isDirectory)
        *isDirectory = exists && S_ISDIR(info.stx_mode);
    return exists;
}

bool FileManager::itemExistsAtPath(const QString& path) const
{
    struct statx info {};
    return statusOf(path, false, &info);
}

std::optional<FileStatus> FileManager::statusOfItemAtPath(const QString& path, bool followLink, ErrorPtr* error) const
{
    struct statx info {};
    if (!statusOf(path, followLink, &info)) {
        setError(error, posixFileError(errno, path));
        return std::nullopt;
    }
    FileStatus status;
    status.type = fileTypeOfMode(info.stx_mode);
    status.size = info.stx_size;
    status.allocatedSize = info.stx_blocks * 512;
    status.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    status.inode = info.stx_ino;
    status.permissions = info.stx_mode & 07777;
    status.linkCount = info.stx_nlink;
    status.ownerID = info.stx_uid;
    status.groupID = info.stx_gid;
    status.modificationDate = dateOf(info.stx_mtime);
    if (info.stx_mask & STATX_BTIME)
        status.creationDate = dateOf(info.stx_btime);
    return status;
}

std::optional<ValueDictionary> FileManager::attributesOfItemAtPath(const QString& path, ErrorPtr* error) const
{
    const auto status = statusOfItemAtPath(path, false, error);
    if (!status)
        return std::nullopt;
    ValueDictionary attributes;
    attributes[FileTypeKey] = typeName(status->type);
    attributes[FileSizeKey] = Value::unsignedInteger(status->size);
    attributes[FileModificationDateKey] = status->modificationDate;
    if (status->creationDate)
        attributes[FileCreationDateKey] = *status->creationDate;
    attributes[FilePosixPermissionsKey] = Value::unsignedInteger(status->permissions, IntegerKind::UInt16);
    attributes[FileReferenceCountKey] = Value::unsignedInteger(status->linkCount, IntegerKind::UInt32);
    attributes[FileSystemNumberKey] = Value::unsignedInteger(status->device);
    attributes[FileSystemFileNumberKey] = Value::unsignedInteger(status->inode);
    attributes[FileOwnerAccountIDKey] = Value::unsignedInteger(status->ownerID, IntegerKind::UInt32);
    attributes[FileGroupOwnerAccountIDKey] = Value::unsignedInteger(status->groupID, IntegerKind::UInt32);
    if (status->type != FileType::SymbolicLink) {
        // Finder info begins with the type and creator codes, from either of its stores.
        if (const auto info = finderInfo(path, nullptr)) {
            attributes[FileHFSTypeCodeKey] = Value::unsignedInteger(finderTypeCode(*info), IntegerKind::UInt32);
            attributes[FileHFSCreatorCodeKey] = Value::unsignedInteger(finderCreatorCode(*info), IntegerKind::UInt32);
        }
    }
    return attributes;
}

QString FileManager::destinationOfSymbolicLinkAtPath(const QString& path, ErrorPtr* error) const
{
    const QByteArray native = nativePath(path);
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(native.constData(), target.data(), std::size_t(target.size()));
        if (n < 0) {
            setError(error, posixFileError(errno, path));
            return QString();
        }
        if (n < target.size()) {
            target.truncate(n);
            return pathFromNative(target);
        }
        target.resize(target.size() * 2);
    }
}

std::optional<QStringList> FileManager::contentsOfDirectoryAtPath(const QString& path, ErrorPtr* error) const
{
    DIR* folder = ::opendir(nativePath(path).constData());
    if (!folder) {
        setError(error, posixFileError(errno, path));
        return std::nullopt;
    }
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
        errno = 0;
    }
    const int readError = errno;
    ::closedir(folder);
    if (readError != 0) {
        setError(error, posixFileError(readError, path));
        return std::nullopt;
    }
    return names;
}

QStringList FileManager::componentsToDisplayForPath(const QString& path) const
{
    if (!path.startsWith(u'/') || !itemExistsAtPath(path))
        return {};
    QStringList components{StandardPaths::rootVolumeName()};
    for (const QString& component : pathComponents(path)) {
        if (component == QLatin1String("/"))
            continue;
        if (component == QLatin1String(".") || component == QLatin1String(".."))
            return {};
        components.append(QString(component).replace(u':', u'/'));
    }
    return components;
}

std::uint32_t FileManager::generationOfItemAtPath(const QString& path, bool followLink) const
{
    struct statx info {};
    if (!statusOf(path, followLink, &info) || !(S_ISREG(info.stx_mode) || S_ISDIR(info.stx_mode)))
        return 0;  // opening anything else could have effects
    FileDescriptor item(::open(nativePath(path).constData(),
                               O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    int generation = 0;
    if (!item.isValid() || ::ioctl(item.get(), FS_IOC_GETVERSION, &generation) != 0)
        return 0;
    return static_cast<std::uint32_t>(generation);
}

QString FileManager::mountPointOfItemAtPath(const QString& path) const
{
    struct statx info {};
    if (!statusOf(path, true, &info))
        return QString();
    QByteArray mountPoint;
    if (info.stx_mask & STATX_MNT_ID)
        mountPoint = mountPointWithID(info.stx_mnt_id);
    if (mountPoint.isEmpty())
        mountPoint = mountPointByDevice(nativePath(path), makedev(info.stx_dev_major, info.stx_dev_minor));
    return mountPoint.isEmpty() ? QString() : pathFromNative(mountPoint);
}

bool FileManager::createDirectoryAtPath(const QString& path, bool withIntermediateDirectories, ErrorPtr* error) const
{
    const QByteArray native = nativePath(path);
    if (native.isEmpty()) {
        setError(error, posixFileError(ENOENT, path));
        return false;
    }
    if (::mkdir(native.constData(), 0777) == 0)
        return true;
    int failure = errno;
    if (withIntermediateDirectories) {
        if (failure == ENOENT) {
            QByteArray parent, name;
            splitPath(native, &parent, &name);
            if (parent != native && !createDirectoryAtPath(pathFromNative(parent), true, error))
                return false;
            if (::mkdir(native.constData(), 0777) == 0)
                return true;
            failure = errno;
        }
        struct stat status {};
        if (failure == EEXIST && ::stat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode))
            return true;
    }
    setError(error, posixFileError(failure, path));
    return false;
}

bool FileManager::copyItemAtPath(const QString& source, const QString& destination, ExistingDestination existing,
                                 ErrorPtr* error) const
{
    return copyItem(source, destination, existing, error);
}

bool FileManager::moveItemAtPath(const QString& source, const QString& destination, ErrorPtr* error) const
{
    ErrorPtr renameError;
    if (moveItemWithoutReplacing(source, destination, &renameError))
        return true;
    if (renameError->code() != EXDEV) {
        setError(error, renameError);
        return false;
    }
    // Another file system: a complete copy first, then the original goes.
    if (!copyItem(source, destination, ExistingDestination::Fail, error))
        return false;
    return removeItemAtPath(source, error);
}

bool FileManager::removeItemAtPath(const QString& path, ErrorPtr* error) const
{
    QByteArray folder, name;
    splitPath(nativePath(path), &folder, &name);
    FileDescriptor parent(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const int failure = parent.isValid() ? removeItemAt(parent.get(), name) : errno;
    if (failure != 0) {
        setError(error, posixFileError(failure, path));
        return false;
    }
    return true;
}

bool FileManager::linkItemAtPath(const QString& source, const QString& destination, ErrorPtr* error) const
{
    if (::link(nativePath(source).constData(), nativePath(destination).constData()) != 0) {
        const int failure = errno;
        setError(error, posixFileError(failure, failure == EEXIST ? destination : source));
        return false;
    }
    return true;
}

bool FileManager::setModificationDate(const QString& path, std::optional<Date> date, ErrorPtr* error) const
{
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    if (date) {
        const double seconds = date->timeIntervalSince1970();
        double whole = 0;
        const double fraction = std::modf(seconds, &whole);
        times[1].tv_sec = static_cast<time_t>(whole);
        times[1].tv_nsec = static_cast<long>(fraction * 1e9);
        if (times[1].tv_nsec < 0) {
            times[1].tv_sec -= 1;
            times[1].tv_nsec += 1000000000L;
        }
    }
    if (::utimensat(AT_FDCWD, nativePath(path).constData(), times, 0) != 0) {
        setError(error, posixFileError(errno, path));
        return false;
    }
    return true;
}

bool FileManager::setCreationDate(const QString& path, Date, ErrorPtr* error) const
{
    struct stat status {};
    const int failure = ::stat(nativePath(path).constData(), &status) == 0 ? ENOTSUP : errno;
    setError(error, posixFileError(failure, path));
    return false;
}

} // namespace platform
