#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/TestSupport.h"

#include "ArchiveTestClasses.h"

#include <gtest/gtest.h>

using platform::ErrorPtr;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace keyedarchivertest {

Value uid(int index)
{
    return Value(ValueDictionary{{"CF$UID", Value(index)}});
}

Value archiveOf(ValueArray objects)
{
    return Value(ValueDictionary{{"$archiver", "NSKeyedArchiver"},
                                 {"$version", 100000},
                                 {"$top", Value(ValueDictionary{{"root", uid(1)}})},
                                 {"$objects", Value(std::move(objects))}});
}

Value roundTrip(const Value& value)
{
    return archivetest::archiveRoundTrip<KeyedArchiver, KeyedUnarchiver>(value);
}

TEST(KeyedArchiverTest, ACodedObjectIsItsRecordThenItsClass)
{
    KeyedArchiver archiver;
    archiver.setClassName(QStringLiteral("VLIDList"), archivetest::IDList::staticClass());
    archiver.encodeObject(Value(std::make_shared<archivetest::IDList>(std::vector<std::int64_t>{1, -1})),
                          QStringLiteral("root"));
    const Value expected = archiveOf({
        "$null",
        Value(ValueDictionary{{"IDs", Value(QByteArray::fromHex("0100000000000000FFFFFFFFFFFFFFFF"))}, {"$class", uid(2)}}),
        Value(ValueDictionary{{"$classname", "VLIDList"}, {"$classes", Value(ValueArray{"VLIDList", "NSObject"})}}),
    });
    EXPECT_EQ(archiver.propertyList(), expected);

    // The binary form holds the same property list.
    ErrorPtr error;
    EXPECT_EQ(platform::propertyListFromData(archiver.encodedData(&error), nullptr, &error), expected);
}

TEST(KeyedArchiverTest, DictionariesListKeysThenValuesAndShareEqualStrings)
{
    ValueDictionary dictionary{{"a", "x"}, {"b", "x"}, {"c", 7}};
    const Value expected = archiveOf({
        "$null",
        Value(ValueDictionary{{"NS.keys", Value(ValueArray{uid(2), uid(3), uid(4)})},
                              {"NS.objects", Value(ValueArray{uid(5), uid(5), uid(6)})},
                              {"$class", uid(7)}}),
        "a",
        "b",
        "c",
        "x",
        7,
        Value(ValueDictionary{{"$classname", "NSDictionary"}, {"$classes", Value(ValueArray{"NSDictionary", "NSObject"})}}),
    });
    KeyedArchiver archiver;
    archiver.encodeObject(Value(dictionary), QStringLiteral("root"));
    EXPECT_EQ(archiver.propertyList(), expected);
}

TEST(KeyedArchiverTest, CodedClassesAndValuesReadBackEqual)
{
    const auto ids = std::make_shared<archivetest::IDList>(std::vector<std::int64_t>{5, 7, -3, INT64_MAX});
    const auto keys = std::make_shared<archivetest::KeyList>(QByteArray::fromHex("000000020000000700000100"));
    const auto rows = std::make_shared<archivetest::RowIdList>(QByteArray::fromHex("0000008008018104"));
    const auto color = platform::Color::calibratedRGB(0.4, 0.4, 0.4);
    const Value root(ValueArray{Value(ids), Value(keys), Value(rows), Value(color), Value(ids),
                                Value(ValueDictionary{{"date", Value(platform::Date(1.5))},
                                                      {"null", Value::null()},
                                                      {"set", Value(platform::ValueSet{Value(1), Value("1")})},
                                                      {"real", Value(0.1)},
                                                      {"text", Value(QStringLiteral("caf\u00e9"))}})});
    const Value back = roundTrip(root);
    ASSERT_EQ(back.count(), 6u);
    const auto idsBack = back.at(0).objectAs<archivetest::IDList>();
    ASSERT_TRUE(idsBack);
    EXPECT_EQ(idsBack->ids(), ids->ids());
    EXPECT_EQ(back.at(4).object(), back.at(0).object());  // one object, referred to twice
    const auto keysBack = back.at(1).objectAs<archivetest::KeyList>();
    ASSERT_TRUE(keysBack);
    EXPECT_EQ(keysBack->keyList(), keys->keyList());
    const auto rowsBack = back.at(2).objectAs<archivetest::RowIdList>();
    ASSERT_TRUE(rowsBack);
    EXPECT_EQ(rowsBack->data(), rows->data());
    const auto colorBack = back.at(3).objectAs<platform::Color>();
    ASSERT_TRUE(colorBack);
    EXPECT_TRUE(colorBack->isEqual(*color));
    EXPECT_EQ(back.at(5), root.at(5));
}

TEST(KeyedArchiverTest, RenamedClassesReadBackUnderASubstitution)
{
    KeyedArchiver archiver;
    archiver.setClassName(QStringLiteral("HgRidList"), archivetest::RowIdList::staticClass());
    archiver.encodeObject(Value(std::make_shared<archivetest::RowIdList>(QByteArray("\x01\x02", 2))), QStringLiteral("root"));
    ErrorPtr error;
    KeyedUnarchiver unarchiver(archiver.encodedData(&error));
    unarchiver.setClass(QStringLiteral("HgRidList"), archivetest::RowIdList::staticClass());
    unarchiver.setAllowedClasses({&archivetest::RowIdList::staticClass()});
    const auto rows = unarchiver.decodeRootObject(&error).objectAs<archivetest::RowIdList>();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->data(), QByteArray("\x01\x02", 2));
}

TEST(KeyedArchiverTest, UnwritableValuesFailTheWholeArchive)
{
    struct Case {
        const char* name;
        Value value;
        const char* reasonPart;
    };
    const std::vector<Case> cases = {
        {"an object of an unarchived class", Value(ValueArray{Value(std::make_shared<platform::Object>())}),
         "cannot be encoded"},
        {"values nested too deep", archivetest::nestedArrayValue(300), "nested deeper than 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        archivetest::expectArchivingFails<KeyedArchiver>(c.value, c.reasonPart);
    }
}

} // namespace keyedarchivertest
