#include "StandIns/Library/LibraryFileNames.h"

#include "Platform/Foundation/SafePath.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>

#include <cstdio>

namespace standin {

QString comparableFileName(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

namespace libraryfilenames {

// The comparable forms of the folder's entries.
QSet<QString> folderNames(const QString& folder)
{
    QSet<QString> names;
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        names.insert(comparableFileName(entry));
    return names;
}

QString firstFreeName(const QSet<QString>& existing, const QString& name)
{
    if (!platform::isSafeFileName(name))
        return QString();
    if (!existing.contains(comparableFileName(name)))
        return name;
    const QFileInfo info(name);
    const QString stem = info.completeBaseName().isEmpty() ? name : info.completeBaseName();
    const QString suffix = info.completeBaseName().isEmpty() || info.suffix().isEmpty() ? QString()
                                                                                      : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix);
        if (!existing.contains(comparableFileName(candidate)))
            return candidate;
    }
}

} // namespace libraryfilenames

QString uniqueFileName(const QString& folder, const QString& name, const QStringList& taken)
{
    if (!platform::isSafeFileName(name))
        return QString();
    QSet<QString> existing = libraryfilenames::folderNames(folder);
    for (const QString& entry : taken)
        existing.insert(comparableFileName(entry));
    return libraryfilenames::firstFreeName(existing, name);
}

FolderFileNames::FolderFileNames(const QString& folder) : m_names(libraryfilenames::folderNames(folder)) {}

QString FolderFileNames::uniqueName(const QString& name) const
{
    return libraryfilenames::firstFreeName(m_names, name);
}

void FolderFileNames::add(const QString& name)
{
    m_names.insert(comparableFileName(name));
}

bool writeFileThroughSibling(const QString& path, const QByteArray& data, QString* failure)
{
    const QString temporary = path + QStringLiteral(".standin-new");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() || !file.flush()) {
        if (failure)
            *failure = file.errorString();
        file.remove();
        return false;
    }
    // No fsync: what goes through here (previews, thumbnails) can be made
    // again from the masters; the rename alone keeps a killed process from
    // leaving half a file under the final name.
    file.close();
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        if (failure)
            *failure = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(temporary);
        return false;
    }
    return true;
}

bool writeNewFile(const QString& path, const QByteArray& data, QString* failure)
{
    const QByteArray name = QFile::encodeName(path);
    const int file = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    int error = file < 0 ? errno : 0;
    for (qsizetype done = 0; !error && done < data.size();) {
        const ssize_t written = ::write(file, data.constData() + done, std::size_t(data.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            error = written < 0 ? errno : EIO;
        else
            done += written;
    }
    if (file >= 0 && ::close(file) != 0 && !error)
        error = errno;
    if (!error)
        return true;
    if (file >= 0)
        ::unlink(name.constData());
    if (failure)
        *failure = QString::fromLocal8Bit(strerror(error));
    return false;
}

} // namespace standin
