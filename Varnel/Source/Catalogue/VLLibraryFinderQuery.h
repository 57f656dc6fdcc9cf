#pragma once

// The search for library folders on the user's disks that the library finder
// runs: the home folder and every mounted volume but the root file system,
// each walked on its own (a walk never crosses into another file system), on
// one background thread.
//
// A folder is a find when its name ends in ".photolibrary" or ".aplibrary",
// or when it holds an item named "Library.iPhoto" (older iPhoto libraries).
// The walk never enters a find, a folder named "Backups.backupdb" or a
// symbolic link; folders it cannot read are skipped. Directories are read with
// their entry types (getdents64), so the walk costs one read per folder and
// no stat per entry.
//
// Order of calls (main thread): setUpdateHandler(), startQuery(); the handler
// runs on the main thread after each batch of finds and once when the walk
// has ended (isGathering() is then false). results() only grows, in the order
// of the finds; disableUpdates() holds batches back until enableUpdates().
// stopQuery() (or the query's end) stops the walk within one directory and
// waits for the thread; no handler runs after it.
//
// Observable key: "isGathering".

#include "Platform/Foundation/Object.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Walks the roots in order and calls `found` with the path of every library
// folder. Each root is resolved first (a root that is a link, or lies below
// one, is walked where it leads); below it no link is followed, and it is
// walked on its own file system only; a root that is a
// library folder is itself the one find. `tick` (may be empty) runs once per
// folder read, for batching. Returns when the walk is done or `stop` is set.
// Any thread.
void VLCrawlForLibraryFolders(const QStringList& roots, const std::function<void(const QByteArray& path)>& found,
                              const std::function<void()>& tick, const std::atomic<bool>& stop);

class VLLibraryFinderQuery : public platform::Object
{
    PLATFORM_OBJECT(VLLibraryFinderQuery, platform::Object)

public:
    // The mount points of the volumes to search besides the home folder.
    using VolumePathsProvider = std::function<QStringList()>;

    VLLibraryFinderQuery();
    ~VLLibraryFinderQuery() override;

    // The home folder and the volumes (ZRDisk's, without the root file
    // system, or the provider's), a root lying inside another root of the same
    // file system left out. Any thread.
    static QStringList searchRoots();
    // Replaces where searchRoots() takes the volumes from; an empty function
    // puts the mount table back. Answers the one replaced. For tests.
    static VolumePathsProvider setVolumePathsProviderForTesting(VolumePathsProvider provider);

    // The handler runs on the main thread after every batch and at the end.
    void setUpdateHandler(std::function<void()> handler) { m_updateHandler = std::move(handler); }

    // Starts the walk of searchRoots(), or of `roots` when given; false when
    // it has started already.
    bool startQuery();
    bool startQuery(const QStringList& roots);
    void stopQuery();

    bool isStarted() const { return m_started; }
    bool isStopped() const { return m_stopped; }
    bool isGathering() const { return m_gathering; }

    void disableUpdates() { ++m_updatesDisabled; }
    void enableUpdates();

    // Paths of the finds handed over so far, in order.
    const QStringList& results() const { return m_results; }
    std::size_t resultCount() const { return static_cast<std::size_t>(m_results.size()); }

    // How long finds wait before the thread hands them over (seconds).
    static constexpr double BatchInterval = 0.25;

private:
    struct Shared;

    void deliver();
    void setGathering(bool gathering);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::function<void()> m_updateHandler;
    QStringList m_results;
    int m_updatesDisabled = 0;
    bool m_started = false;
    bool m_stopped = false;
    bool m_gathering = false;
    bool m_finishPending = false;
};
