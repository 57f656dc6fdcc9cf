#pragma once

// The driver of a scheduled (background) check: offers a newer release like
// every presenting driver, and stays silent when there is none or the feed
// failed. Main thread.

#include "ZRAppKit/Update/ZRUIBasedUpdateDriver.h"

class ZRScheduledUpdateDriver : public ZRUIBasedUpdateDriver
{
public:
    using ZRUIBasedUpdateDriver::ZRUIBasedUpdateDriver;
};
