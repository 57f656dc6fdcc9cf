#include "Platform/Foundation/MainQueue.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Logging.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

// The hand-over: blocks wait in a mutex-guarded list; an eventfd, watched on
// the main thread by a socket notifier, wakes the event loop. Nothing of Qt's
// own crosses threads per block, so a thread checker sees exactly our lock.
// Never destroyed: workers may still post while the program exits.
struct MainQueueBlock
{
    std::function<void()> block;
    bool servesWaits = false;
};

struct MainQueuePending
{
    std::mutex mutex;
    std::deque<MainQueueBlock> blocks;
    int waitScopes = 0;  // WaitScopes alive on the main thread
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    void wake() const
    {
        const std::uint64_t one = 1;
        // Fails only when the counter is saturated, which still means "awake".
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    void drainWakeFd() const
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wakeFd, &count, sizeof count);
    }
};

MainQueuePending& pending()
{
    static MainQueuePending* const instance = new MainQueuePending;
    return *instance;
}

// Runs the oldest block (the oldest that serves waits, inside a WaitScope);
// once per wake-up, on the main thread. When more wait, the wake-up is renewed
// before the block runs, so that a nested event loop inside the block (a modal
// dialog) runs them.
void runOldestBlock()
{
    MainQueuePending& p = pending();
    p.drainWakeFd();
    std::function<void()> block;
    bool more = false;
    {
        std::lock_guard lock(p.mutex);
        const auto servesWaits = [](const MainQueueBlock& candidate) { return candidate.servesWaits; };
        auto next = p.waitScopes == 0 ? p.blocks.begin() : std::find_if(p.blocks.begin(), p.blocks.end(), servesWaits);
        if (next == p.blocks.end())
            return;
        block = std::move(next->block);
        p.blocks.erase(next);
        more = p.waitScopes == 0 ? !p.blocks.empty()
                                 : std::any_of(p.blocks.begin(), p.blocks.end(), servesWaits);
    }
    if (more)
        p.wake();
    invokeCatchingExceptions(block, QStringLiteral("main queue block"));
}

void enqueueMainQueueBlock(std::function<void()> block, bool servesWaits, bool dropWithoutApplication = false)
{
    if (!QCoreApplication::instance()) {
        if (dropWithoutApplication)
            return;
        Exception::raise(Exception::InternalInconsistency, QStringLiteral("The main queue needs a QCoreApplication"));
    }
    MainQueuePending& p = pending();
    bool wake = false;
    {
        std::lock_guard lock(p.mutex);
        // Later blocks ride on the wake-up of the first (see runOldestBlock);
        // one that serves waits may be the first to run while others are held.
        wake = p.blocks.empty() || servesWaits;
        p.blocks.push_back({std::move(block), servesWaits});
    }
    if (wake)
        p.wake();
}

// Made on the main thread when the application object is constructed; a child
// of it, so it goes with it.
void watchWakeFd()
{
    MainQueuePending& p = pending();
    if (p.wakeFd < 0) {
        qCCritical(lcFoundation) << "The main queue has no wake-up descriptor:" << errno;
        return;
    }
    auto* notifier = new QSocketNotifier(p.wakeFd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { runOldestBlock(); });
}

// The thread that ran static initialisation: the main thread when no
// application object exists (yet).
const std::thread::id initialThread = std::this_thread::get_id();

} // namespace

} // namespace platform

namespace {

void watchMainQueueWakeFd()
{
    platform::watchWakeFd();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchMainQueueWakeFd)

namespace platform {

void MainQueue::async(std::function<void()> block)
{
    enqueueMainQueueBlock(std::move(block), false);
}

void MainQueue::asyncWhileRunning(std::function<void()> block)
{
    enqueueMainQueueBlock(std::move(block), false, true);
}

void MainQueue::asyncServingWaits(std::function<void()> block)
{
    enqueueMainQueueBlock(std::move(block), true);
}

MainQueue::WaitScope::WaitScope()
{
    PLATFORM_ASSERT(isMainThread());
    MainQueuePending& p = pending();
    std::lock_guard lock(p.mutex);
    ++p.waitScopes;
}

MainQueue::WaitScope::~WaitScope()
{
    MainQueuePending& p = pending();
    bool wake = false;
    {
        std::lock_guard lock(p.mutex);
        wake = --p.waitScopes == 0 && !p.blocks.empty();
    }
    if (wake)
        p.wake();
}

void MainQueue::sync(const std::function<void()>& block)
{
    if (isMainThread()) {
        invokeCatchingExceptions(block, QStringLiteral("main queue block"));
        return;
    }
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    async([&] {
        invokeCatchingExceptions(block, QStringLiteral("main queue block"));
        // Notify under the lock: the waiter's stack frame (with `ran`) may go
        // as soon as it sees `done`.
        std::lock_guard lock(mutex);
        done = true;
        ran.notify_one();
    });
    std::unique_lock lock(mutex);
    ran.wait(lock, [&] { return done; });
}

bool MainQueue::isMainThread()
{
    if (const QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == initialThread;
}

bool runMainLoopUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    PLATFORM_ASSERT(MainQueue::isMainThread());
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Wakes the loop now and then so that a predicate about other threads'
    // state, which posts nothing to the main thread, is seen soon.
    QTimer ticker;
    ticker.setInterval(5);
    ticker.start();
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace platform
