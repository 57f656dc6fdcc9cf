#include "Platform/Files/FileEventWatcher.h"

#include "Platform/Files/FileStatus.h"
#include "Platform/Files/FilesLogging.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

const QString FileEventWatcher::WrittenToNotification = QStringLiteral("FileEventWatcherWrittenToNotification");
const QString FileEventWatcher::DeletedNotification = QStringLiteral("FileEventWatcherDeletedNotification");
const QString FileEventWatcher::PathKey = QStringLiteral("path");

namespace {

// Written to: contents of a file, entries of a folder. A watched folder also
// reports writes and attribute changes of the files inside it (events that
// carry a name); those are not changes of the folder and are passed over.
// Deleted: the last link went (IN_DELETE_SELF comes only once the item is no
// longer open anywhere, so the link-count change that IN_ATTRIB reports is
// checked too), or the file system went away under it.
constexpr std::uint32_t EntriesMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t WatchMask = IN_MODIFY | EntriesMask | IN_DELETE_SELF | IN_ATTRIB;

} // namespace

class FileEventWatcher::Private
{
public:
    struct Registration
    {
        int descriptor = -1;  // -1 once the kernel dropped the watch (the item went)
        int count = 0;
    };

    mutable std::mutex mutex;
    int fd = -1;
    int initError = 0;
    std::map<QString, Registration> paths;
    std::unordered_map<int, std::vector<QString>> pathsByDescriptor;
    QPointer<QSocketNotifier> notifier;  // main thread

    // Under the mutex: forgets `path` in the list of its descriptor and ends
    // the kernel's watch when no other path shares it.
    void detach(const QString& path, int descriptor)
    {
        if (descriptor < 0)
            return;
        auto found = pathsByDescriptor.find(descriptor);
        if (found == pathsByDescriptor.end())
            return;
        std::erase(found->second, path);
        if (found->second.empty()) {
            pathsByDescriptor.erase(found);
            ::inotify_rm_watch(fd, descriptor);
        }
    }

    // Under the mutex: the kernel dropped this watch; its paths stay counted
    // but are no longer watched until added again.
    void forgetDescriptor(int descriptor)
    {
        auto found = pathsByDescriptor.find(descriptor);
        if (found == pathsByDescriptor.end())
            return;
        for (const QString& path : found->second) {
            auto registration = paths.find(path);
            if (registration != paths.end() && registration->second.descriptor == descriptor)
                registration->second.descriptor = -1;
        }
        pathsByDescriptor.erase(found);
    }
};

std::shared_ptr<FileEventWatcher> FileEventWatcher::shared()
{
    // Never destroyed: announcements may be under way while the program exits.
    static const auto* const instance = new std::shared_ptr<FileEventWatcher>(
        std::make_shared<FileEventWatcher>(Passkey{}));
    return *instance;
}

FileEventWatcher::FileEventWatcher(Passkey)
    : d(std::make_unique<Private>())
{
    d->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->fd < 0) {
        d->initError = errno;
        qCWarning(lcFiles) << "No kernel file events, every watched path is polled:" << qt_error_string(d->initError);
        return;
    }
    if (MainQueue::isMainThread())
        startReading();
    else
        MainQueue::async([this] { startReading(); });
}

FileEventWatcher::~FileEventWatcher()
{
    delete d->notifier.data();
    if (d->fd >= 0)
        ::close(d->fd);
}

void FileEventWatcher::startReading()
{
    // Events that came before the notifier existed are still waiting in the
    // descriptor; the notifier reports them at once.
    auto* notifier = new QSocketNotifier(d->fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { readEvents(); });
    d->notifier = notifier;
}

int FileEventWatcher::addPath(const QString& path)
{
    std::lock_guard lock(d->mutex);
    if (d->fd < 0)
        return d->initError;
    auto found = d->paths.find(path);
    if (found != d->paths.end() && found->second.descriptor >= 0) {
        ++found->second.count;
        return 0;
    }
    const int descriptor = ::inotify_add_watch(d->fd, QFile::encodeName(path).constData(), WatchMask);
    if (descriptor < 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
            qCDebug(lcFiles) << "Kernel file events refused for" << path << qt_error_string(error);
        return error;
    }
    Private::Registration& registration = d->paths[path];
    registration.descriptor = descriptor;
    ++registration.count;
    std::vector<QString>& shared = d->pathsByDescriptor[descriptor];
    if (std::find(shared.begin(), shared.end(), path) == shared.end())
        shared.push_back(path);
    return 0;
}

void FileEventWatcher::removePath(const QString& path)
{
    std::lock_guard lock(d->mutex);
    auto found = d->paths.find(path);
    if (found == d->paths.end())
        return;
    if (--found->second.count > 0)
        return;
    const int descriptor = found->second.descriptor;
    d->paths.erase(found);
    d->detach(path, descriptor);
}

bool FileEventWatcher::isWatchingPath(const QString& path) const
{
    std::lock_guard lock(d->mutex);
    auto found = d->paths.find(path);
    return found != d->paths.end() && found->second.descriptor >= 0;
}

void FileEventWatcher::announce(const QString& notificationName, const QString& path)
{
    NotificationCenter::defaultCenter()->postNotification(notificationName, this, {{PathKey, Value(path)}});
}

void FileEventWatcher::readEvents()
{
    std::vector<std::pair<QString, QString>> announcements;  // name, path
    const auto add = [&](const QString& name, const QString& path) {
        const std::pair<QString, QString> item(name, path);
        if (std::find(announcements.begin(), announcements.end(), item) == announcements.end())
            announcements.push_back(item);
    };

    {
        std::lock_guard lock(d->mutex);
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(d->fd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);

                if (event->mask & IN_Q_OVERFLOW) {
                    for (const auto& [path, registration] : d->paths) {
                        if (registration.descriptor >= 0)
                            add(WrittenToNotification, path);
                    }
                    continue;
                }
                auto found = d->pathsByDescriptor.find(event->wd);
                if (found == d->pathsByDescriptor.end())
                    continue;  // removed since the kernel queued it
                const bool aboutItself = event->len == 0;
                const std::vector<QString> watched = found->second;
                for (const QString& path : watched) {
                    if (event->mask & (IN_DELETE_SELF | IN_UNMOUNT))
                        add(DeletedNotification, path);
                    else if (aboutItself && (event->mask & IN_ATTRIB) && !itemExistsAtPath(path))
                        add(DeletedNotification, path);
                    else if ((aboutItself && (event->mask & IN_MODIFY)) || (event->mask & EntriesMask))
                        add(WrittenToNotification, path);
                }
                if (event->mask & IN_IGNORED)
                    d->forgetDescriptor(event->wd);
            }
        }
    }

    // Posted without the lock: observers add and remove paths. A path whose
    // last count went while earlier announcements ran hears nothing more.
    for (const auto& [name, path] : announcements) {
        bool stillAdded = false;
        {
            std::lock_guard lock(d->mutex);
            stillAdded = d->paths.contains(path);
        }
        if (stillAdded)
            announce(name, path);
    }
}

} // namespace platform
