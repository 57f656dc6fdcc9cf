// Places: level keys, the id without the user-place marker, the attribute
// comparison used when libraries are compared, and copies into another
// snapshot that keep their default name.

#include "Platform/Foundation/Value.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"
#include "Varnel/Shared/VarnTestSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace vlplacetests {

VLPlaceName* addName(VLPlace* place, std::int64_t id, const char* text)
{
    auto* name = VLPlaceName::insertInManagedObjectContext(place->managedObjectContext());
    name->setIdValue(id);
    name->setLanguage(QStringLiteral("en"));
    name->setString(QString::fromUtf8(text));
    place->addPlaceNamesObject(name);
    return name;
}

} // namespace vlplacetests

TEST(VLPlace, userPlaceKeysFollowTheLevelTable)
{
    struct Row {
        std::int32_t type;
        const char* key;  // null: no place key
    };
    const Row rows[] = {
        {1, "country"}, {2, "province"}, {4, "county"}, {16, "city"}, {43, "neighborhood"},
        {44, "ocean"},  {45, "aoi"},     {47, "poi"},   {48, "poi"},
        // Codes between and around the table's.
        {0, nullptr}, {3, nullptr}, {46, nullptr}, {49, nullptr}, {-1, nullptr},
        {std::numeric_limits<std::int32_t>::min(), nullptr},
    };
    for (const Row& row : rows) {
        const QString key = VLPlace::userPlaceKeyForType(row.type);
        if (row.key) {
            EXPECT_EQ(key, QString::fromLatin1(row.key)) << row.type;
        } else {
            EXPECT_TRUE(key.isNull()) << row.type << " gave " << key.toStdString();
        }
    }

    // The version-8 reader walks the list from the narrowest level back.
    const QStringList expected{"ocean", "country", "province", "county", "city", "neighborhood", "aoi", "poi"};
    EXPECT_EQ(VLPlace::allUserPlaceKeys(), expected);
    for (const Row& row : rows) {
        if (row.key) {
            EXPECT_TRUE(VLPlace::allUserPlaceKeys().contains(QString::fromLatin1(row.key))) << row.key;
        }
    }
}

TEST(VLPlace, adjustedIDClearsOnlyTheUserPlaceMarker)
{
    VarnTestSnapshot snapshot;
    struct Row {
        std::optional<std::int64_t> id;
        std::int64_t adjusted;
        const char* why;
    };
    const Row rows[] = {
        {0x10000000 + 5, 5, "a user place of a version-8 library"},
        {7, 7, "a place without the marker"},
        {0x10000000, 0, "the marker alone"},
        {0x7fffffff, 0x6fffffff, "every other low bit stays"},
        {(std::int64_t(3) << 32) | 0x10000009, (std::int64_t(3) << 32) | 9, "a key beyond 32 bits is not cut short"},
        {-1, -1 - 0x10000000, "a temporary id keeps its sign"},
        {std::nullopt, 0, "no id"},
    };
    for (const Row& row : rows) {
        auto* place = VLPlace::insertInManagedObjectContext(snapshot.context());
        place->setId(row.id);
        EXPECT_EQ(place->adjustedIDValue(), row.adjusted) << row.why;
        // Also reachable by key.
        EXPECT_EQ(place->valueForKey(QStringLiteral("adjustedIDValue")), platform::Value(row.adjusted)) << row.why;
    }
}

TEST(VLPlace, coordinatesCompareEqualWithinOneHundredth)
{
    VarnTestSnapshot snapshot;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* key;
        std::optional<float> mine;
        std::optional<float> theirs;
        bool equal;
    };
    const Row rows[] = {
        {"latitude", 47.001f, 47.009f, true},
        {"latitude", 47.00f, 47.02f, false},
        {"longitude", -0.005f, 0.004f, true},
        {"longitude", 179.995f, 180.004f, true},
        {"maxLatitude", 10.0f, 10.011f, false},
        {"minLatitude", 10.0f, 9.995f, true},
        {"maxLongitude", 1.0f, 1.0f, true},
        {"minLongitude", std::nullopt, 0.005f, true},  // absent counts as 0
        {"minLongitude", 0.02f, std::nullopt, false},
        {"latitude", std::nullopt, std::nullopt, true},
        {"latitude", nan, 0.0f, false},
        {"latitude", nan, nan, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + std::to_string(row.mine.value_or(-999)) + " " +
                     std::to_string(row.theirs.value_or(-999)));
        auto* mine = VLPlace::insertInManagedObjectContext(snapshot.context());
        auto* theirs = VLPlace::insertInManagedObjectContext(snapshot.context());
        const QString key = QString::fromLatin1(row.key);
        mine->setValue(row.mine ? platform::Value(*row.mine) : platform::Value(), key);
        theirs->setValue(row.theirs ? platform::Value(*row.theirs) : platform::Value(), key);
        // The comparison of libraries reaches places through their base class.
        const VLManagedObject& asObject = *mine;
        EXPECT_EQ(asObject.isAttribute(key, *theirs), row.equal);
        EXPECT_EQ(theirs->isAttribute(key, *mine), row.equal);
    }
}

