#pragma once

// The locale that formatters use when none is given: the one the process
// environment names for the kind of text (LC_ALL, then LC_TIME or LC_NUMERIC,
// then LANG), as an identifier such as "de_DE" (codeset and modifier
// dropped). The C and POSIX locales, and an environment that names none, give
// "en_US_POSIX", the fixed English locale for machine-readable text, so that
// programs run under LC_ALL=C.UTF-8 (tests, services) format alike everywhere.

#include <QtCore/QString>

namespace platform {

enum class LocaleCategory { Time, Numeric };

QString currentLocaleIdentifier(LocaleCategory category);

} // namespace platform
