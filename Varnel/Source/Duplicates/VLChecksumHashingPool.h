#pragma once

// MD5 digests of files computed ahead of need on a few threads of their own,
// for the checksum indexer: it hands in the paths it will refine, in the
// order it will need them, and later takes each digest on its own thread,
// waiting when the file is not done yet. Each thread reads one file at a
// time in large sequential pieces (ZRMD5Operation), so several files of
// different sizes are read at once while every file is read straight through.
//
// Only files are read here: no database, no file manager, no logging. The
// opener (called on the pool's threads) answers the open stream or an error.
//
// stop() cancels what waits, ends what runs within one piece and waits for
// it; the destructor stops the pool. enqueue(), takeDigest() and stop()
// belong to one thread, the owner's; cancelAll() may come from any thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QIODevice;

namespace platform {
class OperationQueue;
}

class VLChecksumHashingPool
{
public:
    using Opener = std::function<std::shared_ptr<QIODevice>(const QString& path, platform::ErrorPtr* error)>;

    VLChecksumHashingPool(int threadCount, Opener opener);
    ~VLChecksumHashingPool();
    VLChecksumHashingPool(const VLChecksumHashingPool&) = delete;
    VLChecksumHashingPool& operator=(const VLChecksumHashingPool&) = delete;

    int threadCount() const { return m_threadCount; }

    // Queues the file; nothing when it is queued already and not yet taken.
    void enqueue(const QString& path);
    bool hasJobForPath(const QString& path) const;
    // Waits for the queued file's digest and forgets the job: the digest, or
    // a null one with the error (the open or read error, the cancel error
    // after stop()). False, touching nothing, for a file that is not queued.
    bool takeDigest(const QString& path, QByteArray* digest, platform::ErrorPtr* error);

    // Cancels every job, waiting or running (each ends within one piece, its
    // digest the cancel error), and queues nothing more. Any thread.
    void cancelAll();
    void stop();

private:
    struct Job;

    int m_threadCount;
    Opener m_opener;
    std::shared_ptr<platform::OperationQueue> m_queue;
    mutable std::mutex m_jobsMutex;
    QHash<QString, std::shared_ptr<Job>> m_jobs;
    bool m_stopped = false;
    bool m_cancelled = false;
};
