#pragma once

// The logging category of the Apple-event layer (QT_LOGGING_RULES="varnel.eventglue.debug=true").

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEventGlue)
