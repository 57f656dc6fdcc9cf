#pragma once

// What makes two library paths the same library: the folder's canonical path
// (links along the whole path resolved, "." and ".." and repeated or trailing
// slashes gone, "~" expanded; of an existing path, ".." after a link as the
// system takes it) and, while the folder exists, its device and inode. Of a
// missing folder the deepest existing ancestor is resolved and the rest of
// the path kept as written.
//
// Every comparison, lookup and stored form of a library path goes through
// here, so that a folder reached through a linked home or Pictures folder, a
// link to the library itself or a trailing slash is one library. Any thread.

#include <QtCore/QString>

#include <sys/types.h>

class VLLibraryIdentity
{
public:
    VLLibraryIdentity() = default;
    explicit VLLibraryIdentity(const QString& path);

    // The canonical form of the path; null for an empty or relative path.
    static QString canonicalPath(const QString& path);
    // True when both paths name one library folder.
    static bool isSameLibrary(const QString& first, const QString& second);

    QString path() const { return m_path; }
    bool exists() const { return m_exists; }
    bool isNull() const { return m_path.isNull(); }

    // Whether the path names this folder: for an existing folder one stat()
    // of the path (links followed), else a comparison of canonical paths.
    bool isFolderAt(const QString& path) const;

    // The same folder: by device and inode when both exist, else by canonical path.
    bool operator==(const VLLibraryIdentity& other) const;
    bool operator!=(const VLLibraryIdentity& other) const { return !(*this == other); }

private:
    QString m_path;
    bool m_exists = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
