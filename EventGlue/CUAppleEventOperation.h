#pragma once
// CUAppleEventOperation: sends one Apple event and waits for its reply, as a
// background operation that a task runs (usually as a sub-operation) and can
// cancel. The result is the reply event.
//
// The wait ends with the reply, a cancellation (the user-cancel error; a reply
// that comes later is dropped), or, for an event addressed by process id, the
// exit of that process: then the error is "process not found" (-600) and there
// is no reply. A peer reached by bundle identifier that leaves the bus ends the
// wait through the transport, with -609 in the reply.

#include "EventGlue/AUAppleEvent.h"
#include "ZRFoundation/ZROperation.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <semaphore>

class CUAppleEventOperation : public ZROperation
{
    PLATFORM_OBJECT(CUAppleEventOperation, ZROperation)

public:
    static std::shared_ptr<CUAppleEventOperation> operationWithAppleEvent(const std::shared_ptr<AUAppleEvent>& event);
    explicit CUAppleEventOperation(std::shared_ptr<AUAppleEvent> event);
    ~CUAppleEventOperation() override;

    std::shared_ptr<AUAppleEvent> appleEvent() const;
    void setAppleEvent(const std::shared_ptr<AUAppleEvent>& event);
    // The reply of the last run; null when none came.
    std::shared_ptr<AUAppleEvent> replyEvent() const;

    // Answers the reply event (as an object value) or none.
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;
    void cancel() override;
    // Forgets the pending event and ends the wait.
    void cancelEvent();

    platform::ValueDictionary debugDictionary() const override;

private:
    // The operation's lock, held, while `semaphore` is the wait of the current
    // run; an empty lock once that run is over.
    std::unique_lock<std::mutex> lockWhileWaitingOn(const std::weak_ptr<std::binary_semaphore>& semaphore);

    mutable std::mutex m_mutex;
    std::shared_ptr<AUAppleEvent> m_appleEvent;
    std::shared_ptr<AUAppleEvent> m_reply;
    std::shared_ptr<std::binary_semaphore> m_waitSemaphore;
    std::atomic<bool> m_targetExited{false};
};
