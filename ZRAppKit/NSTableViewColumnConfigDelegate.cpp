#include "ZRAppKit/NSTableViewColumnConfigDelegate.h"

std::optional<platform::ValueDictionary> NSTableViewColumnConfigDelegate::tableViewColumnInfoForIdentifier(
    platform::TableView&, const QString&)
{
    return std::nullopt;
}

bool NSTableViewColumnConfigDelegate::tableViewShouldEnableChoiceForColumnIdentifier(platform::TableView&,
                                                                                      const QString&)
{
    return true;
}

std::optional<QString> NSTableViewColumnConfigDelegate::tableViewColumnConfigurationName(platform::TableView&)
{
    return std::nullopt;
}

std::optional<QStringList> NSTableViewColumnConfigDelegate::tableViewDefaultColumnIdentifiers(platform::TableView&)
{
    return std::nullopt;
}

platform::Object* NSTableViewColumnConfigDelegate::tableViewBindingObjectForIdentifierValue(platform::TableView&,
                                                                                          const QString&,
                                                                                          const QString&)
{
    return nullptr;
}
