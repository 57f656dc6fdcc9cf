#pragma once

// The support request's logging category ("varnel.support"): messages the
// submission writes to the application log.

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSupportRequest)
