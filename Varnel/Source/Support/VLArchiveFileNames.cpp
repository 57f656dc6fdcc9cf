#include "Varnel/Source/Support/VLArchiveFileNames.h"

#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/StandardPaths.h"

const QString VLArchiveFileExtension = QStringLiteral("tar.bz2");

QString VLArchiveBaseNameForLibraryName(const QString& libraryName)
{
    QString name = libraryName;
    name.replace(u'/', u':').replace(QChar(0), u':');
    // A leading dot would hide the archive, and "." or ".." would leave the folder.
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == u'.')
        ++dots;
    name.remove(0, dots);
    return name.isEmpty() ? QStringLiteral("Library") : name;
}

QString VLArchiveFileNameForLibraryName(const QString& libraryName)
{
    return VLArchiveBaseNameForLibraryName(libraryName) + u'.' + VLArchiveFileExtension;
}

QString VLDesktopArchivePathForLibraryName(const QString& libraryName)
{
    // Not QDir::filePath(): it takes a name beginning with ":" for a resource path.
    return platform::stringByAppendingPathComponent(platform::StandardPaths::desktopFolder(),
                                                    VLArchiveFileNameForLibraryName(libraryName));
}

QString VLNumberedArchivePath(const QString& path, int number)
{
    if (number < 2)
        return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const QString archiveSuffix = u'.' + VLArchiveFileExtension;
    qsizetype cut = name.size();
    if (name.size() > archiveSuffix.size() && name.endsWith(archiveSuffix))
        cut = name.size() - archiveSuffix.size();
    else if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0)
        cut = dot;
    return folder + name.left(cut) + QStringLiteral(" %1").arg(number) + name.mid(cut);
}
