#pragma once

// The worker threads behind the dispatch and operation queues (internal to
// Platform/Foundation; program code uses DispatchQueue or OperationQueue).
//
// A pool runs submitted jobs on its own threads, the highest priority first and
// in submission order within a priority. It starts threads on demand up to
// `maxThreads`; threads above `minThreads` end after being idle for
// `idleTimeout`. An exception escaping a job is caught and reported.
//
// Any thread. The process-wide pools are never destroyed: a job may still be
// blocked when the program exits, and joining it would hang the exit.

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

class ThreadPool
{
public:
    enum class Priority { High = 0, Default = 1, Low = 2 };

    ThreadPool(QString name, int minThreads, int maxThreads, std::chrono::milliseconds idleTimeout);
    // Lets the running jobs finish, drops the waiting ones and joins every thread.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(Priority priority, std::function<void()> job);

    // Threads running now (busy or idle); for tests and diagnostics.
    int threadCount() const;
    // Whether no job waits and none runs (its captures released too).
    bool isIdle() const;

    // The pool whose worker is the calling thread, or null.
    static const ThreadPool* current();
    // The processors this process may run on (its affinity), at least 1:
    // what work spread over threads of its own should not exceed.
    static int availableProcessorCount();

    // Pool of the dispatch queues: one thread per core (at least two), kept.
    static ThreadPool& dispatchPool();
    // Pool of the operation queues: threads on demand up to a fixed limit,
    // because operations block for long stretches (pauses, locks, the user).
    static ThreadPool& operationPool();
    static constexpr int OperationPoolLimit = 64;
    // Pool of the operation queues without limit: a thread for every job
    // that finds no idle one.
    static ThreadPool& unboundedOperationPool();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
