#include "VLLibraryFinderQuery.h"

#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"

#include "ZRFoundation/ZRDisk.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vllibraryfinderquery {

const QString IsGatheringKey = QStringLiteral("isGathering");

constexpr std::string_view LibraryMarker = "Library.iPhoto";
constexpr std::string_view BackupFolder = "Backups.backupdb";

// Folders deeper than this are opened by their full path after their parent's
// descriptor is closed, so that a deep tree cannot use up the process's
// descriptors; above it each child is opened relative to its parent.
constexpr int MaximumOpenDepth = 64;

bool endsWith(std::string_view name, std::string_view suffix)
{
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

bool isLibraryFolderName(std::string_view name)
{
    return endsWith(name, ".photolibrary") || endsWith(name, ".aplibrary");
}

class Walker
{
public:
    Walker(const std::function<void(const QByteArray&)>& found, const std::function<void()>& tick,
           const std::atomic<bool>& stop)
        : m_found(found)
        , m_tick(tick)
        , m_stop(stop)
        , m_buffer(64 * 1024)
    {
    }

    void walkRoot(const QByteArray& root)
    {
        const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat status {};
        if (::fstat(fd, &status) != 0) {
            ::close(fd);
            return;
        }
        m_device = status.st_dev;
        std::string path = root.toStdString();
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const std::size_t slash = path.rfind('/');
        const std::string_view name = slash == std::string::npos ? std::string_view(path)
                                                                   : std::string_view(path).substr(slash + 1);
        if (isLibraryFolderName(name)) {
            ::close(fd);
            report(path);
            return;
        }
        walk(fd, path, 0);
    }

private:
    struct Child
    {
        std::string name;
    };

    void report(const std::string& path) { m_found(QByteArray(path.data(), static_cast<qsizetype>(path.size()))); }

    // Reads the folder open at `fd` (closed here), reports it or what it
    // holds, then walks its plain sub-folders.
    void walk(int fd, std::string& path, int depth)
    {
        if (m_tick)
            m_tick();
        std::vector<Child> children;
        bool holdsMarker = false;
        for (;;) {
            if (m_stop.load(std::memory_order_relaxed)) {
                ::close(fd);
                return;
            }
            const ssize_t count = ::getdents64(fd, m_buffer.data(), m_buffer.size());
            if (count <= 0)
                break;  // the end, or a folder that cannot be read any further
            for (ssize_t offset = 0; offset < count;) {
                const auto* entry = reinterpret_cast<const dirent64*>(m_buffer.data() + offset);
                offset += entry->d_reclen;
                const std::string_view name(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                if (name == LibraryMarker) {
                    holdsMarker = true;
                    continue;
                }
                unsigned char type = entry->d_type;
                if (type == DT_UNKNOWN) {
                    // File systems that keep no types in their folders.
                    struct stat status {};
                    if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
                    type = S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
                }
                if (type != DT_DIR || name == BackupFolder)
                    continue;
                if (isLibraryFolderName(name)) {
                    if (m_stop.load(std::memory_order_relaxed))
                        break;
                    const std::size_t length = path.size();
                    appendComponent(path, name);
                    report(path);
                    path.resize(length);
                    continue;
                }
                children.push_back({std::string(name)});
            }
        }
        if (holdsMarker) {
            ::close(fd);
            report(path);
            return;
        }
        int parent = fd;
        if (depth >= MaximumOpenDepth) {
            ::close(fd);
            parent = -1;
        }
        for (const Child& child : children) {
            if (m_stop.load(std::memory_order_relaxed))
                break;
            const std::size_t length = path.size();
            appendComponent(path, child.name);
            const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
            const int childFd = parent >= 0 ? ::openat(parent, child.name.c_str(), flags) : ::open(path.c_str(), flags);
            if (childFd >= 0) {
                struct stat status {};
                // Another file system mounted here is a root of its own.
                if (::fstat(childFd, &status) == 0 && status.st_dev == m_device)
                    walk(childFd, path, depth + 1);
                else
                    ::close(childFd);
            }
            path.resize(length);
        }
        if (parent >= 0)
            ::close(parent);
    }

    static void appendComponent(std::string& path, std::string_view name)
    {
        if (path.empty() || path.back() != '/')
            path.push_back('/');
        path.append(name);
    }

    const std::function<void(const QByteArray&)>& m_found;
    const std::function<void()>& m_tick;
    const std::atomic<bool>& m_stop;
    std::vector<char> m_buffer;
    dev_t m_device = 0;
};

std::mutex& providerMutex()
{
    static std::mutex mutex;
    return mutex;
}

VLLibraryFinderQuery::VolumePathsProvider& volumePathsProvider()
{
    static VLLibraryFinderQuery::VolumePathsProvider provider;
    return provider;
}

QStringList mountedVolumePaths()
{
    QStringList paths;
    for (const auto& disk : ZRDisk::mountedDisks())
        if (disk->mountPath() != QLatin1String("/"))
            paths.append(disk->mountPath());
    return paths;
}

bool isInside(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return true;
    return path == folder || path.startsWith(folder + u'/');
}

std::optional<dev_t> deviceOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status.st_dev;
}

} // namespace vllibraryfinderquery

