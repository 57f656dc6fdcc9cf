#pragma once

// The bookmark of a library folder: an alias record of the folder (the
// program's own format: absolute path, path relative to the home folder,
// volume name, device and mount point, inode) that finds the folder again
// after it was moved or renamed.
//
// Resolving tries, in order: the recorded path (checked by inode), the path
// relative to the home folder, the same volume mounted elsewhere, and last a
// search for the recorded inode that walks outwards from the nearest existing
// ancestor of the recorded path, within that file system only, until a time
// limit or a cancellation. Inode numbers are reused, so a folder found by the
// search must have been made when the recorded one was (its birth time, where
// the file system keeps one) and must pass the caller's library test. Nothing
// is ever mounted: a volume that is not there gives an error naming it.
//
// Any thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <functional>

class VLLibraryBookmark
{
public:
    using LibraryTest = std::function<bool(const QString& path)>;

    struct Resolution
    {
        // The folder's path now; null when it was not found.
        QString path;
        // Found elsewhere than recorded: the bookmark should be made again.
        bool isStale = false;
        platform::ErrorPtr error;
    };

    // The bookmark of the folder; empty when nothing is at the path.
    static QByteArray bookmarkDataForPath(const QString& path);
    // The path the bookmark records; null when the bytes are no bookmark of ours.
    static QString recordedPath(const QByteArray& bookmark);

    // A search for the inode that found nothing is not run again for the
    // bookmark until the mount table changes (the other steps still are).
    static Resolution resolve(const QByteArray& bookmark, const LibraryTest& isLibrary,
                              std::chrono::milliseconds searchTimeLimit = std::chrono::seconds(5),
                              const std::atomic<bool>* cancelled = nullptr);
    // Forgets the searches that found nothing; for tests.
    static void forgetFailedSearches();
};
