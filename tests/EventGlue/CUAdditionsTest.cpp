#include "EventGlue/CUAdditions.h"
#include "Platform/Foundation/ScopedEnvironment.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/TimeZone.h"
#include "ZRFoundation/ZRFunctions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using platform::Date;
using platform::fourCC;
using platform::TimeZone;

TEST(CUAdditionsTest, FourCharacterCodesAsNumbersAndStrings)
{
    EXPECT_EQ(stringWithOSType(fourCC("albm")), "albm");
    EXPECT_EQ(stringWithOSType(fourCC("ID  ")), "ID  ");
    // Mac OS Roman, not Latin-1: 0x8E is "é".
    EXPECT_EQ(stringWithOSType(0x8E616263), QStringLiteral("\u00E9abc"));

    const platform::Value number = numberWithOSType(0xFFFFFFFF);
    EXPECT_EQ(number.toInt64(), 4294967295);
    EXPECT_EQ(typeValue(number), platform::FourCharCode(0xFFFFFFFF));
    EXPECT_EQ(typeValue(numberWithOSType(fourCC("albm"))), fourCC("albm"));
    // The number's value cut to 32 bits.
    EXPECT_EQ(typeValue(platform::Value::integer(0x100000001LL)), platform::FourCharCode(1));
}

TEST(CUAdditionsTest, PascalStrings)
{
    const unsigned char empty[1] = {0};
    EXPECT_EQ(stringWithPString(empty), "");
    const unsigned char cafe[6] = {4, 'c', 'a', 'f', 0x8E, 'x'};  // the length byte ends it
    EXPECT_EQ(stringWithPString(cafe), QStringLiteral("caf\u00E9"));

    struct Row {
        const char* reason;
        QString string;
        bool fits;
    };
    const std::vector<Row> rows = {
        {"empty", QString(""), true},
        {"255 characters", QString(255, u'a'), true},
        {"255 accented characters", QString(255, QChar(0xE9)), true},
        {"256 characters", QString(256, u'a'), false},
        {"a character outside Mac OS Roman", QStringLiteral("photo \u4E2D"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const auto owned = pString(row.string);
        unsigned char buffer[256];
        std::memset(buffer, 0x55, sizeof buffer);
        getPString(row.string, buffer);
        if (!row.fits) {
            EXPECT_EQ(owned, nullptr);
            EXPECT_EQ(buffer[0], 0);  // an empty Pascal string
            continue;
        }
        ASSERT_NE(owned, nullptr);
        EXPECT_EQ(owned[0], row.string.size());
        EXPECT_EQ(owned[std::size_t(row.string.size()) + 1], 0);  // terminated
        EXPECT_EQ(stringWithPString(owned.get()), row.string);
        EXPECT_EQ(stringWithPString(buffer), row.string);
    }
}

TEST(CUAdditionsTest, The1904EpochAndItsCount)
{
    const TimeZone::ScopedSystemOverride utc(TimeZone::gmt());
    EXPECT_EQ(carbonEpoch().timeIntervalSince1970(), -2082844800.0);
    EXPECT_EQ(dateWithSecondsSince1904(0).timeIntervalSinceReferenceDate(), carbonEpoch().timeIntervalSinceReferenceDate());
    EXPECT_EQ(secondsSince1904(carbonEpoch()), 0u);
    // 2001-01-01 00:00:00 GMT, fractions dropped.
    EXPECT_EQ(secondsSince1904(Date(0.75)), 3061152000u);
    EXPECT_EQ(secondsSince1904(carbonEpoch().addingTimeInterval(-1)), 0u);
}

// A date that falls in summer time reads one hour early, as the photo
// application writes them; writing is the exact inverse, so a date sent and
// read back is unchanged, across both switches of a pinned zone.
TEST(CUAdditionsTest, DatesRoundTripAcrossBothDaylightSavingSwitches)
{
    const TimeZone zone = *TimeZone::named(QStringLiteral("America/New_York"));
    const TimeZone::ScopedSystemOverride pinned(zone);

    const Date january = Date::fromTimeIntervalSince1970(1609459200);  // 2021-01-01
    const Date springForward = *zone.nextDaylightSavingTimeTransition(january);
    const Date fallBack = *zone.nextDaylightSavingTimeTransition(springForward);
    ASSERT_TRUE(zone.isDaylightSavingTime(springForward));
    ASSERT_FALSE(zone.isDaylightSavingTime(fallBack));

    // Reading as written: a summer count reads an hour earlier, a winter one as it is.
    const std::uint64_t july = secondsSince1904(Date::fromTimeIntervalSince1970(1625140800));  // 2021-07-01 12:00 GMT
    EXPECT_EQ(dateWithSecondsSince1904(july).timeIntervalSince1970(), 1625140800.0);
    EXPECT_EQ(july, 1625140800ull + 2082844800ull + 3600);
    EXPECT_EQ(dateWithSecondsSince1904(1609459200ull + 2082844800ull).timeIntervalSince1970(), 1609459200.0);

    for (const Date transition : {springForward, fallBack}) {
        for (int minutes = -180; minutes <= 180; minutes += 5) {
            const Date date = transition.addingTimeInterval(minutes * 60.0);
            const double back = dateWithSecondsSince1904(secondsSince1904(date)).timeIntervalSinceReferenceDate();
            // The last hour of summer time is no count's reading: it is written
            // an hour later.
            const bool unreachable = transition == fallBack && minutes >= -60 && minutes < 0;
            EXPECT_EQ(back, date.timeIntervalSinceReferenceDate() + (unreachable ? 3600 : 0))
                << (transition == springForward ? "spring " : "autumn ") << minutes << " minutes";
        }
    }
}

TEST(CUAdditionsTest, FileReferencesAndSpecificationsOfExistingItems)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    testsupport::writeFile(path, "jpeg");

    CUFileReference reference;
    ASSERT_TRUE(CUPathToFSRef(path, reference));
    EXPECT_EQ(CUFSRefToPath(reference), path);
    EXPECT_NE(reference.objectID, ZRFileObjectID());

    CUFileSpecification fileSpec;
    ASSERT_TRUE(CUPathToFSSpec(path, fileSpec));
    EXPECT_EQ(fileSpec.name, "photo.jpg");
    CUFileReference parent;
    ASSERT_TRUE(CUPathToFSRef(folder.path(), parent));
    EXPECT_EQ(fileSpec.parentID, parent.objectID);

    CUFileReference missing;
    EXPECT_FALSE(CUPathToFSRef(folder.filePath(QStringLiteral("missing")), missing));
    EXPECT_FALSE(CUPathToFSRef(QString(), missing));
    EXPECT_FALSE(CUPathToFSSpec(folder.filePath(QStringLiteral("missing")), fileSpec));
    EXPECT_TRUE(CUFSRefToPath(CUFileReference()).isNull());
}

TEST(CUAdditionsTest, SpecialFoldersComeFromTheStandardPaths)
{
    testsupport::TemporaryFolder folder;
    ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", folder.filePath("data"));
    environment.set("XDG_CACHE_HOME", folder.filePath("cache"));
    EXPECT_EQ(CUFindFolderPath(CUUserDomain, CUApplicationSupportFolderType, false), folder.filePath("data"));
    EXPECT_EQ(CUFindFolderPath(CUUserDomain, CUApplicationSupportFolderType, false),
              platform::StandardPaths::dataHome());
    EXPECT_EQ(CUFindFolderPath(CULocalDomain, CUApplicationSupportFolderType, false), "/usr/local/share");
    EXPECT_EQ(CUFindFolderPath(CUUserDomain, CUPreferencesFolderType, false),
              platform::StandardPaths::preferencesFolder());
    EXPECT_TRUE(CUFindFolderPath(CUSystemDomain, CUPreferencesFolderType, false).isNull());
    EXPECT_TRUE(CUFindFolderPath(CUUserDomain, fourCC("zzzz"), false).isNull());
    EXPECT_TRUE(CUFindFolderPath(12, CUCachesFolderType, false).isNull());

    EXPECT_FALSE(QFileInfo::exists(folder.filePath("cache")));
    EXPECT_EQ(CUFindFolderPath(CUUserDomain, CUCachesFolderType, false), folder.filePath("cache"));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("cache")));
    EXPECT_EQ(CUFindFolderPath(CUUserDomain, CUCachesFolderType, true), folder.filePath("cache"));
    EXPECT_TRUE(QFileInfo(folder.filePath("cache")).isDir());
}

TEST(CUAdditionsTest, FinderFlagBitsSwapBothWays)
{
    struct Row {
        std::uint32_t flags;
        std::uint8_t swapped;
        std::uint8_t swappedBack;
    };
    const std::vector<Row> rows = {
        {0x00, 0x00, 0x00},
        {0x01, 0x02, 0x02},
        {0x02, 0x01, 0x01},
        {0x03, 0x03, 0x03},
        {0x20, 0x40, 0x40},
        {0x40, 0x20, 0x20},
        {0x60, 0x40, 0x20},  // both: forth keeps bit 6, back keeps bit 5
        {0xFF9C, 0x00, 0x00},  // other bits are dropped
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        EXPECT_EQ(CUSwapFlagBits(row.flags), row.swapped);
        EXPECT_EQ(CUSwapFlagBitsBack(row.flags), row.swappedBack);
    }
}

TEST(CUAdditionsTest, SystemVersionIsTheSharedOne)
{
    EXPECT_EQ(CUSystemVersion(), ZRSystemVersionNumber());
    EXPECT_NE(CUSystemVersion(), nullptr);
}
