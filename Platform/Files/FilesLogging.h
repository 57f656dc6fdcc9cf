#pragma once

// The logging category of the file operations (QT_LOGGING_RULES="varnel.platform.files.debug=true").

#include <QtCore/QLoggingCategory>

namespace platform {

Q_DECLARE_LOGGING_CATEGORY(lcFiles)

} // namespace platform
