#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLIDListValueTransformer.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include "tests/Varnel/Model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using modeltest::reasonOf;

namespace {

std::vector<std::int64_t> idsOf(const VLIDList& list)
{
    return list.ids();
}

// Decodes the archive of the list 1, -1 after replacing its "IDs" entry (or
// removing it, for none): the archive stands for what a store hands back.
std::shared_ptr<VLIDList> decodeWithIDBytes(const std::optional<QByteArray>& bytes)
{
    platform::KeyedArchiver archiver;
    archiver.encodeObject(platform::Value(std::make_shared<VLIDList>(platform::ValueArray{1, -1})),
                          QStringLiteral("root"));
    platform::Value plist = archiver.propertyList();
    platform::ValueDictionary& record =
        plist.mutableDictionary()[QStringLiteral("$objects")].mutableArray()[1].mutableDictionary();
    if (bytes)
        record[QStringLiteral("IDs")] = platform::Value(*bytes);
    else
        record.erase(QStringLiteral("IDs"));
    platform::ErrorPtr error;
    const QByteArray data = platform::dataFromPropertyList(plist, platform::PropertyListFormat::Xml, &error);
    return platform::KeyedUnarchiver::unarchiveObject(data, &error).objectAs<VLIDList>();
}

} // namespace

TEST(VLIDList, GrowsByDoublingFromSixteen)
{
    struct Case {
        const char* what;
        std::shared_ptr<VLIDList> list;
        std::uint64_t adds;
        std::uint64_t capacity;
    };
    const std::int64_t raw[] = {4, 5, 6};
    const Case cases[] = {
        {"new list, 16 adds", std::make_shared<VLIDList>(), 16, 16},
        {"new list, 17th add doubles", std::make_shared<VLIDList>(), 17, 32},
        {"three from an array, fourth add", std::make_shared<VLIDList>(platform::ValueArray{1, 2, 3}), 1, 6},
        {"from an empty array, first add", std::make_shared<VLIDList>(platform::ValueArray{}), 1, 16},
        {"three raw identifiers", std::make_shared<VLIDList>(raw, 3), 0, 3},
        {"with capacity 5, sixth add", std::make_shared<VLIDList>(std::uint64_t{5}), 6, 10},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = c.list->count();
        for (std::uint64_t i = 0; i < c.adds; ++i)
            c.list->addId(static_cast<std::int64_t>(i) - 3);
        EXPECT_EQ(c.list->capacity(), c.capacity) << c.what;
        EXPECT_EQ(c.list->count(), before + c.adds) << c.what;
        EXPECT_LE(c.list->count(), c.list->capacity()) << c.what;
        // Growth keeps what was there.
        for (std::uint64_t i = 0; i < c.adds; ++i)
            EXPECT_EQ(c.list->idAtIndex(before + i), static_cast<std::int64_t>(i) - 3) << c.what;
    }
    EXPECT_EQ(VLIDList().capacity(), 16u);
    EXPECT_EQ(VLIDList().count(), 0u);
}

TEST(VLIDList, KeepsOrderDuplicatesAndSixtyFourBitValues)
{
    const std::int64_t big = std::int64_t{1} << 40;
    VLIDList list(platform::ValueArray{platform::Value::integer(big), -7, 3, -7});
    list.addId(INT64_MIN);
    EXPECT_EQ(idsOf(list), (std::vector<std::int64_t>{big, -7, 3, -7, INT64_MIN}));
    EXPECT_EQ(list.allIDs(), (platform::ValueArray{platform::Value::integer(big), platform::Value::integer(-7),
                                                   platform::Value::integer(3), platform::Value::integer(-7),
                                                   platform::Value::integer(INT64_MIN)}));
    EXPECT_TRUE(list.containsID(-7));
    EXPECT_TRUE(list.containsID(INT64_MIN));
    EXPECT_FALSE(list.containsID(7));
}

