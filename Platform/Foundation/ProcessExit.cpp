#include "Platform/Foundation/ProcessExit.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/ThreadPool.h"

namespace platform {

WorkerStopResult stopWorkersForExit(std::chrono::milliseconds timeout)
{
    OperationQueue::cancelEverythingForExit();
    const auto workersIdle = [] {
        return OperationQueue::busyQueueNames().empty() && ThreadPool::operationPool().isIdle()
            && ThreadPool::unboundedOperationPool().isIdle() && ThreadPool::dispatchPool().isIdle();
    };
    WorkerStopResult result;
    result.stopped = runMainLoopUntil(workersIdle, timeout);
    if (!result.stopped)
        result.busyQueues = OperationQueue::busyQueueNames();
    return result;
}

} // namespace platform
