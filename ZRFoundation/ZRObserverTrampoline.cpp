#include "ZRFoundation/ZRObserverTrampoline.h"

#include "Platform/Foundation/Executor.h"
#include "Platform/Foundation/Format.h"

#include <utility>

std::shared_ptr<ZRObserverTrampoline> ZRObserverTrampoline::create(platform::Object& observee, const QString& keyPath,
                                                                   platform::ObservingOptions options,
                                                                   std::shared_ptr<platform::Executor> queue,
                                                                   ZRObservationTask task)
{
    auto trampoline = std::make_shared<ZRObserverTrampoline>(Passkey(), observee, keyPath, std::move(queue),
                                                             std::move(task));
    // The callback holds the trampoline weakly: the trampoline owns the token.
    std::weak_ptr<ZRObserverTrampoline> weak = trampoline;
    platform::ObservationToken token =
        platform::observe(observee, keyPath, options, [weak](platform::Object& object, const platform::KeyValueChange& change) {
            if (auto self = weak.lock())
                self->observeValueForKeyPath(object, change);
        });
    std::lock_guard lock(trampoline->m_mutex);
    // An initial task may have cancelled the observation already.
    if (!trampoline->m_cancelled)
        trampoline->m_token = std::move(token);
    return trampoline;
}

ZRObserverTrampoline::ZRObserverTrampoline(Passkey, platform::Object& observee, const QString& keyPath,
                                           std::shared_ptr<platform::Executor> queue, ZRObservationTask task)
    : m_keyPath(keyPath)
    , m_queue(std::move(queue))
    , m_task(std::move(task))
    , m_observee(observee)
{
}

ZRObserverTrampoline::~ZRObserverTrampoline()
{
    cancelObservation();
}

QString ZRObserverTrampoline::description() const
{
    const void* observee = nullptr;
    {
        std::lock_guard lock(m_mutex);
        observee = m_observee.address();
    }
    return platform::format(QStringLiteral("<ZRObserverTrampoline %p: observee %p, keyPath %@>"),
                            static_cast<const void*>(this), observee, m_keyPath);
}

void ZRObserverTrampoline::observeValueForKeyPath(platform::Object& object, const platform::KeyValueChange& change)
{
    if (!m_queue) {
        m_task(object, change);
        return;
    }
    // The queued task keeps the trampoline, the change and (when shared) the
    // object alive until it has run.
    ZRWeakObjectReference weakObject(object);
    ZRWeakObjectReference::Strong held = weakObject.lock();
    m_queue->execute([self = std::static_pointer_cast<ZRObserverTrampoline>(shared_from_this()), weakObject,
                      owner = std::move(held.owner), change]() {
        const ZRWeakObjectReference::Strong object = owner ? ZRWeakObjectReference::Strong{owner.get(), owner}
                                                           : weakObject.lock();
        // Dropped once the observation has ended, as notification deliveries
        // are: whoever removed it may be going away.
        if (object && !self->isCancelled())
            self->m_task(*object.object, change);
    });
}

void ZRObserverTrampoline::cancelObservation()
{
    platform::ObservationToken token;  // ended outside the lock
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return;
    m_cancelled = true;
    token = std::move(m_token);
    m_observee.reset();
}

bool ZRObserverTrampoline::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

ZRWeakObjectReference ZRObserverTrampoline::observee() const
{
    std::lock_guard lock(m_mutex);
    return m_observee;
}