TEST(VLIDList, CopyIsIndependentAndTight)
{
    auto list = std::make_shared<VLIDList>();
    list->addId(1);
    list->addId(2);
    const auto copy = list->copy();
    EXPECT_NE(copy.get(), list.get());
    EXPECT_EQ(copy->capacity(), 2u);
    copy->addId(3);
    list->addId(9);
    EXPECT_EQ(idsOf(*copy), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(idsOf(*list), (std::vector<std::int64_t>{1, 2, 9}));
    // Equality is identity.
    EXPECT_FALSE(list->isEqual(*list->copy()));
    EXPECT_TRUE(list->isEqual(*list));
}

TEST(VLIDList, CodesItsIdentifiersAsOneLittleEndianBlock)
{
    auto list = std::make_shared<VLIDList>(platform::ValueArray{1, -1});
    platform::KeyedArchiver archiver;
    archiver.encodeObject(platform::Value(list), QStringLiteral("root"));
    const platform::Value plist = archiver.propertyList();
    // The list's record is the object after "$null" and holds "IDs" as the bytes themselves.
    const platform::Value record = plist.value(QStringLiteral("$objects")).at(1);
    ASSERT_TRUE(record.isDictionary()) << plist.description().toStdString();
    EXPECT_EQ(record.value(QStringLiteral("IDs")).toData(),
              QByteArray::fromHex("0100000000000000ffffffffffffffff"));

    platform::ErrorPtr error;
    const QByteArray data = archiver.encodedData(&error);
    const auto decoded = platform::KeyedUnarchiver::unarchiveObject(data, &error).objectAs<VLIDList>();
    ASSERT_TRUE(decoded) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_EQ(idsOf(*decoded), (std::vector<std::int64_t>{1, -1}));
    EXPECT_EQ(decoded->capacity(), 2u);
}

TEST(VLIDList, DecodingIgnoresTrailingBytesAndAMissingEntry)
{
    const auto twenty = decodeWithIDBytes(QByteArray::fromHex("0500000000000000" "0700000000000000" "01020304"));
    ASSERT_TRUE(twenty);
    EXPECT_EQ(idsOf(*twenty), (std::vector<std::int64_t>{5, 7}));
    EXPECT_EQ(twenty->capacity(), 2u);

    const auto missing = decodeWithIDBytes(std::nullopt);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->count(), 0u);
    // An empty list still grows.
    missing->addId(4);
    EXPECT_EQ(missing->capacity(), 16u);

    const auto shortData = decodeWithIDBytes(QByteArray::fromHex("01020304"));
    ASSERT_TRUE(shortData);
    EXPECT_EQ(shortData->count(), 0u);
}

TEST(VLIDList, DescriptionCountsAndListsTheIdentifiers)
{
    const auto list = std::make_shared<VLIDList>(platform::ValueArray{5, 7});
    const QString text = list->description();
    EXPECT_TRUE(text.startsWith(list->shortDescription())) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(": 2 IDs [5, 7]"))) << text.toStdString();
    EXPECT_TRUE(VLIDList().description().endsWith(QStringLiteral(": 0 IDs []")));
}

TEST(VLIDList, RangedEnumerationChecksItsRangeAndStops)
{
    const VLIDList list(platform::ValueArray{10, 20, 30});
    std::vector<std::pair<std::uint64_t, std::int64_t>> calls;
    const auto record = [&calls](std::uint64_t index, std::int64_t id, bool* stop) {
        EXPECT_FALSE(*stop);
        calls.emplace_back(index, id);
    };
    list.enumerateIDsInRange(platform::Range{1, 2}, record);
    EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::int64_t>>{{1, 20}, {2, 30}}));

    calls.clear();
    list.enumerateIDsWithBlock(record);
    EXPECT_EQ(calls.size(), 3u);

    int stopped = 0;
    list.enumerateIDsWithBlock([&stopped](std::uint64_t, std::int64_t, bool* stop) {
        ++stopped;
        *stop = true;
    });
    EXPECT_EQ(stopped, 1);

    // The empty range at the end is fine.
    list.enumerateIDsInRange(platform::Range{3, 0}, [](std::uint64_t, std::int64_t, bool*) { FAIL(); });

    EXPECT_EQ(reasonOf([&] { list.enumerateIDsInRange(platform::Range{2, 2}, record); }),
              QStringLiteral("ID list invalid enumeration range {2, 2}"));
    // A range whose end overflows is refused, not wrapped round.
    EXPECT_EQ(reasonOf([&] { list.enumerateIDsInRange(platform::Range{1, SIZE_MAX}, record); }),
              QStringLiteral("ID list invalid enumeration range {1, %1}").arg(SIZE_MAX));
    EXPECT_EQ(reasonOf([&] { list.enumerateIDsInRange(platform::NotFoundRange, record); }),
              QStringLiteral("ID list invalid enumeration location %1").arg(platform::NotFound));
    EXPECT_EQ(reasonOf([&] { list.idAtIndex(3); }), QStringLiteral("ID list index 3 out of bounds (3)"));
}

