#include "ZRFoundation/ZRNotificationCenterAdditions.h"

#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/NotificationObserverToken.h"
#include "Platform/Foundation/Object.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ZRNotificationCenterAdditionsTest, ObserverLastsAsLongAsItsOwner)
{
    auto center = platform::NotificationCenter::create();
    int heard = 0;
    auto owner = std::make_shared<platform::Object>();
    {
        platform::Object stackOwner;
        // The caller keeps no token.
        addLifetimeObserver(*center, *owner, "Changed", nullptr, nullptr, [&](const platform::Notification&) { ++heard; });
        addLifetimeObserver(*center, stackOwner, "Changed", nullptr, nullptr,
                            [&](const platform::Notification&) { heard += 10; });
        center->postNotification("Changed", nullptr);
        EXPECT_EQ(heard, 11);
    }
    center->postNotification("Changed", nullptr);
    EXPECT_EQ(heard, 12);

    owner.reset();
    center->postNotification("Changed", nullptr);
    EXPECT_EQ(heard, 12);
}

TEST(ZRNotificationCenterAdditionsTest, TokenEndsTheRegistrationEarlier)
{
    auto center = platform::NotificationCenter::create();
    platform::Object owner;
    int heard = 0;
    auto token = addLifetimeObserver(*center, owner, "Changed", nullptr, nullptr,
                                     [&](const platform::Notification&) { ++heard; });
    token->remove();
    center->postNotification("Changed", nullptr);
    EXPECT_EQ(heard, 0);
}
