#pragma once

// The registration of a block with a NotificationCenter. Dropping the last
// reference, or remove(), ends it (see NotificationCenter for what that
// guarantees about calls under way). Any thread.

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Object.h"

#include <memory>
#include <mutex>

namespace platform {

class NotificationObserverToken final : public Object
{
    struct Passkey
    {
    };

public:
    NotificationObserverToken(Passkey, std::weak_ptr<NotificationCenter> center,
                              std::shared_ptr<NotificationCenter::Registration> registration);
    ~NotificationObserverToken() override;

    // Idempotent.
    void remove();
    bool isRemoved() const;

private:
    friend class NotificationCenter;

    mutable std::mutex m_mutex;
    std::weak_ptr<NotificationCenter> m_center;
    std::shared_ptr<NotificationCenter::Registration> m_registration;   // null once removed
};

} // namespace platform
