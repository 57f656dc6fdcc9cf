#pragma once

// The update framework's logging category ("varnel.zrappkit.update"): feeds
// refused, downloads that fail their checks, checks that find nothing.

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcZRUpdate)
