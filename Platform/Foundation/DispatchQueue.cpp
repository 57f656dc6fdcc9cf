#include "Platform/Foundation/DispatchQueue.h"

#include "Platform/Foundation/DispatchGroup.h"
#include "Platform/Foundation/DispatchTimerThread.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/ThreadPool.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {

namespace {

// The queues whose blocks the calling thread is running, innermost first.
struct QueueFrameNode
{
    const DispatchQueue* queue;
    QueueFrameNode* previous;
};

thread_local QueueFrameNode* t_frames = nullptr;

ThreadPool::Priority poolPriority(DispatchQueue::Priority priority)
{
    switch (priority) {
    case DispatchQueue::Priority::High:
        return ThreadPool::Priority::High;
    case DispatchQueue::Priority::Low:
        return ThreadPool::Priority::Low;
    case DispatchQueue::Priority::Default:
        break;
    }
    return ThreadPool::Priority::Default;
}

} // namespace

class DispatchQueue::Frame
{
public:
    explicit Frame(const DispatchQueue* queue)
        : m_node{queue, t_frames}
    {
        t_frames = &m_node;
    }
    ~Frame() { t_frames = m_node.previous; }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

private:
    QueueFrameNode m_node;
};

// A sync() caller waiting in a serial queue for its turn.
struct DispatchQueue::SyncTurn
{
    bool granted = false;
};

// State of a serial queue. Invariants (under `mutex`):
//  1. At most one thread runs the queue's work (`running`): a drain job of the
//     pool, a sync() caller whose turn came, or a helping sync() caller.
//  2. Items wait in order; a SyncTurn item stands for a waiting sync() caller.
//  3. When items wait and nobody runs, a drain job is submitted
//     (`drainScheduled`), so the queue always moves on.
class DispatchQueue::SerialState
{
public:
    struct Item
    {
        std::function<void()> block;
        SyncTurn* turn = nullptr;
    };

    std::mutex mutex;
    std::condition_variable turnGranted;
    std::deque<Item> items;
    bool running = false;
    bool drainScheduled = false;
};

DispatchQueue::DispatchQueue(Passkey, QString label, Kind kind, Priority priority)
    : m_label(std::move(label))
    , m_kind(kind)
    , m_priority(priority)
{
    if (kind == Kind::Serial)
        m_serial = std::make_unique<SerialState>();
}

DispatchQueue::~DispatchQueue() = default;

