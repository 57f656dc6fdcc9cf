#include "ZRAppKit/Update/ZRUpdaterDelegate.h"

ZRUpdaterDelegate::~ZRUpdaterDelegate() = default;

std::optional<platform::ValueArray> ZRUpdaterDelegate::feedParametersForUpdater(ZRAppcastUpdater&, bool)
{
    return std::nullopt;
}

std::optional<bool> ZRUpdaterDelegate::hostSupportsItem(const ZRAppcastItem&)
{
    return std::nullopt;
}

std::optional<std::shared_ptr<const ZRAppcastItem>> ZRUpdaterDelegate::bestValidUpdateInAppcast(const ZRAppcast&,
                                                                                                ZRAppcastUpdater&)
{
    return std::nullopt;
}
