#include "Platform/Foundation/OperationQueue.h"

#include "Platform/Foundation/BlockOperation.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Operation.h"
#include "Platform/Foundation/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

namespace {

// The queue whose operation the calling thread runs.
thread_local OperationQueue* t_currentQueue = nullptr;

ThreadPool::Priority poolPriority(Operation::QueuePriority priority)
{
    if (priority > Operation::QueuePriority::Normal)
        return ThreadPool::Priority::High;
    if (priority < Operation::QueuePriority::Normal)
        return ThreadPool::Priority::Low;
    return ThreadPool::Priority::Default;
}

// Every queue made by create(), so that a program about to end can stop them
// all. Never destroyed: workers may still add to queues while exit runs.
struct QueueRegistry
{
    std::mutex mutex;
    std::vector<std::weak_ptr<OperationQueue>> queues;
};

QueueRegistry& queueRegistry()
{
    static QueueRegistry* const registry = new QueueRegistry;
    return *registry;
}

std::atomic<bool> g_cancellingForExit{false};

std::vector<std::shared_ptr<OperationQueue>> liveQueues()
{
    QueueRegistry& registry = queueRegistry();
    std::vector<std::shared_ptr<OperationQueue>> result;
    std::lock_guard lock(registry.mutex);
    result.reserve(registry.queues.size());
    for (const auto& weak : registry.queues) {
        if (auto queue = weak.lock())
            result.push_back(std::move(queue));
    }
    return result;
}

} // namespace

class OperationQueue::Private
{
public:
    struct Entry
    {
        std::shared_ptr<Operation> operation;
        bool dispatched = false;   // handed to a thread
        bool counted = false;      // takes one of the concurrent slots
    };

    const bool isMain;
    mutable std::mutex mutex;
    std::condition_variable empty;
    std::vector<Entry> entries;   // unfinished operations in the order added
    QString name;
    int maxCount = DefaultMaxConcurrentOperationCount;
    int running = 0;
    bool suspended = false;

    explicit Private(bool main)
        : isMain(main)
    {
    }

    int limitLocked() const
    {
        if (isMain)
            return 1;
        return maxCount == DefaultMaxConcurrentOperationCount ? ThreadPool::OperationPoolLimit : maxCount;
    }
};

OperationQueue::OperationQueue(Passkey, const QString& name, bool isMain)
    : d(std::make_unique<Private>(isMain))
{
    d->name = name;
}

OperationQueue::~OperationQueue() = default;

std::shared_ptr<OperationQueue> OperationQueue::create(const QString& name)
{
    auto queue = std::make_shared<OperationQueue>(Passkey{}, name, false);
    QueueRegistry& registry = queueRegistry();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.queues, [](const std::weak_ptr<OperationQueue>& weak) { return weak.expired(); });
    registry.queues.push_back(queue);
    return queue;
}

void OperationQueue::cancelEverythingForExit()
{
    g_cancellingForExit = true;
    for (const auto& queue : liveQueues())
        queue->cancelAllOperations();
}

std::vector<QString> OperationQueue::busyQueueNames()
{
    std::vector<QString> names;
    for (const auto& queue : liveQueues()) {
        std::lock_guard lock(queue->d->mutex);
        const bool busy = std::any_of(queue->d->entries.begin(), queue->d->entries.end(),
                                      [](const Private::Entry& entry) { return entry.dispatched; });
        if (busy)
            names.push_back(queue->d->name);
    }
    return names;
}

std::shared_ptr<OperationQueue> OperationQueue::mainQueue()
{
    static const std::shared_ptr<OperationQueue> queue =
        std::make_shared<OperationQueue>(Passkey{}, QStringLiteral("main"), true);
    return queue;
}

std::shared_ptr<OperationQueue> OperationQueue::currentQueue()
{
    if (t_currentQueue)
        return t_currentQueue->shared_from_this();
    if (MainQueue::isMainThread())
        return mainQueue();
    return nullptr;
}

void OperationQueue::addOperation(const std::shared_ptr<Operation>& operation)
{
    PLATFORM_ASSERT(operation != nullptr);
    operation->attachToQueue(shared_from_this());
    if (!d->isMain && g_cancellingForExit)
        operation->cancel();
    {
        std::lock_guard lock(d->mutex);
        d->entries.push_back({operation});
    }
    schedule();
}

void OperationQueue::addOperations(const std::vector<std::shared_ptr<Operation>>& operations, bool waitUntilFinished)
{
    for (const auto& operation : operations)
        addOperation(operation);
    if (waitUntilFinished) {
        for (const auto& operation : operations)
            operation->waitUntilFinished();
    }
}

std::shared_ptr<BlockOperation> OperationQueue::addOperationWithBlock(std::function<void()> block)
{
    auto operation = BlockOperation::create(std::move(block));
    addOperation(operation);
    return operation;
}

