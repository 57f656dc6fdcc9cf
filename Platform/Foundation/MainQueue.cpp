#include "Platform/Foundation/MainQueue.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// The hand-over list. Never destroyed: workers may still post while the
// program exits.
struct PendingBlocks
{
    std::mutex mutex;
    std::deque<std::function<void()>> blocks;
};

PendingBlocks& pending()
{
    static PendingBlocks* const instance = new PendingBlocks;
    return *instance;
}

// Runs the oldest block; called once per wake-up on the main thread.
void runOldestBlock()
{
    std::function<void()> block;
    {
        PendingBlocks& p = pending();
        std::lock_guard lock(p.mutex);
        if (p.blocks.empty())
            return;
        block = std::move(p.blocks.front());
        p.blocks.pop_front();
    }
    invokeCatchingExceptions(block, QStringLiteral("main queue block"));
}

// The thread that ran static initialisation: the main thread when no
// application object exists (yet).
const std::thread::id initialThread = std::this_thread::get_id();

} // namespace

void MainQueue::async(std::function<void()> block)
{
    QCoreApplication* const app = QCoreApplication::instance();
    if (!app)
        Exception::raise(Exception::InternalInconsistency, QStringLiteral("The main queue needs a QCoreApplication"));
    {
        PendingBlocks& p = pending();
        std::lock_guard lock(p.mutex);
        p.blocks.push_back(std::move(block));
    }
    QMetaObject::invokeMethod(app, [] { runOldestBlock(); }, Qt::QueuedConnection);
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
