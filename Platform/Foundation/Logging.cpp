#include "Platform/Foundation/Logging.h"

namespace platform {

Q_LOGGING_CATEGORY(lcFoundation, "varnel.platform.foundation")
Q_LOGGING_CATEGORY(lcPropertyList, "varnel.platform.plist")
Q_LOGGING_CATEGORY(lcDefaults, "varnel.platform.defaults")
Q_LOGGING_CATEGORY(lcSqlite, "varnel.platform.sqlite")

} // namespace platform
