#pragma once

// The logging categories of the commit
// (QT_LOGGING_RULES="varnel.commit.*.debug=true").

#include <QtCore/QLoggingCategory>

// Importing photos into the photo application.
Q_DECLARE_LOGGING_CATEGORY(lcVLImportOperation)
// The environment the photo application is launched in.
Q_DECLARE_LOGGING_CATEGORY(lcVLIPhotoLaunchEnvironment)
