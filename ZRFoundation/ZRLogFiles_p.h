#pragma once

// The few file operations the log classes need, in one place: POSIX calls on
// paths given as QStrings (encoded with QFile::encodeName).

#include "Platform/Foundation/Date.h"

#include <QtCore/QByteArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include <vector>

namespace zrlogfiles {

// Problems with the log files themselves, which cannot go into a log.
Q_DECLARE_LOGGING_CATEGORY(lcLogFiles)

// Opens the file for appending, creating it when missing. A file this call
// creates gets exactly `mode`, whatever the process's umask; an existing file
// keeps its mode. Symbolic links are not followed. Answers the descriptor
// (close-on-exec), or -1 with errno set.
int openForAppending(const QString& path, unsigned mode);

// Writes all bytes with as few write() calls as the kernel allows (one for a
// regular file that has room), retrying after signals. False with errno set
// when some bytes could not be written.
bool writeAll(int descriptor, const QByteArray& bytes);

struct FolderEntry {
    QString path;
    platform::Date modificationDate;
};

// The entries of the folder ("." and ".." aside, hidden ones included), each
// with its own modification date (a symbolic link's, not its target's). Empty
// when the folder cannot be read.
std::vector<FolderEntry> folderEntries(const QString& folder);

// Removes a file, a link, or a folder with everything in it (links inside are
// removed, not followed). False when anything was left.
bool removeItem(const QString& path);

// Removes one file or link. False with errno set when it could not.
bool removeFile(const QString& path);

} // namespace zrlogfiles
