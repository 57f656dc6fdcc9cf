#pragma once

// Work for the main thread, which runs the Qt event loop.
//
// async() appends a block to a list of our own guarded by a mutex (so thread
// checkers see the hand-over) and wakes the event loop through an eventfd that
// a socket notifier watches on the main thread; each wake-up runs the oldest
// block. Blocks run one after the other in the order they were put, except
// that a block which runs a nested event loop (a modal dialog,
// runMainLoopUntil) lets later blocks run inside it, and that while a
// WaitScope lives only blocks put with asyncServingWaits() run. An exception escaping a
// block is caught and reported.
//
// The main thread is the thread of the QCoreApplication; putting work on the
// main queue before the application object exists is a programming error.
//
// Deadlock: sync() from a worker waits for the main thread. Never call it while
// the main thread waits for that worker (joins it, waits for its operation, or
// for a lock the worker holds). The queue holds no lock of its own while a block
// runs.

#include <chrono>
#include <functional>

namespace platform {

class MainQueue
{
public:
    MainQueue() = delete;

    // Any thread; returns at once.
    static void async(std::function<void()> block);
    // Like async(), for work that matters only while the program runs (a
    // repaint, a row's reload after a worker made its picture): dropped when
    // the application object is gone, as when a worker finishes after the
    // program began to end, instead of raising.
    static void asyncWhileRunning(std::function<void()> block);
    // Any thread; returns when the block has run. On the main thread the block
    // runs at once.
    static void sync(const std::function<void()>& block);

    static bool isMainThread();

    // Incoming Apple events: blocks that run even while the main thread waits
    // for the reply to a synchronous send (WaitScope). Any thread.
    static void asyncServingWaits(std::function<void()> block);

    // While one lives on the main thread, only blocks put with
    // asyncServingWaits() run; the others wait, in their order, until the last
    // scope ends. A synchronous send holds one, so that what the code around
    // the send relies on (objects freed or replaced by queued blocks) stays
    // as it was until the send returns.
    class WaitScope
    {
    public:
        WaitScope();
        ~WaitScope();
        WaitScope(const WaitScope&) = delete;
        WaitScope& operator=(const WaitScope&) = delete;
    };
};

// For tests on the main thread: runs the event loop until `predicate` holds
// (checked before each pass and at least every few milliseconds) or `timeout`
// has passed. Returns whether the predicate held.
bool runMainLoopUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

} // namespace platform
