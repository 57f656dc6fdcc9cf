#pragma once

// The update framework's strings table ("ZRUpdater.strings" in the main
// bundle): its texts are looked up with ZRLocalizedStringFromTable, the
// English text being the key.

#include <QtCore/QString>

inline const QString ZRUpdateStringsTable = QStringLiteral("ZRUpdater");

namespace platform {
class Bundle;
}

// The host's "CFBundleName", else its executable's name, else the application's.
QString ZRUpdateHostName(const platform::Bundle& host);
