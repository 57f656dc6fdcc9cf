#include "ZRAppKit/Update/ZRScheduledUpdateDriver.h"
