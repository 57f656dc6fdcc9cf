#pragma once

// Change events from the kernel (inotify) for individual paths, announced as
// notifications on the main thread.
//
// One shared watcher serves the process. addPath() asks for two kinds of
// event on the item at the path (a final symbolic link is followed):
//   - written to: a file's contents were written, or a folder's entries
//     changed (an item created, deleted or renamed inside it);
//   - deleted: the item's last link was removed.
// Renaming the item itself is not reported. Each event is posted on the
// default notification centre as WrittenToNotification or
// DeletedNotification, with the shared watcher as object and the path as
// added under PathKey in the user info. Events that arrive together are
// posted once per path and kind; when the kernel drops events (its queue
// overflowed), every added path is announced as written to.
//
// Paths are counted: a path added twice stays watched until removed twice.
// Once the last count of a path is removed nothing more is posted for it,
// even for events the kernel queued before.
//
// The kernel's events are read on the main thread (a socket notifier on the
// inotify descriptor), so announcements are posted there and synchronously;
// addPath() and removePath() may be called from any thread. Needs the
// QCoreApplication.

#include "Platform/Foundation/Object.h"

#include <QtCore/QString>

#include <memory>

namespace platform {

class FileEventWatcher final : public Object
{
    struct Passkey
    {
    };

public:
    static const QString WrittenToNotification;  // "FileEventWatcherWrittenToNotification"
    static const QString DeletedNotification;    // "FileEventWatcherDeletedNotification"
    static const QString PathKey;                // "path"

    // Made on first use and kept for the process.
    static std::shared_ptr<FileEventWatcher> shared();

    explicit FileEventWatcher(Passkey);
    ~FileEventWatcher() override;

    // 0 when the path is watched, else the error number that refused it
    // (ENOENT for nothing there, ENOSPC when the user's watches are used up).
    int addPath(const QString& path);
    // Removes one count of the path; unknown paths are ignored.
    void removePath(const QString& path);
    bool isWatchingPath(const QString& path) const;

    // Posts an announcement for the path as the kernel's events do (the
    // polling fallback uses it too). Main thread.
    void announce(const QString& notificationName, const QString& path);

private:
    void startReading();
    void readEvents();

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
