#pragma once

// MD5 digests of files computed ahead of need on a few threads of their own:
// the checksum indexer hands in the paths it will refine, in the order it will
// need them, and the file listing hands in the files it has opened, in the
// order it stores them. Each later takes each digest on its own thread,
// waiting when the file is not done yet. Each thread reads one file at a time
// in large sequential pieces (ZRMD5Operation), so several files of different
// sizes are read at once while every file is read straight through.
//
// Only files are read here: no database, no file manager, no logging. The
// opener (called on the pool's threads) answers the open stream or an error.
//
// setPaused() holds what runs within one piece and what waits before it
// starts. stop() cancels what waits, ends what runs within one piece (paused
// or not) and waits for it; the destructor stops the pool. enqueue(),
// enqueueStream(), takeDigest() and stop() belong to one thread, the
// owner's; cancelAll() and setPaused() may come from any thread.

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

    // No opener: only enqueueStream() is used.
    VLChecksumHashingPool(int threadCount, Opener opener = {});
    ~VLChecksumHashingPool();
    VLChecksumHashingPool(const VLChecksumHashingPool&) = delete;
    VLChecksumHashingPool& operator=(const VLChecksumHashingPool&) = delete;

    // What a cancelled job answers (ZRErrorDomain, the user cancelled).
    static platform::ErrorPtr cancelledError();

    int threadCount() const { return m_threadCount; }

    // Queues the file, opened by the opener; nothing when it is queued
    // already and not yet taken.
    void enqueue(const QString& path);
    // Queues the digest of a stream the caller opened, under `key`, read in
    // pieces of `pieceSize` bytes; nothing when the key is queued already and
    // not yet taken. The pool closes the stream when it is done with it.
    void enqueueStream(const QString& key, std::shared_ptr<QIODevice> stream, std::uint64_t pieceSize);
    bool hasJobForPath(const QString& path) const;
    // Waits for the queued file's digest and forgets the job: the digest, or
    // a null one with the error (the open or read error, the cancel error
    // after stop()). False, touching nothing, for a file that is not queued.
    bool takeDigest(const QString& path, QByteArray* digest, platform::ErrorPtr* error);

    // Cancels every job, waiting or running (each ends within one piece, its
    // digest the cancel error), and queues nothing more. Any thread.
    void cancelAll();
    // Holds every job, running or waiting, and those queued later, until
    // unpaused. Any thread.
    void setPaused(bool paused);
    void stop();

private:
    struct Job;

    // `given` is the stream to read, or null for the opener's.
    void addJob(const QString& key, std::shared_ptr<QIODevice> given, std::uint64_t pieceSize);

    int m_threadCount;
    Opener m_opener;
    std::shared_ptr<platform::OperationQueue> m_queue;
    mutable std::mutex m_jobsMutex;
    QHash<QString, std::shared_ptr<Job>> m_jobs;
    bool m_stopped = false;
    bool m_cancelled = false;
    bool m_paused = false;
};
