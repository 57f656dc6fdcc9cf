#pragma once

// Tells of every change of the mounted file systems: the kernel flags the
// mount table (/proc/self/mountinfo, MountTable::sources()) as exceptional
// (POLLPRI) at each mount or unmount; the watcher reads the table again to
// take the flag down and posts didChangeNotification() once per flag on the
// default notification centre, from itself. Nobody has to poll: the library
// list redraws its rows on the notice (a library on a volume that went away
// shows in red).
//
//     MountWatcher::shared();   // started once, for the process
//
// A table that cannot be opened leaves the watcher idle (isWatching() false).
// Main thread: the notice comes from the main loop.

#include <QtCore/QString>

#include <memory>

class QSocketNotifier;

namespace platform {

class MountWatcher
{
public:
    // "PlatformMountTableDidChangeNotification".
    static QString didChangeNotification();

    // Watches the table at `path` (the mount table's when empty).
    explicit MountWatcher(const QString& path = QString());
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

    // The process's watcher, made on first use.
    static MountWatcher& shared();

    bool isWatching() const { return m_fd >= 0; }
    // How many changes were posted.
    int changeCount() const { return m_changes; }

private:
    void tableFlagged();

    int m_fd = -1;
    int m_changes = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace platform
