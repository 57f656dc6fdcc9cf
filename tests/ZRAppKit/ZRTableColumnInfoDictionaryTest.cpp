#include "ZRAppKit/ZRTableColumnInfoDictionaryAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/TableViewColumn.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::TableViewColumn;
using platform::Value;
using platform::ValueDictionary;

namespace {

// A main bundle whose "Columns" table titles the size column.
class ColumnTitleBundle
{
public:
    ColumnTitleBundle()
    {
        testsupport::writeFile(m_folder.filePath(QStringLiteral("Columns.strings")),
                               QByteArrayLiteral("\"fileSize\" = \"Size\";\n"));
        platform::Bundle::setMainBundlePath(m_folder.path());
    }
    ~ColumnTitleBundle() { platform::Bundle::setMainBundlePath(QString()); }

private:
    testsupport::TemporaryFolder m_folder;
};

ValueDictionary columnInfo(const char* identifier, ValueDictionary properties, ValueDictionary topLevel = {})
{
    if (identifier)
        topLevel[QStringLiteral("identifier")] = Value(QString::fromLatin1(identifier));
    topLevel[QStringLiteral("properties")] = Value(std::move(properties));
    return topLevel;
}

} // namespace

TEST(ZRTableColumnInfoDictionaryTest, ColumnsReadWhatTheyCanAndWriteIdentifierWidthAndHiddenOnly)
{
    const ColumnTitleBundle bundle;
    struct Case {
        const char* name;
        ValueDictionary info;
        const char* identifier;
        const char* title;
        double width;
        bool hidden;
    };
    const Case cases[] = {
        {"plain", columnInfo("date", {{"width", Value(120.0)}, {"title", Value(QStringLiteral("Date"))}}), "date",
         "Date", 120, false},
        {"title through the strings table",
         columnInfo("fileSize", {{"title", Value(QStringLiteral("fileSize"))}, {"hidden", Value(true)}}), "fileSize",
         "Size", TableViewColumn::DefaultWidth, true},
        {"width given as text is skipped",
         columnInfo("name", {{"width", Value(QStringLiteral("wide"))}, {"hidden", Value(true)}}), "name", "",
         TableViewColumn::DefaultWidth, true},
        {"hidden given as text is skipped",
         columnInfo("name", {{"hidden", Value(QStringLiteral("YES"))}, {"width", Value(40)}}), "name", "", 40, false},
        {"unknown property skipped", columnInfo("rating", {{"colour", Value(3)}, {"maxWidth", Value(60)}}), "rating",
         "", 60, false},
        {"no identifier", columnInfo(nullptr, {{"width", Value(50)}}), "", "", 50, false},
    };
    for (const Case& c : cases) {
        const auto column = zr_tableColumnFromInfoDictionary(Value(c.info));
        ASSERT_TRUE(column) << c.name;
        EXPECT_EQ(column->identifier(), QString::fromLatin1(c.identifier)) << c.name;
        EXPECT_EQ(column->title(), QString::fromLatin1(c.title)) << c.name;
        EXPECT_EQ(column->width(), c.width) << c.name;
        EXPECT_EQ(column->isHidden(), c.hidden) << c.name;

        // Written and read back: identifier, width and hidden state, no title.
        const ValueDictionary written = infoDictionary(*column);
        if (column->identifier().isEmpty()) {
            EXPECT_TRUE(written.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(written.size(), 2u) << c.name;
        EXPECT_EQ(Value(written).value(QStringLiteral("properties")).dictionary().size(), 2u) << c.name;
        const auto again = zr_tableColumnFromInfoDictionary(Value(written));
        EXPECT_EQ(again->identifier(), column->identifier()) << c.name;
        EXPECT_EQ(again->width(), column->width()) << c.name;
        EXPECT_EQ(again->isHidden(), column->isHidden()) << c.name;
        EXPECT_TRUE(again->title().isEmpty()) << c.name;
    }
    EXPECT_FALSE(zr_tableColumnFromInfoDictionary(Value(QStringLiteral("date"))));
}

TEST(ZRTableColumnInfoDictionaryTest, TheSortDescriptorBecomesThePrototype)
{
    const auto column = zr_tableColumnFromInfoDictionary(Value(columnInfo(
        "date", {}, {{"sortDescriptor", Value(ValueDictionary{{"key", Value(QStringLiteral("date"))},
                                                              {"ascending", Value(true)},
                                                              {"selector", Value(QStringLiteral("frobnicate:"))}})}})));
    ASSERT_TRUE(column && column->sortDescriptorPrototype());
    EXPECT_EQ(column->sortDescriptorPrototype()->key(), QStringLiteral("date"));
    EXPECT_TRUE(column->sortDescriptorPrototype()->ascending());
    // A selector no comparison has: the default comparison.
    EXPECT_EQ(column->sortDescriptorPrototype()->selector(), QStringLiteral("compare:"));
    EXPECT_FALSE(zr_tableColumnFromInfoDictionary(Value(columnInfo("name", {})))->sortDescriptorPrototype());
}
