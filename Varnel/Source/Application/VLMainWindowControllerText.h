#pragma once

// The main window's texts: the strings table's "VLMainWindowController.<key>",
// or the English default, formatted with the arguments.

#include "ZRFoundation/ZRLocalizedString.h"

#include <QtCore/QLatin1String>
#include <QtCore/QString>

#include <utility>

namespace vlmainwindowcontroller {

template <class... A>
QString text(const char* key, const QString& defaultValue, A&&... arguments)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLMainWindowController.") + QLatin1String(key), defaultValue,
                                             std::forward<A>(arguments)...);
}

} // namespace vlmainwindowcontroller