void VLCrawlForLibraryFolders(const QStringList& roots, const std::function<void(const QByteArray&)>& found,
                              const std::function<void()>& tick, const std::atomic<bool>& stop)
{
    vllibraryfinderquery::Walker walker(found, tick, stop);
    for (const QString& root : roots) {
        if (stop.load(std::memory_order_relaxed))
            return;
        const QString resolved = VLLibraryIdentity::canonicalPath(root);
        walker.walkRoot(QFile::encodeName(resolved.isEmpty() ? root : resolved));
    }
}

// ---- the query

// What the walking thread and the main thread share.
struct VLLibraryFinderQuery::Shared
{
    std::atomic<bool> stop{false};
    std::mutex mutex;
    QStringList pending;  // finds not handed over yet
    bool finished = false;
    bool deliveryQueued = false;
};

const platform::Class& VLLibraryFinderQuery::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLLibraryFinderQuery>(QStringLiteral("VLLibraryFinderQuery"))
            .attribute<&VLLibraryFinderQuery::isGathering>(vllibraryfinderquery::IsGatheringKey)
            .manualNotification(vllibraryfinderquery::IsGatheringKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLibraryFinderQuery);

VLLibraryFinderQuery::VLLibraryFinderQuery()
    : m_shared(std::make_shared<Shared>())
{
}

VLLibraryFinderQuery::~VLLibraryFinderQuery()
{
    m_shared->stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

QStringList VLLibraryFinderQuery::searchRoots()
{
    VolumePathsProvider provider;
    {
        std::lock_guard lock(vllibraryfinderquery::providerMutex());
        provider = vllibraryfinderquery::volumePathsProvider();
    }
    const QStringList volumes = provider ? provider() : vllibraryfinderquery::mountedVolumePaths();
    // Roots are walked without following links below them, so each is
    // resolved first: a home folder that is a link is walked where it leads.
    const auto rootPath = [](const QString& path) {
        const QString resolved = VLLibraryIdentity::canonicalPath(path);
        return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
    };
    QStringList candidates{rootPath(QDir::homePath())};
    for (const QString& volume : volumes)
        candidates.append(rootPath(volume));

    // A root inside another root of the same file system is walked with it.
    QStringList roots;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QString& candidate = candidates[i];
        const auto device = vllibraryfinderquery::deviceOf(candidate);
        if (!device || roots.contains(candidate))
            continue;
        bool covered = false;
        for (qsizetype j = 0; j < candidates.size() && !covered; ++j)
            covered = j != i && candidates[j] != candidate && vllibraryfinderquery::isInside(candidate, candidates[j])
                && vllibraryfinderquery::deviceOf(candidates[j]) == device;
        if (!covered)
            roots.append(candidate);
    }
    return roots;
}

