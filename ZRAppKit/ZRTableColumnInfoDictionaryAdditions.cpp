#include "ZRAppKit/ZRTableColumnInfoDictionaryAdditions.h"

#include "ZRAppKit/ZRSortDescriptorInfoDictionaryAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/TableViewColumn.h"

#include <exception>

namespace zrtablecolumninfo {

const QString IdentifierKey = QStringLiteral("identifier");
const QString PropertiesKey = QStringLiteral("properties");
const QString TitleKey = QStringLiteral("title");

} // namespace zrtablecolumninfo

void zr_setTableColumnTitle(platform::TableViewColumn& column, const QString& title)
{
    const auto bundle = platform::Bundle::main();
    column.setTitle(bundle ? bundle->localizedStringForKey(title, title, QString::fromLatin1(ZRColumnsStringsTable))
                           : title);
}

std::shared_ptr<platform::TableViewColumn> zr_tableColumnFromInfoDictionary(const platform::Value& info)
{
    using namespace zrtablecolumninfo;
    if (!info.isDictionary())
        return nullptr;
    const platform::Value identifier = info.value(IdentifierKey);
    auto column = std::make_shared<platform::TableViewColumn>(identifier.isString() ? identifier.string() : QString());

    const platform::Value properties = info.value(PropertiesKey);
    if (properties.isDictionary()) {
        for (const auto& [key, value] : properties.dictionary()) {
            if (key == TitleKey) {
                if (value.isString())
                    zr_setTableColumnTitle(*column, value.string());
                continue;
            }
            try {
                column->setValue(value, key);
            } catch (const std::exception&) {
                // Stored text where a number belongs, or a key the column lacks.
            }
        }
    }
    if (const auto prototype = sortDescriptorFromInfoDictionary(info.value(QStringLiteral("sortDescriptor"))))
        column->setSortDescriptorPrototype(*prototype);
    return column;
}

platform::ValueDictionary infoDictionary(const platform::TableViewColumn& column)
{
    using namespace zrtablecolumninfo;
    if (column.identifier().isEmpty())
        return {};
    return {{IdentifierKey, platform::Value(column.identifier())},
            {PropertiesKey, platform::Value(platform::ValueDictionary{
                                {QStringLiteral("width"), platform::Value(column.width())},
                                {QStringLiteral("hidden"), platform::Value(column.isHidden())}})}};
}
