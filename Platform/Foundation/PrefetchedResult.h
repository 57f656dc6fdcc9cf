#pragma once

// A result worked out on a worker before anyone asks for it.
//
// start() puts the work on a dispatch queue (the default global queue unless
// another is given); take() hands the result to whoever needs it. take() never
// waits for a queue that has not begun the work: when no worker has picked it
// up yet, the caller claims it and runs it on its own thread; when a worker is
// running it, the caller waits for that worker. The result is moved out once;
// take() answers none when nothing was started, after cancel() and when the
// result was taken already.
//
// cancel() (and the destructor) raise the work's stop flag and drop the result
// without waiting for it: work that checks the flag ends early, whatever it
// answers is thrown away on the worker, and work no worker has begun never
// runs. An exception thrown by the work on a worker comes out of take(), as it
// would had the caller run it.
//
// The work gets only what it captured: it runs on a worker while its owner
// goes on, so it must not touch its owner's state. start(), take() and
// cancel() are the owner's: one thread at a time.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

class DispatchQueue;

namespace prefetchedresult {

// Who runs the work and when a worker is done with it: the untyped part of
// PrefetchedResult.
class Claim
{
public:
    enum class Runner { Worker, Caller };

    // The work becomes `runner`'s unless it was claimed before or, for a
    // worker, stopped before anyone began it.
    bool claim(Runner runner);
    // A worker that claimed the work has left its result (or failure).
    void workerFinished();
    // Blocks until the worker that claimed the work has finished.
    void waitForWorker();
    void stop() { m_stop.store(true, std::memory_order_relaxed); }
    const std::atomic<bool>& stopFlag() const { return m_stop; }

    // Puts `block` on `queue`, or on the default global queue when null.
    static void enqueue(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block);

private:
    enum class State { Unclaimed, Worker, Caller, WorkerFinished, Abandoned };

    std::mutex m_mutex;
    std::condition_variable m_finished;
    State m_state = State::Unclaimed;
    std::atomic<bool> m_stop{false};
};

} // namespace prefetchedresult

template <typename T>
class PrefetchedResult
{
public:
    // The work, with the flag that cancel() raises.
    using Work = std::function<T(const std::atomic<bool>& stop)>;

    PrefetchedResult() = default;
    ~PrefetchedResult() { cancel(); }
    PrefetchedResult(const PrefetchedResult&) = delete;
    PrefetchedResult& operator=(const PrefetchedResult&) = delete;

    // Puts `work` on `queue` (the default global queue when null); a result
    // started before is cancelled.
    void start(Work work, const std::shared_ptr<DispatchQueue>& queue = nullptr)
    {
        cancel();
        auto shared = std::make_shared<Shared>();
        shared->work = std::move(work);
        m_shared = shared;
        prefetchedresult::Claim::enqueue(queue, [shared] {
            if (!shared->claim.claim(prefetchedresult::Claim::Runner::Worker))
                return;
            try {
                shared->value.emplace(shared->work(shared->claim.stopFlag()));
            } catch (...) {
                shared->failure = std::current_exception();
            }
            shared->work = nullptr;
            shared->claim.workerFinished();
        });
    }

    // Started and neither taken nor cancelled.
    bool isPending() const { return m_shared != nullptr; }

    // The result: made here when no worker has begun the work, else awaited.
    std::optional<T> take()
    {
        const std::shared_ptr<Shared> shared = std::move(m_shared);
        m_shared = nullptr;
        if (!shared)
            return std::nullopt;
        if (shared->claim.claim(prefetchedresult::Claim::Runner::Caller)) {
            const Work work = std::move(shared->work);
            shared->work = nullptr;
            return work(shared->claim.stopFlag());
        }
        shared->claim.waitForWorker();
        if (shared->failure)
            std::rethrow_exception(shared->failure);
        return std::move(shared->value);
    }

    // Raises the stop flag and drops the result; does not wait.
    void cancel()
    {
        const std::shared_ptr<Shared> shared = std::move(m_shared);
        m_shared = nullptr;
        if (shared)
            shared->claim.stop();
    }

private:
    struct Shared
    {
        prefetchedresult::Claim claim;
        Work work;
        std::optional<T> value;
        std::exception_ptr failure;
    };

    std::shared_ptr<Shared> m_shared;
};

} // namespace platform
