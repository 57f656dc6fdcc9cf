#pragma once

// Tells its owner when a file or folder changes, even while the item does not
// exist yet or after it went away, on any kind of volume.
//
// A watcher watches the nearest existing item on its path (the path itself,
// or its nearest existing ancestor): on local volumes through the kernel's
// file events (platform::FileEventWatcher), on network and FUSE volumes, or
// when the kernel refuses, by polling the item's stamp (modification time,
// size, inode) on a polling thread, once a second. Each change moves the watch
// to the nearest existing item again, tells the delegate and posts
// ZRFileDidChangeNotification (object: the watcher, no user info) on the
// default notification centre.
//
// Threads: create, use and destroy watchers on the main thread; the delegate
// and the notification are called there. Once a watcher is destroyed nothing
// more is delivered for it. The polling thread runs while at least one path is
// polled and ends after the last one is let go.

#include "Platform/Foundation/Object.h"

#include <QtCore/QString>

#include <chrono>
#include <memory>

namespace platform {
class Notification;
class NotificationObserverToken;
} // namespace platform

class ZRFileWatcher;

// "ZRFileDidChangeNotification"
extern const QString ZRFileDidChangeNotification;

class ZRFileWatcherDelegate
{
public:
    virtual ~ZRFileWatcherDelegate() = default;
    // Called before the notification is posted.
    virtual void fileWatcherDidDetectChange(ZRFileWatcher& watcher) = 0;
};

class ZRFileWatcher : public platform::Object
{
    struct Passkey
    {
    };

public:
    // Starts watching at once. The path must be absolute: an empty path
    // throws "Tried to create ZRFileWatcher for nil path", a relative one
    // "Tried to create ZRFileWatcher with non absolute path" (internal
    // inconsistency).
    static std::shared_ptr<ZRFileWatcher> create(const QString& path);

    ZRFileWatcher(Passkey, const QString& path);
    // Stops watching; nothing is delivered afterwards.
    ~ZRFileWatcher() override;

    // "<ZRFileWatcher: 0x...>: {filePath = ..., watchingPath = ..., isTimer = 0}".
    QString description() const override;

    QString filePath() const { return m_filePath; }
    // What is watched now: filePath() or its nearest existing ancestor; null
    // while nothing is watched.
    QString watchingPath() const { return m_watchingPath; }
    // True while watchingPath() is polled rather than watched through the
    // kernel's events.
    bool usesTimer() const { return m_usesTimer; }

    // Not retained.
    std::shared_ptr<ZRFileWatcherDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::weak_ptr<ZRFileWatcherDelegate>& delegate) { m_delegate = delegate; }

    // Chooses the nearest existing item on the path again and watches it.
    void watchFile();
    // Stops watching; watchingPath() becomes null.
    void unwatchFile();
    // Reacts to a written-to or deleted announcement (main thread): one about
    // watchingPath() moves the watch, tells the delegate and posts
    // ZRFileDidChangeNotification; others are ignored.
    void fileDidChange(const platform::Notification& notification);

    // Polling, shared by all watchers. A path is counted once per watcher
    // polling it. startWatchingPath() polls nothing and answers false when
    // nothing is at the path.
    static bool startWatchingPath(const QString& path);
    static void stopWatchingPath(const QString& path);
    // How many watchers poll the path now.
    static int pollingCountForPath(const QString& path);
    // Whether the polling thread runs; one that has ended is joined.
    static bool isPollingThreadRunning();
    // One polling pass: announces a written-to change for each polled path
    // whose stamp changed, and a deletion for each where nothing is any more.
    // Called on the polling thread; on another thread than the main thread it
    // waits until each announcement was delivered.
    static void checkFiles();

    // For tests: poll every path instead of using the kernel's events, and
    // poll at another interval than one second. They apply to watches made
    // afterwards (the interval to the next wait of the polling thread).
    static void setForcesPolling(bool forcesPolling);
    static void setPollingInterval(std::chrono::milliseconds interval);

private:
    void watchPathUsingTimer();
    static void watchFilesInBackground();

    QString m_filePath;
    QString m_watchingPath;
    bool m_usesTimer = false;
    bool m_registered = false;
    std::weak_ptr<ZRFileWatcherDelegate> m_delegate;
    std::shared_ptr<platform::NotificationObserverToken> m_writtenToObserver;
    std::shared_ptr<platform::NotificationObserverToken> m_deletedObserver;
};