TEST(VLIDList, EnumeratorGivesEachIdentifierThenNothing)
{
    const auto list = std::make_shared<VLIDList>(platform::ValueArray{10, 20});
    VLIDListEnumerator enumerator = list->objectEnumerator();
    EXPECT_EQ(enumerator.idList(), list);
    EXPECT_EQ(enumerator.nextObject(), platform::Value::integer(10));
    EXPECT_EQ(enumerator.currentIndex(), 1u);
    EXPECT_EQ(enumerator.nextObject(), platform::Value::integer(20));
    EXPECT_FALSE(enumerator.nextObject());
    EXPECT_FALSE(enumerator.nextObject());

    VLIDListEnumerator fromSecond(list);
    fromSecond.setCurrentIndex(1);
    EXPECT_EQ(fromSecond.toEnumerator().allObjects(), (platform::ValueArray{platform::Value::integer(20)}));
}

TEST(VLIDListValueTransformer, StoresListsAsTheirKeyedArchive)
{
    VLInitializeModelValueTransformers();
    const auto transformer = platform::ValueTransformer::valueTransformerForName(QStringLiteral("VLIDListValueTransformer"));
    ASSERT_TRUE(transformer);
    ASSERT_TRUE(transformer->allowsReverseTransformation());

    const auto list = std::make_shared<VLIDList>(platform::ValueArray{3, -4, platform::Value::integer(INT64_MAX)});
    const platform::Value data = transformer->transformedValue(platform::Value(list));
    ASSERT_TRUE(data.isData());
    platform::ErrorPtr error;
    EXPECT_EQ(data.toData(), platform::KeyedArchiver::archivedData(platform::Value(list), &error));

    const auto back = transformer->reverseTransformedValue(data).objectAs<VLIDList>();
    ASSERT_TRUE(back);
    EXPECT_NE(back, list);
    EXPECT_EQ(back->ids(), list->ids());

    EXPECT_TRUE(transformer->transformedValue(platform::Value()).isNone());
    EXPECT_TRUE(transformer->reverseTransformedValue(platform::Value()).isNone());
    // Damaged store data reads as no list rather than failing the fetch.
    EXPECT_TRUE(transformer->reverseTransformedValue(platform::Value(QByteArray("not an archive"))).isNone());
    // An archive of something else is not a list.
    const QByteArray other = platform::KeyedArchiver::archivedData(platform::Value(QStringLiteral("x")), &error);
    EXPECT_TRUE(transformer->reverseTransformedValue(platform::Value(other)).isNone());

    EXPECT_EQ(reasonOf([&] { transformer->transformedValue(platform::Value(QStringLiteral("x"))); }),
              QStringLiteral("Tried to apply VLIDListValueTransformer to object of class string"));
    EXPECT_EQ(reasonOf([&] { transformer->reverseTransformedValue(platform::Value(1)); }).left(40),
              QStringLiteral("Tried to apply reverse VLIDListValueTran"));
}

TEST(VLIDListValueTransformer, StartUpLoadingRegistersIt)
{
    VLRegisterModelValueTransformerClasses();
    zr_loadTransformers();
    EXPECT_TRUE(platform::ValueTransformer::valueTransformerForName(QStringLiteral("VLIDListValueTransformer")));
    const platform::Value info = zr_valueTransformerInfo();
    for (const platform::Value& className : info.value(QStringLiteral("transformerClasses")).array())
        EXPECT_TRUE(platform::Class::named(className.toString())) << className.toString().toStdString();
}
