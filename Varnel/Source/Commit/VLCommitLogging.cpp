#include "Varnel/Source/Commit/VLCommitLogging.h"

Q_LOGGING_CATEGORY(lcVLImportOperation, "varnel.commit.import")
Q_LOGGING_CATEGORY(lcVLIPhotoLaunchEnvironment, "varnel.commit.launch")
