#include "Platform/Foundation/PrefetchedResult.h"

#include "Platform/Foundation/DispatchQueue.h"

namespace platform::prefetchedresult {

bool Claim::claim(Runner runner)
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::Unclaimed)
        return false;
    if (runner == Runner::Worker && m_stop.load(std::memory_order_relaxed)) {
        m_state = State::Abandoned;
        return false;
    }
    m_state = runner == Runner::Worker ? State::Worker : State::Caller;
    return true;
}

void Claim::workerFinished()
{
    {
        std::lock_guard lock(m_mutex);
        m_state = State::WorkerFinished;
    }
    m_finished.notify_all();
}

void Claim::waitForWorker()
{
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [this] { return m_state == State::WorkerFinished; });
}

void Claim::enqueue(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block)
{
    (queue ? queue : DispatchQueue::global())->async(std::move(block));
}

} // namespace platform::prefetchedresult