std::shared_ptr<DispatchQueue> DispatchQueue::create(QString label, Kind kind, Priority priority)
{
    return std::make_shared<DispatchQueue>(Passkey{}, std::move(label), kind, priority);
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(Priority priority)
{
    static const std::shared_ptr<DispatchQueue> queues[] = {
        create(QStringLiteral("global.high"), Kind::Concurrent, Priority::High),
        create(QStringLiteral("global.default"), Kind::Concurrent, Priority::Default),
        create(QStringLiteral("global.low"), Kind::Concurrent, Priority::Low),
    };
    return queues[static_cast<int>(priority)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::main()
{
    static const std::shared_ptr<DispatchQueue> queue =
        create(QStringLiteral("main"), Kind::Main, Priority::High);
    return queue;
}

void DispatchQueue::runBlock(const std::function<void()>& block) const
{
    Frame frame(this);
    try {
        block();
    } catch (const std::exception& e) {
        reportCaughtException(e, QStringLiteral("block on dispatch queue %1").arg(m_label));
    } catch (...) {
        reportCaughtUnknownException(QStringLiteral("block on dispatch queue %1").arg(m_label));
    }
}

void DispatchQueue::async(std::function<void()> block)
{
    switch (m_kind) {
    case Kind::Main:
        MainQueue::async([self = shared_from_this(), block = std::move(block)] { self->runBlock(block); });
        return;
    case Kind::Concurrent:
        ThreadPool::dispatchPool().submit(poolPriority(m_priority),
                                          [self = shared_from_this(), block = std::move(block)] { self->runBlock(block); });
        return;
    case Kind::Serial:
        break;
    }
    std::lock_guard lock(m_serial->mutex);
    m_serial->items.push_back({std::move(block), nullptr});
    scheduleDrainLocked();
}

void DispatchQueue::scheduleDrainLocked()
{
    if (m_serial->running || m_serial->drainScheduled || m_serial->items.empty())
        return;
    m_serial->drainScheduled = true;
    ThreadPool::dispatchPool().submit(poolPriority(m_priority), [self = shared_from_this()] { self->drainOne(); });
}

bool DispatchQueue::grantTurnLocked()
{
    SyncTurn* turn = m_serial->items.front().turn;
    if (!turn)
        return false;
    m_serial->items.pop_front();
    m_serial->running = true;
    turn->granted = true;
    m_serial->turnGranted.notify_all();
    return true;
}

// One block per pool job, so that a busy serial queue takes turns with others.
void DispatchQueue::drainOne()
{
    std::function<void()> block;
    {
        std::lock_guard lock(m_serial->mutex);
        m_serial->drainScheduled = false;
        if (m_serial->running || m_serial->items.empty())
            return;   // a sync() caller took over; it schedules what follows
        if (grantTurnLocked())
            return;   // that caller runs its block on its own thread
        block = std::move(m_serial->items.front().block);
        m_serial->items.pop_front();
        m_serial->running = true;
    }
    runBlock(block);
    block = nullptr;
    finishRunning();
}

void DispatchQueue::finishRunning()
{
    std::lock_guard lock(m_serial->mutex);
    m_serial->running = false;
    if (!m_serial->items.empty() && !grantTurnLocked())
        scheduleDrainLocked();
    // Helping sync() callers look again.
    m_serial->turnGranted.notify_all();
}

void DispatchQueue::sync(const std::function<void()>& block)
{
    switch (m_kind) {
    case Kind::Main:
        MainQueue::sync([&] { runBlock(block); });
        return;
    case Kind::Concurrent:
        runBlock(block);
        return;
    case Kind::Serial:
        break;
    }
    if (isCurrent()) {
        Exception::raise(Exception::InternalInconsistency,
                         QStringLiteral("sync on serial queue %1 from inside it would wait forever").arg(m_label));
    }
    // A caller on a dispatch worker runs the blocks ahead of its own: were
    // every worker waiting here, nobody would be left to run them.
    const bool help = ThreadPool::current() == &ThreadPool::dispatchPool();
    SyncTurn turn;
    {
        std::unique_lock lock(m_serial->mutex);
        if (!m_serial->running && m_serial->items.empty()) {
            m_serial->running = true;
        } else {
            m_serial->items.push_back({{}, &turn});
            if (!help)
                scheduleDrainLocked();
            while (!turn.granted) {
                if (help && !m_serial->running && !grantTurnLocked()) {
                    std::function<void()> ahead = std::move(m_serial->items.front().block);
                    m_serial->items.pop_front();
                    m_serial->running = true;
                    lock.unlock();
                    runBlock(ahead);
                    ahead = nullptr;
                    lock.lock();
                    m_serial->running = false;
                    continue;
                }
                if (!turn.granted)
                    m_serial->turnGranted.wait(lock);
            }
        }
    }
    runBlock(block);
    finishRunning();
}

void DispatchQueue::after(std::chrono::milliseconds delay, std::function<void()> block)
{
    DispatchTimerThread::shared().schedule(
        DispatchTimerThread::Clock::now() + delay,
        [self = shared_from_this(), block = std::move(block)]() mutable { self->async(std::move(block)); });
}

void DispatchQueue::async(const std::shared_ptr<DispatchGroup>& group, std::function<void()> block)
{
    PLATFORM_ASSERT(group != nullptr);
    group->enter();
    async([group, block = std::move(block)] {
        // Leaves the group even when the block throws.
        struct Leave
        {
            DispatchGroup& group;
            ~Leave()
            {
                // Never throws out of a destructor: an unbalanced leave is reported.
                try {
                    group.leave();
                } catch (const std::exception& e) {
                    reportCaughtException(e, QStringLiteral("dispatch group leave"));
                }
            }
        } leave{*group};
        block();
    });
}

bool DispatchQueue::isCurrent() const
{
    if (m_kind == Kind::Main)
        return MainQueue::isMainThread();
    for (const QueueFrameNode* node = t_frames; node; node = node->previous) {
        if (node->queue == this)
            return true;
    }
    return false;
}

} // namespace platform
