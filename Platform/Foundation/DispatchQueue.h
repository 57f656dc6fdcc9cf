#pragma once

// Dispatch queues: blocks run later, in the background or on the main thread.
//
// - A serial queue runs one block at a time, in the order they were put.
// - A concurrent queue (the global queues among them) may run many at once.
// - The main queue (main()) runs its blocks on the main thread (MainQueue).
//
// Every background queue shares one pool of worker threads (one per core, at
// least two); a queue's priority orders its blocks against other queues'.
// Blocks that wait for a long time take a worker from everyone else: work
// that blocks (on the user, on a lock held elsewhere) belongs on an
// OperationQueue. An exception escaping a block is caught and reported.
//
// sync() runs the block on the calling thread once the queue's turn comes (for
// a serial queue: after the blocks put before it), so waiting callers never
// take a pool thread. A caller that is itself a pool worker runs the serial
// queue's earlier blocks on its own thread while it waits: were every worker
// waiting in sync(), nobody else would be left to run them. sync() on a serial queue from inside that same queue
// (directly or through nested sync calls) would wait for itself forever: it
// throws platform::Exception instead. Waits that go across threads cannot be
// detected.
//
// Queues are held as std::shared_ptr; a queue lives while blocks are waiting
// on it. Any thread.
//
// One-time initialisation: use std::call_once with a std::once_flag.

#include "Platform/Foundation/Executor.h"

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

class DispatchGroup;

class DispatchQueue : public Executor, public std::enable_shared_from_this<DispatchQueue>
{
    struct Passkey
    {
    };

public:
    enum class Kind { Serial, Concurrent, Main };
    enum class Priority { High, Default, Low };

    static std::shared_ptr<DispatchQueue> create(QString label, Kind kind = Kind::Serial,
                                                 Priority priority = Priority::Default);
    // The shared concurrent queue of a priority.
    static std::shared_ptr<DispatchQueue> global(Priority priority = Priority::Default);
    // The queue of the main thread.
    static std::shared_ptr<DispatchQueue> main();

    DispatchQueue(Passkey, QString label, Kind kind, Priority priority);
    ~DispatchQueue() override;

    const QString& label() const { return m_label; }
    Kind kind() const { return m_kind; }
    Priority priority() const { return m_priority; }

    void async(std::function<void()> block);
    void sync(const std::function<void()>& block);
    // Puts `block` on the queue once `delay` has passed.
    void after(std::chrono::milliseconds delay, std::function<void()> block);
    // async() that holds `group` entered until the block has run.
    void async(const std::shared_ptr<DispatchGroup>& group, std::function<void()> block);

    // Whether the calling thread is running a block of this queue (for the
    // main queue: whether it is the main thread).
    bool isCurrent() const;

    // Executor: async().
    void execute(std::function<void()> block) override { async(std::move(block)); }

private:
    struct SyncTurn;
    class Frame;

    void drainOne();
    void finishRunning();
    void scheduleDrainLocked();
    bool grantTurnLocked();
    void runBlock(const std::function<void()>& block) const;

    const QString m_label;
    const Kind m_kind;
    const Priority m_priority;

    class SerialState;
    std::unique_ptr<SerialState> m_serial;   // serial queues only
};

} // namespace platform
