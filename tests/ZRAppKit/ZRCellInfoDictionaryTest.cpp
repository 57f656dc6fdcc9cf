#include "ZRAppKit/ColumnConfiguration.h"
#include "ZRAppKit/NSTableViewColumnConfigDelegate.h"
#include "ZRAppKit/ZRCellInfoDictionaryAdditions.h"
#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"
#include "ZRAppKit/ZRTableColumnInfoDictionaryAdditions.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/UI/ArrayController.h"
#include "Platform/UI/CellItemDelegate.h"
#include "Platform/UI/ImageCell.h"
#include "Platform/UI/TableHeaderCell.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TableViewColumn.h"
#include "Platform/UI/TextFieldCell.h"

#include "support/TestSupport.h"

#include <QtWidgets/QAbstractItemView>

#include <gtest/gtest.h>

using platform::Cell;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace {

ValueDictionary cellInfo(const char* cls, ValueDictionary properties, ValueDictionary topLevel = {})
{
    if (cls)
        topLevel[QStringLiteral("class")] = Value(QString::fromLatin1(cls));
    topLevel[QStringLiteral("properties")] = Value(std::move(properties));
    return topLevel;
}

// Answers the bound objects of one column and records the bindings asked for.
class BindingTargetDelegate : public NSTableViewColumnConfigDelegate
{
public:
    std::optional<QStringList> tableViewAllowedColumnIdentifiers(platform::TableView&) override
    {
        return QStringList{"name"};
    }
    platform::Object* tableViewBindingObjectForIdentifierValue(platform::TableView&, const QString& identifier,
                                                               const QString& binding) override
    {
        asked.push_back(identifier + QLatin1Char('.') + binding);
        return binding == QLatin1String("hidden") ? nullptr : &controller;
    }

    platform::ArrayController controller;
    QStringList asked;
};

} // namespace

