#include "Platform/Files/Trash.h"

#include "Platform/Files/FileOperations_p.h"
#include "Platform/Files/FinderInfo.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using filesdetail::FileDescriptor;
using filesdetail::nativePath;
using filesdetail::posixFileError;

bool trashDeviceOf(const QString& path, dev_t* device, bool followLink = true)
{
    struct stat status {};
    const int result = followLink ? ::stat(nativePath(path).constData(), &status)
                                  : ::lstat(nativePath(path).constData(), &status);
    if (result != 0)
        return false;
    *device = status.st_dev;
    return true;
}

// The top folder of the file system holding the folder: the highest
// ancestor on the same device.
QString trashTopFolder(const QString& folder, dev_t device)
{
    QString top = QDir::cleanPath(folder);
    while (top != QStringLiteral("/")) {
        const QString parent = QFileInfo(top).path();
        dev_t parentDevice = 0;
        if (!trashDeviceOf(parent, &parentDevice) || parentDevice != device)
            break;
        top = parent;
    }
    return top;
}

// Makes the folder (owner only) unless it is there. One that is there must be
// a folder of ours that no one else may write into, else what this user
// trashes would go to someone who pre-made it: EACCES.
bool trashEnsureFolder(const QString& path)
{
    if (::mkdir(nativePath(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status {};
    if (::lstat(nativePath(path).constData(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid() || (status.st_mode & (S_IWGRP | S_IWOTH))) {
        errno = EACCES;
        return false;
    }
    return true;
}

// The trash folder with its "files" and "info" made and checked.
bool trashEnsureTrash(const QString& trash)
{
    return trashEnsureFolder(trash) && trashEnsureFolder(trash + QStringLiteral("/files")) &&
        trashEnsureFolder(trash + QStringLiteral("/info"));
}

} // namespace

QString trashtesting::volumeTrashFolder(const QString& top)
{
    const QString uid = QString::number(::getuid());
    const QString shared = top + QStringLiteral("/.Trash");
    struct stat status {};
    if (::lstat(nativePath(shared).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
        (status.st_mode & S_ISVTX)) {
        const QString own = shared + u'/' + uid;
        if (trashEnsureTrash(own))
            return own;
    }
    const QString own = (top == QStringLiteral("/") ? QString() : top) + QStringLiteral("/.Trash-") + uid;
    errno = 0;
    if (trashEnsureTrash(own))
        return own;
    if (errno != EACCES)
        errno = EXDEV;
    return QString();
}

namespace {

// The trash to use for an item in `folder` on `device`, its "files" and "info"
// made; empty with errno set when there is none (EACCES: one that is not
// safely ours).
QString trashFolderForItem(const QString& folder, dev_t device, QString* topFolder)
{
    const QString home = StandardPaths::trashFolder();
    QDir().mkpath(QFileInfo(home).path());
    dev_t homeDevice = 0;
    if (::mkdir(nativePath(home).constData(), 0700) == 0 || errno == EEXIST)
        if (trashDeviceOf(home, &homeDevice) && homeDevice == device) {
            topFolder->clear();
            return trashEnsureTrash(home) ? home : QString();
        }
    const QString top = trashTopFolder(folder, device);
    *topFolder = top;
    return trashtesting::volumeTrashFolder(top);
}

} // namespace

bool trashItem(const QString& path, QString* trashedPath, ErrorPtr* error)
{
    const QFileInfo item(path);
    const QString absolute = QDir::cleanPath(item.absoluteFilePath());
    const QString folder = QFileInfo(absolute).path();
    const QString name = QFileInfo(absolute).fileName();
    dev_t device = 0;
    if (name.isEmpty() || !trashDeviceOf(absolute, &device, false)) {
        setError(error, posixFileError(name.isEmpty() ? EINVAL : errno, path));
        return false;
    }
    QString topFolder;
    const QString trash = trashFolderForItem(folder, device, &topFolder);
    if (trash.isEmpty()) {
        setError(error, posixFileError(errno ? errno : EACCES, path));
        return false;
    }

    // Where it was: absolute in the user's trash, relative to the top in a volume's.
    const QString recorded = topFolder.isEmpty() ? absolute : QDir(topFolder).relativeFilePath(absolute);
    const QByteArray info = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recorded, "/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() + "\n";

    // Claim a free name by creating its record exclusively, then move the item.
    const QFileInfo nameInfo(name);
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString candidate = attempt == 1 ? name
            : nameInfo.completeSuffix().isEmpty() || nameInfo.completeBaseName().isEmpty()
            ? QStringLiteral("%1.%2").arg(name).arg(attempt)
            : QStringLiteral("%1.%2.%3").arg(nameInfo.completeBaseName()).arg(attempt).arg(nameInfo.completeSuffix());
        const QString infoPath = trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
        FileDescriptor record(::open(nativePath(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!record.isValid()) {
            if (errno == EEXIST)
                continue;
            setError(error, posixFileError(errno, infoPath));
            return false;
        }
        const QString destination = trash + QStringLiteral("/files/") + candidate;
        const bool written = ::write(record.get(), info.constData(), std::size_t(info.size())) == info.size() &&
            ::fsync(record.get()) == 0 && record.close();
        const int failure = written ? 0 : errno;
        if (!written || ::renameat2(AT_FDCWD, nativePath(absolute).constData(), AT_FDCWD,
                                    nativePath(destination).constData(), RENAME_NOREPLACE) != 0) {
            const int code = written ? errno : failure;
            ::unlink(nativePath(infoPath).constData());
            if (code == EEXIST)
                continue;  // a leftover without its record: take the next name
            setError(error, posixFileError(code, path));
            return false;
        }
        // The companion goes beside it, where the readers look.
        const QString companion = appleDoublePath(absolute);
        if (QFileInfo(companion).isFile())
            ::renameat2(AT_FDCWD, nativePath(companion).constData(), AT_FDCWD,
                        nativePath(appleDoublePath(destination)).constData(), RENAME_NOREPLACE);
        if (trashedPath)
            *trashedPath = destination;
        return true;
    }
    setError(error, posixFileError(EEXIST, path));
    return false;
}

bool isInTrash(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    const QString home = QDir::cleanPath(StandardPaths::trashFolder());
    if (cleaned == home || cleaned.startsWith(home + u'/'))
        return true;
    const QStringList components = cleaned.split(u'/', Qt::SkipEmptyParts);
    return std::any_of(components.begin(), components.end(), [](const QString& component) {
        return component == QLatin1String(".Trash") || component.startsWith(QLatin1String(".Trash-"));
    });
}

} // namespace platform
