#include "Platform/Foundation/NotificationObserverToken.h"

namespace platform {

NotificationObserverToken::NotificationObserverToken(Passkey, std::weak_ptr<NotificationCenter> center,
                                                     std::shared_ptr<NotificationCenter::Registration> registration)
    : m_center(std::move(center))
    , m_registration(std::move(registration))
{
}

NotificationObserverToken::~NotificationObserverToken()
{
    remove();
}

void NotificationObserverToken::remove()
{
    std::shared_ptr<NotificationCenter::Registration> registration;
    std::weak_ptr<NotificationCenter> center;
    {
        std::lock_guard lock(m_mutex);
        registration.swap(m_registration);
        center.swap(m_center);
    }
    if (registration)
        NotificationCenter::removeRegistration(center.lock(), registration);
}

bool NotificationObserverToken::isRemoved() const
{
    std::lock_guard lock(m_mutex);
    return !m_registration;
}

} // namespace platform
