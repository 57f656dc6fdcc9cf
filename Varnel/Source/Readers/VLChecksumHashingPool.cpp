#include "Varnel/Source/Readers/VLChecksumHashingPool.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRMD5Operation.h"

#include "Platform/Foundation/OperationQueue.h"

#include <QtCore/QIODevice>

#include <algorithm>
#include <condition_variable>
#include <mutex>

struct VLChecksumHashingPool::Job
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool cancelled = false;
    bool paused = false;
    std::shared_ptr<ZRMD5Operation> digestOperation;  // while it runs
    QByteArray digest;
    platform::ErrorPtr error;

    void cancel()
    {
        std::shared_ptr<ZRMD5Operation> running;
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            running = digestOperation;
            changed.notify_all();
        }
        // A paused operation ends at its next piece once it is unpaused.
        if (running)
            running->cancel();
    }

    void setPaused(bool pause)
    {
        std::lock_guard lock(mutex);
        paused = pause;
        // Under the job's lock, so that the operation's pause state follows
        // the job's in the order the calls came.
        if (digestOperation && digestOperation->isPaused() != pause) {
            if (pause)
                digestOperation->pause();
            else
                digestOperation->unpause();
        }
        changed.notify_all();
    }

    // Waits while the job is paused and not cancelled; whether it is cancelled.
    bool waitToStart()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !paused || cancelled; });
        return cancelled;
    }

    // The operation runs from here on: a cancel or a pause reaches it.
    void attach(const std::shared_ptr<ZRMD5Operation>& operation)
    {
        std::lock_guard lock(mutex);
        digestOperation = operation;
        if (cancelled)
            operation->cancel();
        if (paused)
            operation->pause();
    }

    void finish(QByteArray result, platform::ErrorPtr failure)
    {
        std::lock_guard lock(mutex);
        digest = std::move(result);
        error = std::move(failure);
        digestOperation.reset();
        done = true;
        changed.notify_all();
    }
};

platform::ErrorPtr VLChecksumHashingPool::cancelledError()
{
    return errorWithDomainCodeDescriptionRecoverySuggestion(ZRErrorDomain, ZRUserCancelledErrorCode,
                                                            QStringLiteral("The checksum operation was cancelled by the user"),
                                                            QString());
}

VLChecksumHashingPool::VLChecksumHashingPool(int threadCount, Opener opener)
    : m_threadCount(std::max(1, threadCount))
    , m_opener(std::move(opener))
    , m_queue(platform::OperationQueue::create(QStringLiteral("VLChecksumHashingPool")))
{
    m_queue->setMaxConcurrentOperationCount(m_threadCount);
}

VLChecksumHashingPool::~VLChecksumHashingPool()
{
    stop();
}

void VLChecksumHashingPool::enqueue(const QString& path)
{
    addJob(path, nullptr, ZRMD5Operation::DefaultBufferSize);
}

void VLChecksumHashingPool::enqueueStream(const QString& key, std::shared_ptr<QIODevice> stream, std::uint64_t pieceSize)
{
    addJob(key, std::move(stream), pieceSize);
}

void VLChecksumHashingPool::addJob(const QString& key, std::shared_ptr<QIODevice> given, std::uint64_t pieceSize)
{
    std::lock_guard lock(m_jobsMutex);
    if (m_stopped || m_cancelled || m_jobs.contains(key)) {
        if (given)
            given->close();
        return;
    }
    auto job = std::make_shared<Job>();
    job->paused = m_paused;
    m_jobs.insert(key, job);
    // The job and the opener are held by the block, so a stopped pool's
    // threads never touch the pool itself.
    Opener opener = given ? Opener() : m_opener;
    m_queue->addOperationWithBlock([job, key, given = std::move(given), opener = std::move(opener), pieceSize] {
        if (job->waitToStart()) {
            if (given)
                given->close();
            job->finish(QByteArray(), VLChecksumHashingPool::cancelledError());
            return;
        }
        platform::ErrorPtr openError;
        const std::shared_ptr<QIODevice> stream = given ? given : opener(key, &openError);
        if (!stream) {
            job->finish(QByteArray(), openError ? openError : POSIXError(5, QStringLiteral("The file could not be opened")));
            return;
        }
        // No size: a digest computed ahead reports no progress.
        auto operation = std::make_shared<ZRMD5Operation>(stream);
        operation->setBufferSize(pieceSize);
        job->attach(operation);
        operation->start();  // a cancelled operation does not run at all
        stream->close();
        platform::ErrorPtr error = operation->operationError();
        QByteArray digest = error ? QByteArray() : operation->operationResult().toData();
        if (!error && digest.size() != 16) {
            error = VLChecksumHashingPool::cancelledError();
            digest.clear();
        }
        job->finish(digest, error);
    });
}

bool VLChecksumHashingPool::hasJobForPath(const QString& path) const
{
    std::lock_guard lock(m_jobsMutex);
    return m_jobs.contains(path);
}

bool VLChecksumHashingPool::takeDigest(const QString& path, QByteArray* digest, platform::ErrorPtr* error)
{
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(m_jobsMutex);
        const auto found = m_jobs.find(path);
        if (found == m_jobs.end())
            return false;
        job = found.value();
    }
    {
        // Still listed while it runs, so that cancelAll() reaches it.
        std::unique_lock lock(job->mutex);
        job->changed.wait(lock, [&] { return job->done; });
        if (digest)
            *digest = job->digest;
        if (error)
            *error = job->error;
    }
    std::lock_guard lock(m_jobsMutex);
    m_jobs.remove(path);
    return true;
}

void VLChecksumHashingPool::cancelAll()
{
    std::lock_guard lock(m_jobsMutex);
    m_cancelled = true;
    for (const auto& job : std::as_const(m_jobs))
        job->cancel();
}

void VLChecksumHashingPool::setPaused(bool paused)
{
    std::lock_guard lock(m_jobsMutex);
    m_paused = paused;
    for (const auto& job : std::as_const(m_jobs))
        job->setPaused(paused);
}

void VLChecksumHashingPool::stop()
{
    cancelAll();
    // A cancelled job that is paused would wait for the unpause.
    setPaused(false);
    {
        std::lock_guard lock(m_jobsMutex);
        if (m_stopped)
            return;
        m_stopped = true;
    }
    m_queue->waitUntilAllOperationsAreFinished();
    std::lock_guard lock(m_jobsMutex);
    m_jobs.clear();
}
