#pragma once

// The driver of a check the user asked for: besides offering a newer
// release, it tells the user when there is none ("You're up to date") or
// when the feed could not be read ("Update check failed"). Main thread.

#include "ZRAppKit/Update/ZRUIBasedUpdateDriver.h"

class ZRUserInitiatedUpdateDriver : public ZRUIBasedUpdateDriver
{
public:
    using ZRUIBasedUpdateDriver::ZRUIBasedUpdateDriver;

protected:
    void didNotFindUpdate() override;
    void appcastDidFailToLoad(const platform::ErrorPtr& error) override;
};
