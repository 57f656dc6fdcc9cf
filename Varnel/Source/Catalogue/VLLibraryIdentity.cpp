#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"

#include "Platform/Foundation/PathStrings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <sys/stat.h>

#include <cstdlib>

namespace vllibraryidentity {

// realpath() of the deepest existing ancestor, with the missing rest appended.
QString resolvedPath(const QString& cleaned)
{
    QString existing = cleaned;
    QString rest;
    for (;;) {
        if (char* resolved = ::realpath(QFile::encodeName(existing).constData(), nullptr)) {
            QString path = QFile::decodeName(resolved);
            std::free(resolved);
            if (rest.isEmpty())
                return path;
            return path == QLatin1String("/") ? u'/' + rest : path + u'/' + rest;
        }
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0 || existing == QLatin1String("/"))
            return cleaned;
        const QString name = existing.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + u'/' + rest;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

} // namespace vllibraryidentity

VLLibraryIdentity::VLLibraryIdentity(const QString& path)
    : m_path(canonicalPath(path))
{
    struct stat status {};
    if (!m_path.isEmpty() && ::stat(QFile::encodeName(m_path).constData(), &status) == 0) {
        m_exists = true;
        m_device = status.st_dev;
        m_inode = status.st_ino;
    }
}

QString VLLibraryIdentity::canonicalPath(const QString& path)
{
    const QString expanded = platform::stringByExpandingTildeInPath(path);
    if (!expanded.startsWith(u'/'))
        return QString();
    // A path that exists, as the system follows it: each link where it
    // stands, then "..", so that "link/.." names the parent of the link's
    // target. Cleaning the text first would drop "link/.." and name another
    // folder.
    if (char* resolved = ::realpath(QFile::encodeName(expanded).constData(), nullptr)) {
        QString real = QFile::decodeName(resolved);
        std::free(resolved);
        return real;
    }
    return vllibraryidentity::resolvedPath(QDir::cleanPath(expanded));
}

bool VLLibraryIdentity::isSameLibrary(const QString& first, const QString& second)
{
    if (first.isEmpty() || second.isEmpty())
        return false;
    return VLLibraryIdentity(first) == VLLibraryIdentity(second);
}

bool VLLibraryIdentity::isFolderAt(const QString& path) const
{
    if (isNull() || path.isEmpty())
        return false;
    if (!m_exists) {
        // A missing folder keeps its own name in its canonical path, and an
        // existing one cannot be this missing one: a path named otherwise is
        // not this folder, and needs no resolving (a catalogue of many
        // missing libraries asks this of each).
        const QString cleaned = QDir::cleanPath(platform::stringByExpandingTildeInPath(path));
        if (QStringView(cleaned).mid(cleaned.lastIndexOf(u'/') + 1) != QStringView(m_path).mid(m_path.lastIndexOf(u'/') + 1))
            return false;
        return canonicalPath(path) == m_path;
    }
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && status.st_dev == m_device
        && status.st_ino == m_inode;
}

bool VLLibraryIdentity::operator==(const VLLibraryIdentity& other) const
{
    if (isNull() || other.isNull())
        return false;
    if (m_exists && other.m_exists)
        return m_device == other.m_device && m_inode == other.m_inode;
    return m_path == other.m_path;
}
