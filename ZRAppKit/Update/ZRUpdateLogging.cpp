#include "ZRAppKit/Update/ZRUpdateLogging.h"

Q_LOGGING_CATEGORY(lcZRUpdate, "varnel.zrappkit.update")
