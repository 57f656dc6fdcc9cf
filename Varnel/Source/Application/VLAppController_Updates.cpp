// The update framework's questions to the application (see the class comment
// in VLAppController.h): which releases run here, which one to offer, and
// what to send with the feed request.

#include "Varnel/Source/Application/VLAppController.h"

#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "ZRAppKit/Update/ZRAppcast.h"
#include "ZRAppKit/Update/ZRAppcastItem.h"
#include "ZRAppKit/Update/ZRAppcastUpdater.h"
#include "ZRFoundation/ZRBundleAdditions.h"
#include "ZRFoundation/ZRFunctions.h"
#include "ZRFoundation/ZRStringAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

namespace vlappcontroller_updates {

using platform::Value;
using platform::ValueDictionary;

Value parameter(const QString& key, const QString& visibleKey, const QString& value)
{
    return Value(ValueDictionary{{QStringLiteral("key"), Value(key)},
                                 {QStringLiteral("visibleKey"), Value(visibleKey)},
                                 {QStringLiteral("value"), Value(value)},
                                 {QStringLiteral("visibleValue"), Value(value)}});
}

} // namespace vlappcontroller_updates

std::optional<bool> VLAppController::hostSupportsItem(const ZRAppcastItem& item)
{
    const QString minimum = item.minimumSystemVersion().trimmed();
    if (minimum.isEmpty())
        return true;
    return ZRSystemVersionNumber()->compare(minimum) != platform::ComparisonResult::OrderedAscending;
}

std::optional<std::shared_ptr<const ZRAppcastItem>> VLAppController::bestValidUpdateInAppcast(const ZRAppcast& appcast,
                                                                                              ZRAppcastUpdater& updater)
{
    std::shared_ptr<const ZRAppcastItem> chosen;
    for (const auto& item : appcast.items()) {
        if (item && hostSupportsItem(*item).value_or(false)) {
            chosen = item;
            break;
        }
    }
    if (!chosen)
        return std::shared_ptr<const ZRAppcastItem>();
    const auto bundle = updater.hostBundle();
    const auto own = bundle ? zr_displayVersionNumber(*bundle) : nullptr;
    if (own && own->compare(chosen->displayVersionString()) != platform::ComparisonResult::OrderedAscending)
        return std::shared_ptr<const ZRAppcastItem>();
    return chosen;
}

std::optional<platform::ValueArray> VLAppController::feedParametersForUpdater(ZRAppcastUpdater&, bool)
{
    using vlappcontroller_updates::parameter;
    const auto iPhoto = VLIPhotoVersion();
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    QString identifier = defaults->stringForKey(anonymousIdentifierKey());
    if (identifier.isEmpty()) {
        identifier = UUIDString();
        defaults->setString(identifier, anonymousIdentifierKey());
    }
    return platform::ValueArray{
        parameter(QStringLiteral("iPhotoVersion"), QStringLiteral("iPhoto Version"),
                  iPhoto ? iPhoto->versionString() : QString()),
        parameter(QStringLiteral("uuid"), QStringLiteral("Anonymous ID"), identifier),
    };
}
