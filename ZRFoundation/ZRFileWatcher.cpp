#include "ZRFoundation/ZRFileWatcher.h"

#include "ZRFoundation/ZRDisk.h"

#include "Platform/Files/FileEventWatcher.h"
#include "Platform/Files/FileStatus.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/NotificationObserverToken.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QCoreApplication>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

const QString ZRFileDidChangeNotification = QStringLiteral("ZRFileDidChangeNotification");

namespace {

// The polling side, shared by all watchers. The mutex guards everything here;
// the polling thread holds it only to copy the paths and stamps, to record a
// stamp and to end, never while an announcement is delivered, so that the
// main thread can always take it. The thread is never joined while it may be
// waiting for the main thread: only once it has said it is ending.
//
// Never destroyed: the polling thread may still run while the program exits.
struct PollingState
{
    std::mutex mutex;
    std::condition_variable wake;
    std::map<QString, int> counts;                    // the polled paths, counted per watcher
    std::map<QString, platform::FileStamp> stamps;    // the last stamp seen of each
    std::chrono::milliseconds interval{1000};
    bool threadRunning = false;
    std::thread thread;
};

PollingState& polling()
{
    static PollingState* const state = new PollingState;
    return *state;
}

std::atomic<bool> forcesPollingFlag{false};

QString parentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

// Delivers an announcement on the main thread, waiting for it, unless the
// path stopped being polled meanwhile. Once the application object is gone
// (a watcher kept until the program exits) there is nobody left to tell.
void announce(const QString& name, const QString& path)
{
    if (!QCoreApplication::instance())
        return;
    platform::MainQueue::sync([&] {
        {
            PollingState& state = polling();
            std::lock_guard lock(state.mutex);
            if (!state.counts.contains(path))
                return;
        }
        platform::FileEventWatcher::shared()->announce(name, path);
    });
}

} // namespace

std::shared_ptr<ZRFileWatcher> ZRFileWatcher::create(const QString& path)
{
    if (path.isEmpty())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to create ZRFileWatcher for nil path"));
    if (!path.startsWith(u'/'))
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to create ZRFileWatcher with non absolute path"));

    auto watcher = std::make_shared<ZRFileWatcher>(Passkey{}, path);
    const std::shared_ptr<platform::FileEventWatcher> events = platform::FileEventWatcher::shared();
    const auto center = platform::NotificationCenter::defaultCenter();
    const std::weak_ptr<ZRFileWatcher> weak = watcher;
    const auto handler = [weak](const platform::Notification& notification) {
        if (const std::shared_ptr<ZRFileWatcher> strong = weak.lock())
            strong->fileDidChange(notification);
    };
    watcher->m_writtenToObserver =
        center->addObserver(platform::FileEventWatcher::WrittenToNotification, events.get(), nullptr, handler);
    watcher->m_deletedObserver =
        center->addObserver(platform::FileEventWatcher::DeletedNotification, events.get(), nullptr, handler);
    watcher->watchFile();
    return watcher;
}

ZRFileWatcher::ZRFileWatcher(Passkey, const QString& path)
    : m_filePath(path)
{
}

ZRFileWatcher::~ZRFileWatcher()
{
    unwatchFile();
    if (m_writtenToObserver)
        m_writtenToObserver->remove();
    if (m_deletedObserver)
        m_deletedObserver->remove();
}

QString ZRFileWatcher::description() const
{
    // A path that is not there prints as "(null)".
    const auto orNil = [](const QString& path) { return path.isNull() ? platform::Value() : platform::Value(path); };
    return platform::format(QStringLiteral("%@: {filePath = %@, watchingPath = %@, isTimer = %d}"), shortDescription(),
                            orNil(m_filePath), orNil(m_watchingPath), m_usesTimer ? 1 : 0);
}

void ZRFileWatcher::watchFile()
{
    unwatchFile();
    const QString path = platform::stringByStandardizingSlashes(m_filePath);
    // An item found here may go before it is registered; the search then
    // starts again and finds an ancestor. "/" always exists, so this ends
    // unless items keep coming and going all the time.
    for (int attempt = 0; attempt < 64; ++attempt) {
        QString candidate = path;
        while (!candidate.isEmpty() && candidate != u"/" && !platform::itemExistsAtPath(candidate))
            candidate = parentPath(candidate);
        m_watchingPath = candidate;

        const std::shared_ptr<ZRDisk> disk = ZRDisk::diskForFilePath(candidate);
        if (disk && disk->isLocalVolume() && !forcesPollingFlag.load()) {
            const int error = platform::FileEventWatcher::shared()->addPath(candidate);
            if (error == 0) {
                m_usesTimer = false;
                m_registered = true;
                return;
            }
            if (error == ENOENT || error == ENOTDIR)
                continue;
            // Refused otherwise (no watches left, no permission): poll instead.
        }
        m_usesTimer = true;
        watchPathUsingTimer();
        if (m_registered)
            return;
    }
    m_watchingPath = QString();
}

