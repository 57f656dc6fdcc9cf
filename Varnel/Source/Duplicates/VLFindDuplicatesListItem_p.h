#pragma once

// What the find-duplicates item's files share: its texts.

#include "ZRFoundation/ZRLocalizedString.h"

#include <QtCore/QString>

#include <utility>

namespace vlfindduplicateslistitem {

// The text under "VLFindDuplicatesListItem.<key>", formatted with the arguments.
template <class... Arguments>
QString text(const QString& key, const QString& defaultValue, Arguments&&... arguments)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindDuplicatesListItem.") + key, defaultValue,
                                             std::forward<Arguments>(arguments)...);
}

} // namespace vlfindduplicateslistitem
