#pragma once

// The application-wide operation lock: admits one locking task (with its own
// chain of sub-operations) at a time. Tasks that drive the photo application
// or write a library hold it; a second such task is refused with error 1601
// ("Operation in Progress") unless it runs inside the holder's chain of
// sub-operations, where it runs under the holder's lock and its release
// leaves the lock with the holder.
//
// Two values:
//   - the holder, decided under the lock's mutex by acquireLockForOperation()
//     and releaseLockForOperation() (any thread);
//   - currentOperation(), the holder as published on the main thread, which
//     the interface observes under the key "currentOperation".
// A change of the holder is published after the mutex is released: a block
// on the main queue stores the holder as it reads it under the mutex at that
// moment, so publications cannot land out of order. A worker waits for the
// publication (never while holding the mutex); on the main thread it is
// stored at once. So once acquireLockForOperation() has returned, its answer
// and what the interface observes agree. The main thread never waits for a
// worker here: it may read currentOperation() or take the lock at any time.
//
// Workers that take or release the lock wait for the main thread: the main
// thread must keep its event loop running while tasks start and end.
//
// Held as std::shared_ptr.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <memory>
#include <mutex>

class VLOperation;

class VLOperationLock : public platform::Object
{
    PLATFORM_OBJECT(VLOperationLock, platform::Object)

public:
    // The one lock of the application, made once on first use (any thread).
    static std::shared_ptr<VLOperationLock> defaultLock();

    VLOperationLock();
    ~VLOperationLock() override;

    // None when the task may run: the lock was free (the task now holds it),
    // or the task is in the holder's chain of sub-operations (nothing
    // changes). Otherwise the 1601 error naming the task's long action
    // description, then the holder's.
    platform::ErrorPtr acquireLockForOperation(const std::shared_ptr<VLOperation>& operation);
    // Frees the lock when the task holds it; otherwise changes nothing.
    void releaseLockForOperation(const std::shared_ptr<VLOperation>& operation);

    // The published holder; null when free. Any thread.
    std::shared_ptr<VLOperation> currentOperation() const;

private:
    // Stores the holder read under the mutex as currentOperation(), with
    // change notices. Main thread.
    void publishHolder();
    // publishHolder() on the main thread, waiting for it from a worker.
    void publishHolderAndWait();

    // Guards the decision: m_holder and the walk of its sub-operation chain.
    mutable std::mutex m_mutex;
    std::shared_ptr<VLOperation> m_holder;

    // Guards only the published value, so that readers never wait for a decision.
    mutable std::mutex m_publishedMutex;
    std::shared_ptr<VLOperation> m_currentOperation;
};