TEST(ZRCellInfoDictionaryTest, CellsReadTheirClassFontSizeAndFormatterWhereTheFormPutsThem)
{
    const platform::TimeZone::ScopedSystemOverride utc(*platform::TimeZone::named(QStringLiteral("UTC")));
    const QFont applicationFont;
    enum class Made { Header, Text, Image };
    struct Case {
        const char* name;
        const platform::Class& defaultClass;
        ValueDictionary info;
        Made made;
        const char* family;  // null: the application's
        double pointSize;    // 0: the application's
        const char* formatted;  // what the formatter makes of 2010-05-01 14:03; null: no formatter
    };
    const ValueDictionary oldStyleFormatter{
        {"class", Value(QStringLiteral("DateFormatter"))},
        {"properties", Value(ValueDictionary{{"formatterBehavior", Value(1000)}, {"format", Value(QStringLiteral("%d.%m.%Y"))}})}};
    const ValueDictionary signsFormatter{
        {"class", Value(QStringLiteral("DateFormatter"))},
        {"properties", Value(ValueDictionary{{"formatterBehavior", Value(1000)}, {"format", Value(QStringLiteral("%%%%"))}})}};
    const Case cases[] = {
        {"a header cell by default", platform::TableHeaderCell::staticClass(), cellInfo(nullptr, {}), Made::Header,
         nullptr, 0, nullptr},
        {"an image class for a header", platform::TableHeaderCell::staticClass(), cellInfo("ImageCell", {}), Made::Image,
         nullptr, 0, nullptr},
        {"a class that is no cell", platform::TextFieldCell::staticClass(), cellInfo("DateFormatter", {}), Made::Text,
         nullptr, 0, nullptr},
        {"image scaling overridden", platform::TextFieldCell::staticClass(),
         cellInfo("ImageCell", {{"imageScaling", Value(3)}}), Made::Image, nullptr, 0, nullptr},
        {"background overridden", platform::TextFieldCell::staticClass(),
         cellInfo("TextFieldCell", {{"drawsBackground", Value(true)}}), Made::Text, nullptr, 0, nullptr},
        {"font name at the top level", platform::TextFieldCell::staticClass(),
         cellInfo(nullptr, {}, {{"fontName", Value(QStringLiteral("DejaVu Sans Mono"))}}), Made::Text,
         "DejaVu Sans Mono", 0, nullptr},
        {"font name inside the properties is no font", platform::TextFieldCell::staticClass(),
         cellInfo(nullptr, {{"fontName", Value(QStringLiteral("DejaVu Sans Mono"))}}), Made::Text, nullptr, 0, nullptr},
        {"a family that is not installed", platform::TextFieldCell::staticClass(),
         cellInfo(nullptr, {}, {{"fontName", Value(QStringLiteral("No Such Family 12"))}}), Made::Text, nullptr, 0,
         nullptr},
        {"control size inside the properties", platform::TextFieldCell::staticClass(),
         cellInfo(nullptr, {{"controlSize", Value(1)}}), Made::Text, nullptr, 11, nullptr},
        {"mini control size with a family", platform::TextFieldCell::staticClass(),
         cellInfo(nullptr, {{"controlSize", Value(2)}}, {{"fontName", Value(QStringLiteral("DejaVu Sans Mono"))}}),
         Made::Text, "DejaVu Sans Mono", 9, nullptr},
        {"regular control size", platform::TableHeaderCell::staticClass(),
         cellInfo(nullptr, {{"controlSize", Value(0)}}), Made::Header, nullptr, 13, nullptr},
        {"control size at the top level is no size", platform::TextFieldCell::staticClass(),
         cellInfo(nullptr, {}, {{"controlSize", Value(1)}}), Made::Text, nullptr, 0, nullptr},
        {"a formatter", platform::TextFieldCell::staticClass(),
         cellInfo(nullptr, {}, {{"formatter", Value(oldStyleFormatter)}}), Made::Text, nullptr, 0, "01.05.2010"},
        {"a format made only of signs", platform::TextFieldCell::staticClass(),
         cellInfo(nullptr, {}, {{"formatter", Value(signsFormatter)}}), Made::Text, nullptr, 0, "%%"},
        {"a property the cell lacks", platform::TextFieldCell::staticClass(),
         cellInfo(nullptr, {{"colour", Value(3)}, {"alignment", Value(1)}}), Made::Text, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        const auto cell = zr_cellFromInfoDictionary(c.defaultClass, Value(c.info));
        ASSERT_TRUE(cell) << c.name;
        switch (c.made) {
        case Made::Header:
            EXPECT_TRUE(dynamic_cast<platform::TableHeaderCell*>(cell.get())) << c.name;
            break;
        case Made::Text:
            EXPECT_TRUE(dynamic_cast<platform::TextFieldCell*>(cell.get())) << c.name;
            EXPECT_FALSE(dynamic_cast<platform::TableHeaderCell*>(cell.get())) << c.name;
            break;
        case Made::Image:
            ASSERT_TRUE(dynamic_cast<platform::ImageCell*>(cell.get())) << c.name;
            break;
        }
        if (auto* image = dynamic_cast<platform::ImageCell*>(cell.get())) {
            EXPECT_TRUE(image->image().isNull()) << c.name;
            EXPECT_EQ(image->imageScaling(), platform::ImageCell::ImageScaleProportionallyDown) << c.name;
        }
        if (auto* text = dynamic_cast<platform::TextFieldCell*>(cell.get())) {
            EXPECT_FALSE(text->drawsBackground()) << c.name;
            EXPECT_TRUE(text->title().isEmpty()) << c.name;
        }
        EXPECT_EQ(cell->font().family(), c.family ? QString::fromLatin1(c.family) : applicationFont.family()) << c.name;
        EXPECT_EQ(cell->font().pointSizeF(), c.pointSize ? c.pointSize : applicationFont.pointSizeF()) << c.name;
        if (c.formatted) {
            ASSERT_TRUE(cell->formatter()) << c.name;
            EXPECT_EQ(cell->formatter()->stringForObjectValue(
                          Value(platform::Date::fromTimeIntervalSince1970(1272722589.0))),
                      QString::fromLatin1(c.formatted))
                << c.name;
        } else {
            EXPECT_FALSE(cell->formatter()) << c.name;
        }
    }
    // The general reader makes cells the same way.
    const auto general = objectFromInfoDictionary<Cell>(Value(cellInfo("ImageCell", {{"imageScaling", Value(1)}})));
    ASSERT_TRUE(dynamic_cast<platform::ImageCell*>(general.get()));
    EXPECT_EQ(static_cast<platform::ImageCell*>(general.get())->imageScaling(), 0);
    EXPECT_FALSE(zr_cellFromInfoDictionary(Cell::staticClass(), Value(QStringLiteral("TextFieldCell"))));
}

TEST(ZRCellInfoDictionaryTest, ColumnsTakeTheirCellsAndMakeTheirBindingsInNameOrder)
{
    platform::TableView table;
    BindingTargetDelegate delegate;
    table.setDelegate(&delegate);
    delegate.controller.setContent({Value(ValueDictionary{{"name", Value(QStringLiteral("Beach"))}, {"size", Value(10)}}),
                                    Value(ValueDictionary{{"name", Value(QStringLiteral("Dune"))}, {"size", Value(20)}})});
    const ValueDictionary binding{{"keyPath", Value(QStringLiteral("arrangedObjects.name"))}};
    const ValueDictionary info{
        {"identifier", Value(QStringLiteral("name"))},
        {"properties", Value(ValueDictionary{{"title", Value(QStringLiteral("Name"))}, {"width", Value(140)}})},
        {"dataCell", Value(cellInfo(nullptr, {{"alignment", Value(1)}}))},
        {"bindings",
         Value(ValueDictionary{
             {"value", Value(binding)},
             {"zrMenuTitle", Value(ValueDictionary{{"keyPath", Value(QStringLiteral("arrangedObjects.@count"))}})},
             // Left out: no key path, no target for "hidden", a transformer that does not exist.
             {"enabled", Value(ValueDictionary{{"options", Value(ValueDictionary{})}})},
             {"hidden", Value(binding)},
             {"maxWidth", Value(ValueDictionary{{"keyPath", Value(QStringLiteral("arrangedObjects.@count"))},
                                                {"options", Value(ValueDictionary{{"valueTransformerName", Value(QStringLiteral("NoSuchTransformer"))}})}})}})},
    };
    const auto column = zr_tableColumnFromInfoDictionary(Value(info), &table);
    ASSERT_TRUE(column);
    // Asked in ascending order of the names; the one without key path not at all.
    EXPECT_EQ(delegate.asked, (QStringList{"name.hidden", "name.maxWidth", "name.value", "name.zrMenuTitle"}));
    EXPECT_EQ(column->bindingCount(), 2u) << "value and zrMenuTitle";
    EXPECT_EQ(column->zrMenuTitle(), QStringLiteral("2"));
    EXPECT_EQ(column->rowValues(), Value(ValueArray{Value(QStringLiteral("Beach")), Value(QStringLiteral("Dune"))}));
    EXPECT_FALSE(column->isHidden());

    // The header cell by default, truncating at the tail, titled as the column.
    const auto* header = dynamic_cast<platform::TableHeaderCell*>(column->headerCell().get());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->lineBreakMode(), Cell::LineBreakByTruncatingTail);
    EXPECT_EQ(header->title(), QStringLiteral("Name"));
    const auto* data = dynamic_cast<platform::CellItemDelegate*>(column->dataCell());
    ASSERT_TRUE(data && dynamic_cast<platform::TextFieldCell*>(data->cell().get()));
    EXPECT_EQ(data->cell()->alignment(), Cell::RightTextAlignment);

    // The bound values show in the table and follow the content.
    table.addTableColumn(column);
    const QAbstractItemModel* model = table.view()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Dune"));
    delegate.controller.setContent({Value(ValueDictionary{{"name", Value(QStringLiteral("Cliff"))}})});
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Cliff"));
    EXPECT_EQ(column->zrMenuTitle(), QStringLiteral("1"));
    EXPECT_EQ(table.view()->itemDelegateForColumn(0), column->dataCell());

    // Without a table nothing is bound.
    const auto unbound = zr_tableColumnFromInfoDictionary(Value(info));
    EXPECT_EQ(unbound->bindingCount(), 0u);
    EXPECT_FALSE(unbound->rowValues().hasValue());
}
