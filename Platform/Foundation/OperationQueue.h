#pragma once

// Runs operations on threads of its own once they are ready: the highest
// queue priority first, then in the order they were added.
//
// - maxConcurrentOperationCount limits how many run at once; 1 makes the queue
//   serial. The default lets the system decide: up to
//   ThreadPool::OperationPoolLimit (64) at once over all queues.
//   UnlimitedConcurrentOperationCount removes every limit: each ready
//   operation starts at once on a thread of its own, for queues whose
//   operations wait for long stretches and must never hold back others.
//   Cancelled operations leave the queue at once, without waiting for a free
//   slot.
// - Operations run on threads that may block for long (a paused task, a sheet
//   the user must answer, a lock), separate from the dispatch queues' workers.
//   mainQueue() runs its operations one at a time on the main thread.
// - The queue holds an operation (std::shared_ptr) until it has finished;
//   operations() lists the unfinished ones in the order they were added.
// - A suspended queue starts nothing new; running operations go on.
// - A queue lives while one of its operations runs. Dropping the last reference
//   otherwise drops the operations that wait on it.
//
// Any thread. Held as std::shared_ptr (create()).

#include "Platform/Foundation/Executor.h"

#include <QtCore/QString>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace platform {

class BlockOperation;
class Operation;

class OperationQueue : public Executor, public std::enable_shared_from_this<OperationQueue>
{
    struct Passkey
    {
    };

public:
    static constexpr int DefaultMaxConcurrentOperationCount = -1;
    static constexpr int UnlimitedConcurrentOperationCount = std::numeric_limits<int>::max();

    static std::shared_ptr<OperationQueue> create(const QString& name = QString());
    // The serial queue of the main thread.
    static std::shared_ptr<OperationQueue> mainQueue();
    // The queue whose operation the calling thread runs; mainQueue() on the
    // main thread otherwise; null on other threads.
    static std::shared_ptr<OperationQueue> currentQueue();

    OperationQueue(Passkey, const QString& name, bool isMain);
    ~OperationQueue() override;

    // Adding an operation that is on a queue already, executing or finished is a
    // programming error (platform::Exception).
    void addOperation(const std::shared_ptr<Operation>& operation);
    void addOperations(const std::vector<std::shared_ptr<Operation>>& operations, bool waitUntilFinished);
    std::shared_ptr<BlockOperation> addOperationWithBlock(std::function<void()> block);

    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;

    int maxConcurrentOperationCount() const;
    // -1 (the default), a count or UnlimitedConcurrentOperationCount; the
    // main queue keeps 1.
    void setMaxConcurrentOperationCount(int count);

    bool isSuspended() const;
    void setSuspended(bool suspended);

    void cancelAllOperations();
    // Blocks until no operation is left. From inside an operation of this
    // queue (or, for the main queue, on the main thread) it would wait forever:
    // platform::Exception.
    void waitUntilAllOperationsAreFinished();

    QString name() const;
    void setName(const QString& name);

    // Executor: addOperationWithBlock().
    void execute(std::function<void()> block) override;

    // For a program about to end (see ProcessExit.h): cancels the operations
    // of every queue but the main one, and every operation added from now on.
    static void cancelEverythingForExit();
    // The names of the queues (but the main one) with an operation handed to
    // a thread and not finished.
    static std::vector<QString> busyQueueNames();

private:
    friend class Operation;

    void operationBecameReady();
    void operationDidFinish(const Operation* operation);
    void schedule();
    void runOperation(const std::shared_ptr<Operation>& operation);

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
