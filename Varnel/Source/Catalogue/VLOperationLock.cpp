#include "Varnel/Source/Catalogue/VLOperationLock.h"

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"

namespace vloperationlock {

const QString CurrentOperationKey = QStringLiteral("currentOperation");

} // namespace vloperationlock

const platform::Class& VLOperationLock::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLOperationLock>(QStringLiteral("VLOperationLock"))
            .toOne<&VLOperationLock::currentOperation>(vloperationlock::CurrentOperationKey)
            .manualNotification(vloperationlock::CurrentOperationKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLOperationLock);

std::shared_ptr<VLOperationLock> VLOperationLock::defaultLock()
{
    // A function-local static is made exactly once, even when threads race.
    static const std::shared_ptr<VLOperationLock> lock = std::make_shared<VLOperationLock>();
    return lock;
}

VLOperationLock::VLOperationLock() = default;

VLOperationLock::~VLOperationLock() = default;

platform::ErrorPtr VLOperationLock::acquireLockForOperation(const std::shared_ptr<VLOperation>& operation)
{
    PLATFORM_ASSERT(operation != nullptr);
    {
        std::lock_guard lock(m_mutex);
        if (m_holder) {
            // A task inside the holder's chain runs under the holder's lock.
            for (std::shared_ptr<ZROperation> link = m_holder; link; link = link->subOperation()) {
                if (link == operation)
                    return nullptr;
            }
            auto builder = ZRErrorBuilder::errorBuilder();
            builder->setDomain(VLErrorDomain);
            builder->setCode(VLOperationInProgressError);
            builder->setLocalizedDescription(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLOperationLock.acquireLockError.description"), QStringLiteral("Operation in Progress")));
            builder->setLocalizedRecoverySuggestion(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLOperationLock.acquireLockError.recoverySuggestion"),
                QStringLiteral("Varnel cannot begin %@ until it has finished %@. Please wait until it has finished, "
                               "then try again."),
                operation->localizedLongActionDescription(), m_holder->localizedLongActionDescription()));
            return builder->generateError();
        }
        m_holder = operation;
    }
    publishHolderAndWait();
    return nullptr;
}

void VLOperationLock::releaseLockForOperation(const std::shared_ptr<VLOperation>& operation)
{
    {
        std::lock_guard lock(m_mutex);
        if (!operation || m_holder != operation)
            return;
        m_holder = nullptr;
    }
    publishHolderAndWait();
}

std::shared_ptr<VLOperation> VLOperationLock::currentOperation() const
{
    std::lock_guard lock(m_publishedMutex);
    return m_currentOperation;
}

void VLOperationLock::publishHolder()
{
    std::shared_ptr<VLOperation> holder;
    {
        std::lock_guard lock(m_mutex);
        holder = m_holder;
    }
    {
        std::lock_guard lock(m_publishedMutex);
        if (m_currentOperation == holder)
            return;
    }
    willChangeValueForKey(vloperationlock::CurrentOperationKey);
    std::shared_ptr<VLOperation> previous;  // released after the notices
    {
        std::lock_guard lock(m_publishedMutex);
        previous = std::exchange(m_currentOperation, std::move(holder));
    }
    didChangeValueForKey(vloperationlock::CurrentOperationKey);
}

void VLOperationLock::publishHolderAndWait()
{
    if (platform::MainQueue::isMainThread()) {
        publishHolder();
        return;
    }
    // The lock lives as long as the application; the block keeps it anyway.
    auto self = std::static_pointer_cast<VLOperationLock>(shared_from_this());
    platform::MainQueue::sync([self] { self->publishHolder(); });
}
