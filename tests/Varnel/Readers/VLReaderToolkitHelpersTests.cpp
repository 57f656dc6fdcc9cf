// The toolkit's pieces that need no read: sibling order, breaking loops of
// parents, the photo lists of AlbumData property lists and the checked
// conversion of provider values.

#include "Varnel/Source/Readers/VLReaderToolkit.h"

#include "Platform/Foundation/Date.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Varnel/Source/Model/VLIDList.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace vlreadertoolkithelperstests {

std::vector<std::int64_t> idsOf(const std::shared_ptr<VLIDList>& list)
{
    return list ? list->ids() : std::vector<std::int64_t>{};
}

} // namespace vlreadertoolkithelperstests

using namespace vlreadertoolkithelperstests;

TEST(VLReaderToolkitHelpers, siblingOrderIsStableAndPutsUnindexedChildrenLast)
{
    struct Row {
        const char* why;
        std::vector<std::optional<std::int64_t>> indexes;
        std::vector<std::size_t> order;
    };
    const Row rows[] = {
        {"indexes 2, 0, 1 sort whatever the call order", {2, 0, 1}, {1, 2, 0}},
        {"equal indexes keep their order", {1, 0, 1, 0}, {1, 3, 0, 2}},
        {"children without an index follow, in order", {std::nullopt, 5, std::nullopt, 3}, {3, 1, 0, 2}},
        {"negative and large indexes compare as numbers", {INT64_MAX, -1, 0}, {1, 2, 0}},
        {"no children", {}, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(VLReaderToolkit::siblingOrder(row.indexes), row.order) << row.why;
}

TEST(VLReaderToolkitHelpers, loopsOfParentsAreBrokenAtTheirLowestID)
{
    struct Row {
        const char* why;
        QHash<std::int64_t, std::int64_t> parents;
        std::vector<std::int64_t> broken;
        QHash<std::int64_t, std::int64_t> after;
    };
    const Row rows[] = {
        {"a tree is left alone", {{1, 0}, {2, 1}, {3, 2}}, {}, {{1, 0}, {2, 1}, {3, 2}}},
        {"a self-parent", {{4, 4}, {5, 4}}, {4}, {{4, 0}, {5, 4}}},
        {"a loop of three, entered from below", {{7, 9}, {8, 7}, {9, 8}, {10, 8}}, {7},
         {{7, 0}, {8, 7}, {9, 8}, {10, 8}}},
        {"two loops", {{1, 2}, {2, 1}, {5, 6}, {6, 5}}, {1, 5}, {{1, 0}, {2, 1}, {5, 0}, {6, 5}}},
        {"a parent that is no node ends the chain", {{1, 99}, {2, 1}}, {}, {{1, 99}, {2, 1}}},
    };
    for (const Row& row : rows) {
        QHash<std::int64_t, std::int64_t> parents = row.parents;
        EXPECT_EQ(VLReaderToolkit::breakParentLoops(parents), row.broken) << row.why;
        EXPECT_EQ(parents, row.after) << row.why;
    }

    // A chain as long as a big library, closed into one loop: linear, no recursion.
    QHash<std::int64_t, std::int64_t> chain;
    constexpr std::int64_t length = 100000;
    for (std::int64_t id = 1; id <= length; ++id)
        chain.insert(id, id == 1 ? length : id - 1);
    EXPECT_EQ(VLReaderToolkit::breakParentLoops(chain), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(chain.value(1), 0);
    EXPECT_EQ(chain.value(length), length - 1);
}

TEST(VLReaderToolkitHelpers, albumDataPhotoListsSkipWhatIsNoIdentifier)
{
    const ValueDictionary albumData{
        {QStringLiteral("List of Albums"),
         Value(ValueArray{
             Value(QStringLiteral("not an album")),
             Value(ValueDictionary{{QStringLiteral("AlbumId"), Value(QStringLiteral("7"))},
                                   {QStringLiteral("KeyList"), Value(ValueArray{Value(1)})}}),
             Value(ValueDictionary{
                 {QStringLiteral("AlbumId"), Value(7)},
                 {QStringLiteral("KeyList"),
                  Value(ValueArray{Value(5), Value(QStringLiteral("6")), Value(5), Value(QStringLiteral("x1")),
                                   Value(platform::Date(0)), Value(QStringLiteral("99999999999999999999")),
                                   Value(2.5), Value(QStringLiteral(" 8 "))})},
                 {QStringLiteral("KeyListString"), Value(QStringLiteral("3,,4,a,3"))}}),
             Value(ValueDictionary{{QStringLiteral("AlbumId"), Value(7)},
                                   {QStringLiteral("KeyList"), Value(ValueArray{Value(100)})}}),
             Value(ValueDictionary{{QStringLiteral("AlbumId"), Value(std::int64_t(8))},
                                   {QStringLiteral("KeyList"), Value(QStringLiteral("5,6"))}}),
         })}};

    // The first album whose id is the number 7 (the text "7" is no number).
    const ValueDictionary* album = VLReaderToolkit::albumDictionaryWithID(albumData, 7);
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(idsOf(VLReaderToolkit::idListFromKeyList(album->at(QStringLiteral("KeyList")))),
              (std::vector<std::int64_t>{5, 6, 5, 8}));
    EXPECT_EQ(idsOf(VLReaderToolkit::idListFromKeyListString(album->at(QStringLiteral("KeyListString")))),
              (std::vector<std::int64_t>{3, 0, 4, 3}));
    // A "KeyList" that is no array gives no list; neither does an unknown album.
    const ValueDictionary* eight = VLReaderToolkit::albumDictionaryWithID(albumData, 8);
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(VLReaderToolkit::idListFromKeyList(eight->at(QStringLiteral("KeyList"))), nullptr);
    EXPECT_EQ(VLReaderToolkit::albumDictionaryWithID(albumData, 9), nullptr);

    // "List of Albums" of another kind, or missing.
    EXPECT_EQ(VLReaderToolkit::albumDictionaryWithID(
                  ValueDictionary{{QStringLiteral("List of Albums"), Value(QStringLiteral("oops"))}}, 7),
              nullptr);
    EXPECT_EQ(VLReaderToolkit::albumDictionaryWithID(ValueDictionary{}, 7), nullptr);

    // Text pieces: an empty text is one empty piece; blanks around digits are fine.
    EXPECT_EQ(idsOf(VLReaderToolkit::idListFromKeyListString(Value(QString()))), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(idsOf(VLReaderToolkit::idListFromKeyListString(Value(QStringLiteral(" 1 ,2,")))),
              (std::vector<std::int64_t>{1, 2, 0}));
    EXPECT_EQ(VLReaderToolkit::idListFromKeyListString(Value(12)), nullptr);
}

TEST(VLReaderToolkitHelpers, providerValuesOfTheWrongKindBecomeNoValue)
{
    const auto model = platform::ManagedObjectModel::modelFromJson(R"({"name": "T", "entities": [
        {"name": "E", "attributes": [
            {"name": "when", "type": "date"}, {"name": "count", "type": "integer16"},
            {"name": "text", "type": "string"}, {"name": "blob", "type": "binary"}]}]})");
    ASSERT_TRUE(model);
    const platform::EntityDescription* entity = model->entityForName(QStringLiteral("E"));
    ASSERT_TRUE(entity);
    struct Row {
        const char* key;
        Value value;
        Value stored;
        bool wrongKind;
    };
    const Row rows[] = {
        {"when", Value(platform::Date(10)), Value(platform::Date(10)), false},
        {"when", Value(QStringLiteral("yesterday")), Value(), true},
        {"count", Value(12), Value(std::int16_t(12)), false},
        {"count", Value(70000), Value(), true},
        {"count", Value(QByteArray("x")), Value(), true},
        {"text", Value(3), Value(QStringLiteral("3")), false},
        {"blob", Value(QStringLiteral("not data")), Value(), true},
        {"text", Value::null(), Value(), false},
        {"text", Value(), Value(), false},
    };
    for (const Row& row : rows) {
        bool wrongKind = !row.wrongKind;
        const Value stored =
            VLReaderToolkit::attributeValue(entity->attributeForName(QString::fromLatin1(row.key)), row.value, &wrongKind);
        EXPECT_EQ(stored, row.stored) << row.key << " " << row.value.description().toStdString();
        EXPECT_EQ(wrongKind, row.wrongKind) << row.key << " " << row.value.description().toStdString();
    }
}

// A column's value judged against its attribute before anything reads it:
// text in an integer attribute counts only when it is a whole number and
// nothing else (iPhoto keeps record locators in text columns); text that
// merely starts with digits, and text in a date or real attribute, is none.
TEST(VLReaderToolkitHelpers, columnValuesOfAnotherKindAreNoValueButWholeNumberTextIsAnInteger)
{
    const auto model = platform::ManagedObjectModel::modelFromJson(R"({"name": "T", "entities": [
        {"name": "E", "attributes": [
            {"name": "when", "type": "date"}, {"name": "locator", "type": "integer32"},
            {"name": "latitude", "type": "float"}, {"name": "text", "type": "string"},
            {"name": "blob", "type": "binary"}]}]})");
    ASSERT_TRUE(model);
    const platform::EntityDescription* entity = model->entityForName(QStringLiteral("E"));
    ASSERT_TRUE(entity);
    struct Row {
        const char* key;
        Value column;
        Value value;
    };
    const Row rows[] = {
        {"locator", Value(QStringLiteral("101")), Value(std::int64_t(101))},
        {"locator", Value(QStringLiteral("-7")), Value(std::int64_t(-7))},
        {"locator", Value(QStringLiteral("+7")), Value(std::int64_t(7))},
        {"locator", Value(std::int64_t(55)), Value(std::int64_t(55))},
        {"locator", Value(QStringLiteral("12abc")), Value()},
        {"locator", Value(QStringLiteral(" 12")), Value()},
        {"locator", Value(QStringLiteral("12 ")), Value()},
        {"locator", Value(QStringLiteral("1.5")), Value()},
        {"locator", Value(QStringLiteral("-")), Value()},
        {"locator", Value(QStringLiteral("")), Value()},
        {"locator", Value(QStringLiteral("99999999999999999999")), Value()},
        {"locator", Value(QByteArray("12")), Value()},
        {"latitude", Value(QStringLiteral("12")), Value()},
        {"when", Value(QStringLiteral("400000000")), Value()},
        {"text", Value(std::int64_t(3)), Value(std::int64_t(3))},
        {"blob", Value(QStringLiteral("not data")), Value()},
        {"locator", Value::null(), Value()},
    };
    for (const Row& row : rows) {
        const Value value =
            VLReaderToolkit::columnValueOfAttributeKind(entity->attributeForName(QString::fromLatin1(row.key)), row.column);
        EXPECT_EQ(value, row.value) << row.key << " " << row.column.description().toStdString();
    }
}
