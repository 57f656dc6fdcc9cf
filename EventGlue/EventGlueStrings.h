#pragma once

// Texts of the Apple-event layer come from the strings table "EventGlue", with
// the English text as the key.

#include "ZRFoundation/ZRLocalizedString.h"

template <class... Arguments>
QString EventGlueLocalizedString(const QString& key, const QString& comment, Arguments&&... arguments)
{
    return ZRLocalizedStringFromTable(key, QStringLiteral("EventGlue"), comment, std::forward<Arguments>(arguments)...);
}
