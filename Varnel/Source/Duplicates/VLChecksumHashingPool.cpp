#include "Varnel/Source/Duplicates/VLChecksumHashingPool.h"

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
    std::condition_variable finished;
    bool done = false;
    bool cancelled = false;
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
        }
        if (running)
            running->cancel();
    }

    void finish(QByteArray result, platform::ErrorPtr failure)
    {
        std::lock_guard lock(mutex);
        digest = std::move(result);
        error = std::move(failure);
        digestOperation.reset();
        done = true;
        finished.notify_all();
    }
};

namespace vlchecksumhashingpool {

platform::ErrorPtr cancelledJobError()
{
    return errorWithDomainCodeDescriptionRecoverySuggestion(ZRErrorDomain, ZRUserCancelledErrorCode,
                                                            QStringLiteral("The checksum operation was cancelled by the user"),
                                                            QString());
}

} // namespace vlchecksumhashingpool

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
    std::lock_guard lock(m_jobsMutex);
    if (m_stopped || m_cancelled || m_jobs.contains(path))
        return;
    auto job = std::make_shared<Job>();
    m_jobs.insert(path, job);
    // The job and the opener are held by the block, so a stopped pool's
    // threads never touch the pool itself.
    m_queue->addOperationWithBlock([job, path, opener = m_opener] {
        bool cancelled;
        {
            std::lock_guard lock(job->mutex);
            cancelled = job->cancelled;
        }
        if (cancelled) {
            job->finish(QByteArray(), vlchecksumhashingpool::cancelledJobError());
            return;
        }
        platform::ErrorPtr openError;
        const std::shared_ptr<QIODevice> stream = opener(path, &openError);
        if (!stream) {
            job->finish(QByteArray(), openError ? openError : POSIXError(5, QStringLiteral("The file could not be opened")));
            return;
        }
        // No size: a digest computed ahead reports no progress.
        auto operation = std::make_shared<ZRMD5Operation>(stream);
        {
            std::lock_guard lock(job->mutex);
            job->digestOperation = operation;
            if (job->cancelled)
                operation->cancel();
        }
        operation->start();  // a cancelled operation does not run at all
        stream->close();
        platform::ErrorPtr error = operation->operationError();
        QByteArray digest = error ? QByteArray() : operation->operationResult().toData();
        if (!error && digest.size() != 16) {
            error = vlchecksumhashingpool::cancelledJobError();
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
        job->finished.wait(lock, [&] { return job->done; });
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

void VLChecksumHashingPool::stop()
{
    cancelAll();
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