VLLibraryFinderQuery::VolumePathsProvider
VLLibraryFinderQuery::setVolumePathsProviderForTesting(VolumePathsProvider provider)
{
    std::lock_guard lock(vllibraryfinderquery::providerMutex());
    std::swap(vllibraryfinderquery::volumePathsProvider(), provider);
    return provider;
}

bool VLLibraryFinderQuery::startQuery()
{
    return startQuery(searchRoots());
}

bool VLLibraryFinderQuery::startQuery(const QStringList& roots)
{
    if (m_started)
        return false;
    m_started = true;
    setGathering(true);

    const std::weak_ptr<VLLibraryFinderQuery> weakSelf =
        std::static_pointer_cast<VLLibraryFinderQuery>(shared_from_this());
    const std::shared_ptr<Shared> shared = m_shared;
    m_thread = std::thread([weakSelf, shared, roots] {
        using Clock = std::chrono::steady_clock;
        const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(BatchInterval));
        auto lastHandOver = Clock::now();
        // Queues one hand-over at a time; the main thread takes everything
        // pending when it runs.
        auto handOver = [&](bool finished) {
            bool queue = false;
            {
                std::lock_guard lock(shared->mutex);
                shared->finished = shared->finished || finished;
                if (!shared->deliveryQueued && (finished || !shared->pending.isEmpty())) {
                    shared->deliveryQueued = true;
                    queue = true;
                }
            }
            if (queue)
                platform::MainQueue::async([weakSelf] {
                    if (const auto self = weakSelf.lock())
                        self->deliver();
                });
            lastHandOver = Clock::now();
        };
        auto found = [&](const QByteArray& path) {
            std::lock_guard lock(shared->mutex);
            shared->pending.append(QFile::decodeName(path));
        };
        auto tick = [&] {
            if (Clock::now() - lastHandOver >= interval)
                handOver(false);
        };
        VLCrawlForLibraryFolders(roots, found, tick, shared->stop);
        if (!shared->stop)
            handOver(true);
    });
    return true;
}

void VLLibraryFinderQuery::deliver()
{
    if (m_stopped)
        return;
    bool finished = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->deliveryQueued = false;
        if (m_updatesDisabled > 0) {
            // Taken up again by enableUpdates().
            m_finishPending = m_finishPending || m_shared->finished;
            return;
        }
        m_results.append(m_shared->pending);
        m_shared->pending.clear();
        finished = m_shared->finished || m_finishPending;
        m_finishPending = false;
    }
    if (finished) {
        if (m_thread.joinable())
            m_thread.join();
        setGathering(false);
    }
    if (m_updateHandler)
        m_updateHandler();
}

void VLLibraryFinderQuery::enableUpdates()
{
    if (m_updatesDisabled > 0 && --m_updatesDisabled == 0) {
        bool waiting = false;
        {
            std::lock_guard lock(m_shared->mutex);
            waiting = !m_shared->pending.isEmpty() || m_finishPending;
        }
        if (waiting) {
            const std::weak_ptr<VLLibraryFinderQuery> weakSelf =
                std::static_pointer_cast<VLLibraryFinderQuery>(shared_from_this());
            platform::MainQueue::async([weakSelf] {
                if (const auto self = weakSelf.lock())
                    self->deliver();
            });
        }
    }
}

void VLLibraryFinderQuery::stopQuery()
{
    if (m_stopped)
        return;
    m_shared->stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_stopped = true;
    setGathering(false);
}

void VLLibraryFinderQuery::setGathering(bool gathering)
{
    if (m_gathering == gathering)
        return;
    willChangeValueForKey(vllibraryfinderquery::IsGatheringKey);
    m_gathering = gathering;
    didChangeValueForKey(vllibraryfinderquery::IsGatheringKey);
}