TEST(VLPlace, levelsCountOnlyForTheUsersOwnPlaces)
{
    VarnTestSnapshot snapshot;
    auto* mine = VLPlace::insertInManagedObjectContext(snapshot.context());
    auto* theirs = VLPlace::insertInManagedObjectContext(snapshot.context());
    mine->setTypeValue(16);
    theirs->setTypeValue(4);
    mine->setSubtypeValue(1);
    theirs->setSubtypeValue(2);
    mine->setRecordLocatorValue(1);
    theirs->setRecordLocatorValue(2);
    mine->setGeoVersionValue(1.0f);
    theirs->setGeoVersionValue(1.001f);

    // The receiver decides, not the other place.
    theirs->setUserDefinedValue(true);
    EXPECT_TRUE(mine->isAttribute(QStringLiteral("type"), *theirs));
    EXPECT_TRUE(mine->isAttribute(QStringLiteral("subtype"), *theirs));
    EXPECT_FALSE(theirs->isAttribute(QStringLiteral("type"), *mine));
    EXPECT_FALSE(theirs->isAttribute(QStringLiteral("subtype"), *mine));
    theirs->setTypeValue(16);
    EXPECT_TRUE(theirs->isAttribute(QStringLiteral("type"), *mine));

    // Other numbers get no tolerance and no exemption.
    EXPECT_FALSE(mine->isAttribute(QStringLiteral("recordLocator"), *theirs));
    EXPECT_FALSE(mine->isAttribute(QStringLiteral("geoVersion"), *theirs));
    EXPECT_FALSE(mine->isAttribute(QStringLiteral("userDefined"), *theirs));
}

TEST(VLPlace, aCopyPointsAtItsOwnDefaultName)
{
    VarnTestSnapshot source;
    VarnTestSnapshot target;
    auto* place = VLPlace::insertInManagedObjectContext(source.context());
    place->setIdValue(0x10000000 + 3);
    place->setTypeValue(16);
    place->setLatitudeValue(48.85f);
    vlplacetests::addName(place, 11, "Paris");
    VLPlaceName* chosen = vlplacetests::addName(place, 12, "Paname");
    vlplacetests::addName(place, 13, "Lutèce");
    place->setDefaultName(chosen);

    auto* copy = dynamic_cast<VLPlace*>(place->createCopyInManagedObjectContext(target.context()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->managedObjectContext(), target.context());
    EXPECT_EQ(copy->placeNames().size(), 3u);
    ASSERT_TRUE(copy->defaultName());
    EXPECT_EQ(copy->defaultName()->managedObjectContext(), target.context());
    EXPECT_EQ(copy->defaultName()->place(), copy);
    EXPECT_EQ(copy->defaultName()->idValue(), 12);
    EXPECT_EQ(copy->defaultName()->string(), "Paname");
    // What a transfer copies: the place's values but not its key, which the
    // transfer gives anew.
    EXPECT_EQ(copy->latitudeValue(), 48.85f);
    EXPECT_EQ(copy->typeValue(), 16);
    EXPECT_FALSE(copy->id());
    // The source keeps its own.
    EXPECT_EQ(place->defaultName(), chosen);
    EXPECT_EQ(place->placeNames().size(), 3u);

    // No default name, or one that is none of the place's names: the copy has none.
    auto* plain = VLPlace::insertInManagedObjectContext(source.context());
    vlplacetests::addName(plain, 21, "Lyon");
    auto* plainCopy = dynamic_cast<VLPlace*>(plain->createCopyInManagedObjectContext(target.context()));
    ASSERT_TRUE(plainCopy);
    EXPECT_EQ(plainCopy->defaultName(), nullptr);
    EXPECT_EQ(plainCopy->placeNames().size(), 1u);

    auto* foreignName = VLPlaceName::insertInManagedObjectContext(source.context());
    foreignName->setIdValue(99);
    plain->setDefaultName(foreignName);
    auto* foreignCopy = dynamic_cast<VLPlace*>(plain->createCopyInManagedObjectContext(target.context()));
    ASSERT_TRUE(foreignCopy);
    EXPECT_EQ(foreignCopy->defaultName(), nullptr);
}