void ZRFileWatcher::unwatchFile()
{
    if (m_watchingPath.isNull())
        return;
    if (m_registered) {
        if (m_usesTimer)
            stopWatchingPath(m_watchingPath);
        else
            platform::FileEventWatcher::shared()->removePath(m_watchingPath);
    }
    m_registered = false;
    m_watchingPath = QString();
}

void ZRFileWatcher::watchPathUsingTimer()
{
    m_registered = startWatchingPath(m_watchingPath);
}

void ZRFileWatcher::fileDidChange(const platform::Notification& notification)
{
    const auto path = notification.userInfo().find(platform::FileEventWatcher::PathKey);
    if (path == notification.userInfo().end() || !path->second.isString() || m_watchingPath.isNull()
        || path->second.string() != m_watchingPath)
        return;
    // The delegate may let go of the watcher; it lives until the notification is out.
    const std::shared_ptr<const platform::Object> keepAlive = weak_from_this().lock();
    watchFile();
    if (const std::shared_ptr<ZRFileWatcherDelegate> delegate = m_delegate.lock())
        delegate->fileWatcherDidDetectChange(*this);
    platform::NotificationCenter::defaultCenter()->postNotification(ZRFileDidChangeNotification, this);
}

bool ZRFileWatcher::startWatchingPath(const QString& path)
{
    // Read before taking the lock: a network volume may be slow to answer.
    const std::optional<platform::FileStamp> stamp = platform::fileStampAtPath(path);
    if (!stamp)
        return false;
    PollingState& state = polling();
    std::lock_guard lock(state.mutex);
    ++state.counts[path];
    state.stamps.try_emplace(path, *stamp);
    if (!state.threadRunning) {
        // A thread that said it is ending holds nothing and waits for nothing.
        if (state.thread.joinable())
            state.thread.join();
        state.threadRunning = true;
        state.thread = std::thread(&ZRFileWatcher::watchFilesInBackground);
    }
    return true;
}

void ZRFileWatcher::stopWatchingPath(const QString& path)
{
    PollingState& state = polling();
    std::lock_guard lock(state.mutex);
    const auto found = state.counts.find(path);
    if (found == state.counts.end())
        return;
    if (--found->second == 0) {
        state.counts.erase(found);
        state.stamps.erase(path);
    }
    if (state.counts.empty())
        state.wake.notify_all();
}

int ZRFileWatcher::pollingCountForPath(const QString& path)
{
    PollingState& state = polling();
    std::lock_guard lock(state.mutex);
    const auto found = state.counts.find(path);
    return found == state.counts.end() ? 0 : found->second;
}

bool ZRFileWatcher::isPollingThreadRunning()
{
    PollingState& state = polling();
    std::lock_guard lock(state.mutex);
    if (state.threadRunning)
        return true;
    // An ended thread holds nothing and waits for nothing.
    if (state.thread.joinable())
        state.thread.join();
    return false;
}

void ZRFileWatcher::watchFilesInBackground()
{
    PollingState& state = polling();
    std::unique_lock lock(state.mutex);
    for (;;) {
        state.wake.wait_for(lock, state.interval, [&] { return state.counts.empty(); });
        if (state.counts.empty())
            break;
        lock.unlock();
        // Nothing may escape a thread of our own.
        platform::invokeCatchingExceptions(&ZRFileWatcher::checkFiles, QStringLiteral("file watcher polling pass"));
        lock.lock();
    }
    // Said under the lock that saw no path left: a path added after this
    // starts a new thread.
    state.threadRunning = false;
}

void ZRFileWatcher::checkFiles()
{
    PollingState& state = polling();
    std::vector<QString> paths;
    std::map<QString, platform::FileStamp> recorded;
    {
        std::lock_guard lock(state.mutex);
        for (const auto& [path, count] : state.counts)
            paths.push_back(path);
        recorded = state.stamps;
    }
    for (const QString& path : paths) {
        const std::optional<platform::FileStamp> stamp = platform::fileStampAtPath(path);
        if (!stamp) {
            announce(platform::FileEventWatcher::DeletedNotification, path);
            continue;
        }
        const auto before = recorded.find(path);
        if (before != recorded.end() && before->second == *stamp)
            continue;
        {
            std::lock_guard lock(state.mutex);
            const auto current = state.stamps.find(path);
            if (current == state.stamps.end())
                continue;  // no longer polled
            current->second = *stamp;
        }
        announce(platform::FileEventWatcher::WrittenToNotification, path);
    }
}

void ZRFileWatcher::setForcesPolling(bool forcesPolling)
{
    forcesPollingFlag.store(forcesPolling);
}

void ZRFileWatcher::setPollingInterval(std::chrono::milliseconds interval)
{
    PollingState& state = polling();
    std::lock_guard lock(state.mutex);
    state.interval = interval;
}
