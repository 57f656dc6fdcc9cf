#pragma once

// One logging category per platform area, so a debug log can be read by area
// (QT_LOGGING_RULES="varnel.platform.*.debug=true").

#include <QtCore/QLoggingCategory>

namespace platform {

Q_DECLARE_LOGGING_CATEGORY(lcFoundation)
Q_DECLARE_LOGGING_CATEGORY(lcPropertyList)
Q_DECLARE_LOGGING_CATEGORY(lcDefaults)
Q_DECLARE_LOGGING_CATEGORY(lcSqlite)

} // namespace platform
