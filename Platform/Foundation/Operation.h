#pragma once

// A unit of work that runs once: put on an OperationQueue or started directly.
//
// States, each readable from any thread:
//   ready     - every dependency has finished, or the operation was cancelled
//               (a cancelled operation ignores its dependencies so that it can
//               leave its queue at once);
//   executing - main() is running;
//   finished  - done for good; never restarted.
//   cancelled - cancel() was called before the operation finished.
//
//   created --start()--> executing --main() returns--> finished
//      \--cancelled before start; start()------------> finished (main never runs)
//
// start() runs main() on the calling thread; it requires a ready operation
// that has not started (else platform::Exception). An exception escaping
// main() is caught and reported, and the operation finishes as usual.
//
// After the finished state is set, the operation's queue is told and then the
// completion block runs, exactly once, on the thread that finished the
// operation (a worker of its queue, or the caller of start()); it is released
// afterwards, so it may capture the operation. A completion block set after the
// operation finished does not run.
//
// Dependencies are other operations that must finish first; they may belong to
// other queues. Depending on oneself, a dependency cycle, and adding a
// dependency once the operation has started are programming errors
// (platform::Exception). An operation that takes dependencies or goes on a
// queue must be owned by a std::shared_ptr.
//
// Observation: "isReady", "isExecuting", "isFinished" and "isCancelled" are
// observable keys. Every change passes through changeState(), which calls
// stateWillChange() and stateDidChange() on the thread making the change; they
// send the key-value change notices. Observers of these keys must not wait for
// other threads that change this operation's readiness or cancel it.

#include "Platform/Foundation/Object.h"

#include <QtCore/QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace platform {

class OperationQueue;

class Operation : public Object
{
    PLATFORM_OBJECT(Operation, Object)

public:
    enum class QueuePriority { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

    Operation();
    ~Operation() override;

    // Runs main() on the calling thread (see above).
    void start();
    // The work. The base does nothing.
    virtual void main() {}

    // Marks the operation cancelled; the work checks isCancelled() at its own
    // cancellation points. Nothing happens once the operation has finished.
    // Subclasses that extend it call the base.
    virtual void cancel();

    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;
    bool isReady() const;

    void addDependency(const std::shared_ptr<Operation>& operation);
    void removeDependency(const std::shared_ptr<Operation>& operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    std::function<void()> completionBlock() const;
    void setCompletionBlock(std::function<void()> block);

    // Blocks until the operation has finished and has left its queue (its
    // completion block may still be running). Calling it from the operation's
    // own main() would wait forever: platform::Exception.
    void waitUntilFinished();

    QString name() const;
    void setName(const QString& name);

    // Order among the ready operations of one queue.
    QueuePriority queuePriority() const;
    void setQueuePriority(QueuePriority priority);

    // The scheduling priority of the thread while it runs main(), from 0.0 to
    // 1.0; 0.5 (the default) leaves the thread as it is. Above 0.5 the thread
    // runs at a higher priority (a nice value up to 10 below its own, 1.0
    // giving -10) while main() runs, then gets its own back; a change while
    // main() runs applies at once. Values below 0.5 are kept but not applied:
    // an unprivileged thread could not get its priority back afterwards. A
    // priority the process may not take is left out (the thread runs at its
    // own). Values outside 0.0 to 1.0 are clamped.
    double threadPriority() const;
    void setThreadPriority(double priority);

protected:
    // Observation hooks (see above); the base sends the change notices, and
    // subclasses that extend them call the base.
    virtual void stateWillChange(const char* key);
    virtual void stateDidChange(const char* key);

private:
    friend class OperationQueue;

    enum class StartResult { Ran, NotReady, AlreadyStarted };
    // start() without the refusals: what a queue calls.
    StartResult startIfReady();

    // The one place where state keys change.
    void changeState(std::initializer_list<const char*> keys, const std::function<void()>& change);
    void updateReadiness();
    bool dependsOn(const Operation* other) const;
    // Called by a queue on adding the operation; refuses one that is on a queue,
    // started or finished.
    void attachToQueue(const std::shared_ptr<OperationQueue>& queue);
    std::shared_ptr<OperationQueue> queue() const;

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
