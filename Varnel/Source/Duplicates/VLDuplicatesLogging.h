#pragma once

// The logging category of duplicate finding
// (QT_LOGGING_RULES="varnel.duplicates.*.debug=true").

#include <QtCore/QLoggingCategory>

// Duplicate rules, their lists and their actions, read from the defaults and
// the resources.
Q_DECLARE_LOGGING_CATEGORY(lcVLDuplicateRules)
