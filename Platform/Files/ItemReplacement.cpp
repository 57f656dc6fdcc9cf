#include "Platform/Files/ItemReplacement.h"

#include "Platform/Files/FileOperations_p.h"
#include "Platform/Files/FilesLogging.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

using namespace filesdetail;

namespace {

// The folder of a path, open for lookups, with the path's last component.
struct PathInFolder {
    FileDescriptor folder;
    QByteArray name;
};

bool openParent(const QString& path, PathInFolder* out, ErrorPtr* error)
{
    QByteArray folder;
    splitPath(nativePath(path), &folder, &out->name);
    if (out->name.isEmpty() || out->name == "." || out->name == "..") {
        setError(error, posixFileError(EINVAL, path));
        return false;
    }
    out->folder = FileDescriptor(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!out->folder.isValid()) {
        setError(error, posixFileError(errno, path));
        return false;
    }
    return true;
}

QString siblingPath(const QString& path, const QByteArray& name)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return (slash < 0 ? QString() : path.left(slash + 1)) + pathFromNative(name);
}

// Removes the replaced item; the replacement stands whatever happens here.
void removeOldItem(int folderFd, const QByteArray& name, const QString& path)
{
    errno = 0;
    const int failure = injectedFailure(FileStep::RemoveOld) ? errno : removeItemAt(folderFd, name);
    if (failure != 0)
        qCWarning(lcFiles).noquote() << "The replaced item could not be removed and is left at" << path << "-"
                                     << posixFileError(failure, path)->localizedDescription();
}

} // namespace

namespace filesdetail {

bool replaceItemAt(int destinationFolderFd, const QByteArray& destinationName, int replacementFolderFd,
                   const QByteArray& replacementName, const QString& destinationPath,
                   const QString& replacementPath, ErrorPtr* error)
{
    // 1. One atomic swap. The replacement's name then holds the old item.
    const bool exchanged = !injectedFailure(FileStep::Exchange) &&
        retryOnInterrupt([&] {
            return ::renameat2(replacementFolderFd, replacementName.constData(), destinationFolderFd,
                               destinationName.constData(), RENAME_EXCHANGE);
        }) == 0;
    if (exchanged) {
        // The swap must be on the disk before the old data goes.
        synchronizeFolder(destinationFolderFd);
        if (replacementFolderFd != destinationFolderFd)
            synchronizeFolder(replacementFolderFd);
        removeOldItem(replacementFolderFd, replacementName, replacementPath);
        return true;
    }
    qCDebug(lcFiles) << "Exchange failed, replacing through a backup:" << destinationPath << std::strerror(errno);

    // 2. Through a backup name, so that the old item is never gone before the new one is in place.
    const QByteArray backupName = temporarySiblingName(destinationFolderFd, destinationName, "old");
    const QString backupPath = siblingPath(destinationPath, backupName);
    if (injectedFailure(FileStep::MoveAside) ||
        renameWithoutReplacing(destinationFolderFd, destinationName, destinationFolderFd, backupName) != 0) {
        setError(error, posixFileError(errno, destinationPath));
        return false;
    }
    if (injectedFailure(FileStep::MoveIntoPlace) ||
        renameWithoutReplacing(replacementFolderFd, replacementName, destinationFolderFd, destinationName) != 0) {
        const int moveError = errno;
        if (!injectedFailure(FileStep::RestoreBackup) &&
            renameWithoutReplacing(destinationFolderFd, backupName, destinationFolderFd, destinationName) == 0) {
            setError(error, posixFileError(moveError, destinationPath));
            return false;
        }
        // Nothing is lost, but the old item now waits under its backup name.
        const int restoreError = errno;
        qCCritical(lcFiles).noquote() << "Could not put" << destinationPath << "back in place; it is kept at"
                                      << backupPath << "-" << std::strerror(restoreError);
        ValueDictionary info = posixFileError(moveError, destinationPath)->userInfo();
        info[LocalizedDescriptionKey] = QStringLiteral("%1 The original item is kept at %2.")
                                            .arg(info[LocalizedDescriptionKey].toString(), backupPath);
        setError(error, Error::create(POSIXErrorDomain, moveError, std::move(info)));
        return false;
    }
    synchronizeFolder(destinationFolderFd);
    removeOldItem(destinationFolderFd, backupName, backupPath);
    return true;
}

} // namespace filesdetail

bool moveItemWithoutReplacing(const QString& from, const QString& to, ErrorPtr* error)
{
    PathInFolder source;
    PathInFolder destination;
    if (!openParent(from, &source, error) || !openParent(to, &destination, error))
        return false;
    if (renameWithoutReplacing(source.folder.get(), source.name, destination.folder.get(), destination.name) != 0) {
        const int code = errno;
        setError(error, posixFileError(code, code == EEXIST ? to : from));
        return false;
    }
    return true;
}

bool exchangeItems(const QString& first, const QString& second, ErrorPtr* error)
{
    PathInFolder a;
    PathInFolder b;
    if (!openParent(first, &a, error) || !openParent(second, &b, error))
        return false;
    if (retryOnInterrupt([&] {
            return ::renameat2(a.folder.get(), a.name.constData(), b.folder.get(), b.name.constData(),
                               RENAME_EXCHANGE);
        }) != 0) {
        setError(error, posixFileError(errno, first));
        return false;
    }
    return true;
}

bool replaceItem(const QString& destination, const QString& replacement, ErrorPtr* error)
{
    PathInFolder target;
    PathInFolder source;
    if (!openParent(destination, &target, error) || !openParent(replacement, &source, error))
        return false;
    return replaceItemAt(target.folder.get(), target.name, source.folder.get(), source.name, destination,
                         replacement, error);
}

} // namespace platform
