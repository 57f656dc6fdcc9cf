#pragma once

// What the files of VLMergeListItem share: its texts, looked up under keys
// that begin "VLMergeListItem.", its log category and its rule's default.

#include "ZRFoundation/ZRLocalizedString.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include <memory>
#include <utility>

class VLDuplicateRule;

Q_DECLARE_LOGGING_CATEGORY(lcVLMergeListItem)

namespace vlmergelistitem {

// The text under "VLMergeListItem.<key>", formatted with the arguments.
template <class... Arguments>
QString text(const char* key, const QString& defaultValue, Arguments&&... arguments)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLMergeListItem.") + QLatin1String(key), defaultValue,
                                             std::forward<Arguments>(arguments)...);
}

// The rule stored under "mergeDuplicateRule"; when that is missing or makes
// no rule, the default in Defaults.plist; when that fails too, a rule that
// keeps one photo of each group. Each fallback is logged. Never null.
std::shared_ptr<VLDuplicateRule> duplicateRuleFromUserDefaults();

} // namespace vlmergelistitem