void OperationQueue::execute(std::function<void()> block)
{
    addOperationWithBlock(std::move(block));
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::lock_guard lock(d->mutex);
    std::vector<std::shared_ptr<Operation>> result;
    result.reserve(d->entries.size());
    for (const auto& entry : d->entries)
        result.push_back(entry.operation);
    return result;
}

std::size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(d->mutex);
    return d->entries.size();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(d->mutex);
    return d->isMain ? 1 : d->maxCount;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    if (count < DefaultMaxConcurrentOperationCount) {
        Exception::raise(Exception::InvalidArgument,
                         QStringLiteral("Invalid maximum concurrent operation count %1").arg(count));
    }
    {
        std::lock_guard lock(d->mutex);
        d->maxCount = count;
    }
    schedule();
}

bool OperationQueue::isSuspended() const
{
    std::lock_guard lock(d->mutex);
    return d->suspended;
}

void OperationQueue::setSuspended(bool suspended)
{
    {
        std::lock_guard lock(d->mutex);
        d->suspended = suspended;
    }
    if (!suspended)
        schedule();
}

void OperationQueue::cancelAllOperations()
{
    for (const auto& operation : operations())
        operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    if (t_currentQueue == this || (d->isMain && MainQueue::isMainThread())) {
        Exception::raise(Exception::InternalInconsistency,
                         QStringLiteral("Waiting for operation queue %1 from inside it would wait forever").arg(name()));
    }
    std::unique_lock lock(d->mutex);
    d->empty.wait(lock, [this] { return d->entries.empty(); });
}

QString OperationQueue::name() const
{
    std::lock_guard lock(d->mutex);
    return d->name;
}

void OperationQueue::setName(const QString& name)
{
    std::lock_guard lock(d->mutex);
    d->name = name;
}

void OperationQueue::operationBecameReady()
{
    schedule();
}

void OperationQueue::operationDidFinish(const Operation* operation)
{
    std::shared_ptr<Operation> finished;   // released outside the lock
    {
        std::lock_guard lock(d->mutex);
        auto it = std::find_if(d->entries.begin(), d->entries.end(),
                               [operation](const Private::Entry& entry) { return entry.operation.get() == operation; });
        if (it == d->entries.end())
            return;
        if (it->counted)
            --d->running;
        finished = std::move(it->operation);
        d->entries.erase(it);
        if (d->entries.empty())
            d->empty.notify_all();
    }
    schedule();
}

void OperationQueue::schedule()
{
    std::vector<std::shared_ptr<Operation>> toStart;
    ThreadPool* poolToUse = &ThreadPool::operationPool();
    {
        std::lock_guard lock(d->mutex);
        if (d->suspended)
            return;
        if (d->maxCount == UnlimitedConcurrentOperationCount)
            poolToUse = &ThreadPool::unboundedOperationPool();
        for (auto& entry : d->entries) {
            if (!entry.dispatched && entry.operation->isCancelled() && entry.operation->isReady()) {
                entry.dispatched = true;
                toStart.push_back(entry.operation);
            }
        }
        const int limit = d->limitLocked();
        while (d->running < limit) {
            Private::Entry* best = nullptr;
            for (auto& entry : d->entries) {
                if (entry.dispatched || !entry.operation->isReady())
                    continue;
                if (!best || entry.operation->queuePriority() > best->operation->queuePriority())
                    best = &entry;
            }
            if (!best)
                break;
            best->dispatched = true;
            best->counted = true;
            ++d->running;
            toStart.push_back(best->operation);
        }
    }
    ThreadPool& pool = *poolToUse;
    for (auto& operation : toStart) {
        auto job = [self = shared_from_this(), operation] { self->runOperation(operation); };
        if (d->isMain)
            MainQueue::async(std::move(job));
        else
            pool.submit(poolPriority(operation->queuePriority()), std::move(job));
    }
}

void OperationQueue::runOperation(const std::shared_ptr<Operation>& operation)
{
    OperationQueue* const previous = t_currentQueue;
    t_currentQueue = this;
    const Operation::StartResult result = operation->startIfReady();
    t_currentQueue = previous;

    switch (result) {
    case Operation::StartResult::Ran:
        return;
    case Operation::StartResult::NotReady: {
        // A dependency was added after the operation was handed to a thread:
        // give its slot back; it comes round again once it is ready.
        {
            std::lock_guard lock(d->mutex);
            auto it = std::find_if(d->entries.begin(), d->entries.end(), [&](const Private::Entry& entry) {
                return entry.operation == operation;
            });
            if (it != d->entries.end()) {
                it->dispatched = false;
                if (it->counted)
                    --d->running;
                it->counted = false;
            }
        }
        schedule();
        return;
    }
    case Operation::StartResult::AlreadyStarted:
        reportCaughtException(Exception(Exception::InvalidArgument,
                                        QStringLiteral("%1: an operation on queue %2 was started elsewhere")
                                            .arg(operation->shortDescription(), name())),
                              QStringLiteral("operation queue %1").arg(name()));
        return;
    }
}

} // namespace platform
