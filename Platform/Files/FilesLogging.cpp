#include "Platform/Files/FilesLogging.h"

namespace platform {

Q_LOGGING_CATEGORY(lcFiles, "varnel.platform.files")

} // namespace platform
