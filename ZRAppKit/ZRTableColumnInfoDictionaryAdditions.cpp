#include "ZRAppKit/ZRTableColumnInfoDictionaryAdditions.h"

#include "ZRAppKit/ColumnConfiguration.h"
#include "ZRAppKit/ZRCellInfoDictionaryAdditions.h"
#include "ZRFoundation/ZRSortDescriptorInfoDictionaryAdditions.h"

#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Binding.h"
#include "Platform/UI/CellItemDelegate.h"
#include "Platform/UI/TableHeaderCell.h"
#include "Platform/UI/TableViewColumn.h"

#include <algorithm>
#include <exception>

namespace zrtablecolumninfo {

const QString IdentifierKey = QStringLiteral("identifier");
const QString PropertiesKey = QStringLiteral("properties");
const QString TitleKey = QStringLiteral("title");

platform::BindingOptions bindingOptionsFromDictionary(const platform::Value& options)
{
    platform::BindingOptions made;
    if (!options.isDictionary())
        return made;
    const platform::Value transformer = options.value(QStringLiteral("valueTransformerName"));
    if (transformer.isString())
        made.valueTransformerName = transformer.string();
    made.nullPlaceholder = options.value(QStringLiteral("nullPlaceholder"));
    made.continuouslyUpdatesValue = options.value(QStringLiteral("continuouslyUpdatesValue")).toBool();
    return made;
}

void makeColumnBindings(platform::TableViewColumn& column, const platform::Value& bindings, platform::TableView* table)
{
    if (!bindings.isDictionary() || !table)
        return;
    QStringList names;
    for (const auto& entry : bindings.dictionary())
        names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        const platform::Value binding = bindings.value(name);
        const platform::Value keyPath = binding.value(QStringLiteral("keyPath"));
        if (!keyPath.isString())
            continue;
        platform::Object* target = bindingObjectForIdentifier(*table, column.identifier(), name);
        if (!target)
            continue;
        const platform::BindingOptions options = bindingOptionsFromDictionary(binding.value(QStringLiteral("options")));
        // A transformer made from its name is built and registered before the binding looks it up.
        if (!options.valueTransformerName.isEmpty() && !zr_valueTransformerWithDynamicName(options.valueTransformerName))
            continue;
        try {
            column.keepBinding(platform::Binding::bind(column, name, *target, keyPath.string(), options));
        } catch (const std::exception&) {
            // A binding the column cannot take leaves the others in place.
        }
    }
}

} // namespace zrtablecolumninfo

void zr_setTableColumnTitle(platform::TableViewColumn& column, const QString& title)
{
    const auto bundle = platform::Bundle::main();
    const QString localized =
        bundle ? bundle->localizedStringForKey(title, title, QString::fromLatin1(ZRColumnsStringsTable)) : title;
    column.setTitle(localized);
    if (auto* header = dynamic_cast<platform::Cell*>(column.headerCell().get()))
        header->setTitle(localized);
}

void zr_applyTableColumnProperties(platform::TableViewColumn& column, const platform::Value& properties)
{
    using namespace zrtablecolumninfo;
    if (!properties.isDictionary())
        return;
    for (const auto& [key, value] : properties.dictionary()) {
        if (key == TitleKey) {
            if (value.isString())
                zr_setTableColumnTitle(column, value.string());
            continue;
        }
        try {
            column.setValue(value, key);
        } catch (const std::exception&) {
            // Stored text where a number belongs, or a key the column lacks.
        }
    }
}

std::shared_ptr<platform::TableViewColumn> zr_tableColumnFromInfoDictionary(const platform::Value& info)
{
    return zr_tableColumnFromInfoDictionary(info, nullptr);
}

std::shared_ptr<platform::TableViewColumn> zr_tableColumnFromInfoDictionary(const platform::Value& info,
                                                                            platform::TableView* table)
{
    using namespace zrtablecolumninfo;
    if (!info.isDictionary())
        return nullptr;
    const platform::Value identifier = info.value(IdentifierKey);
    auto column = std::make_shared<platform::TableViewColumn>(identifier.isString() ? identifier.string() : QString());

    std::shared_ptr<platform::Cell> header =
        zr_cellFromInfoDictionary(platform::TableHeaderCell::staticClass(), info.value(QStringLiteral("headerCell")));
    if (!header)
        header = std::make_shared<platform::TableHeaderCell>();
    header->setLineBreakMode(platform::Cell::LineBreakByTruncatingTail);
    column->setHeaderCell(header);

    zr_applyTableColumnProperties(*column, info.value(PropertiesKey));
    if (auto data = zr_cellFromInfoDictionary(platform::TextFieldCell::staticClass(), info.value(QStringLiteral("dataCell"))))
        column->setDataCell(std::make_unique<platform::CellItemDelegate>(std::move(data)));
    makeColumnBindings(*column, info.value(QStringLiteral("bindings")), table);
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
