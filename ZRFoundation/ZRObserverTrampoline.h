#pragma once

// The observer behind one block observation (ZRObservationAdditions.h): it
// observes one key path of one object through key-value observing and runs a
// task for each change, on the posting thread or on a queue.
//
// The trampoline does not keep the observed object alive; when the object
// goes, the observation ends quietly. A task put on a queue runs with the
// object and the change as they were when the change was posted: a shared
// object is kept alive until the task has run, and one owned otherwise is
// skipped if it has gone meanwhile. A queued task whose observation has been
// cancelled before it runs is dropped.
//
// cancelObservation() ends the observation (at most once; later calls do
// nothing); the destructor cancels too. Any thread.

#include "ZRFoundation/ZRWeakObjectReference.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Object.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>

namespace platform {
class Executor;
}

// The task of a block observation: the observed object and the change.
using ZRObservationTask = std::function<void(platform::Object& object, const platform::KeyValueChange& change)>;

class ZRObserverTrampoline final : public platform::Object
{
    struct Passkey
    {
    };

public:
    // Starts observing at once; with ObservingOption::Initial the first task
    // runs (or is queued) before this returns.
    static std::shared_ptr<ZRObserverTrampoline> create(platform::Object& observee, const QString& keyPath,
                                                        platform::ObservingOptions options,
                                                        std::shared_ptr<platform::Executor> queue,
                                                        ZRObservationTask task);

    ZRObserverTrampoline(Passkey, platform::Object& observee, const QString& keyPath,
                         std::shared_ptr<platform::Executor> queue, ZRObservationTask task);
    ~ZRObserverTrampoline() override;

    // "<ZRObserverTrampoline 0x...: observee 0x..., keyPath name>"; the
    // observee prints as 0x0 once the observation is cancelled.
    QString description() const override;

    // Delivery of one change: runs the task now, or puts it on the queue.
    void observeValueForKeyPath(platform::Object& object, const platform::KeyValueChange& change);

    void cancelObservation();
    bool isCancelled() const;

    const QString& keyPath() const { return m_keyPath; }
    // The observed object while it is there and the observation goes on.
    ZRWeakObjectReference observee() const;

private:
    const QString m_keyPath;
    const std::shared_ptr<platform::Executor> m_queue;
    const ZRObservationTask m_task;

    mutable std::mutex m_mutex;
    ZRWeakObjectReference m_observee;     // emptied on cancellation
    platform::ObservationToken m_token;
    bool m_cancelled = false;
};
