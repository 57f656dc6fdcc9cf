// The zone of the Mac that wrote a library, told from its AlbumData.xml, and
// the iPhoto 8 reader's day dates in that zone.

#include "Varnel/Readers/IPhoto8ReaderTestSupport.h"

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLLibraryTimeZone.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "tests/fixtures/LibraryBuilder.h"

#include "Platform/Foundation/TimeZone.h"

#include <gtest/gtest.h>

using namespace ip8test;
using namespace fixtures;

namespace librarytimezonetest {

// One photo in the middle of each month of 2011, so that the samples see
// both halves of every daylight-saving rule.
std::vector<Photo> photosOfAYear()
{
    std::vector<Photo> photos;
    for (int month = 1; month <= 12; ++month) {
        const QString file = QStringLiteral("Originals/2011/Trip/IMG_%1.JPG").arg(month, 4, 10, QLatin1Char('0'));
        photos.push_back({.id = month, .date = utcDate(2011, month, 15, 12), .files = {ImageFile::original(file)}});
    }
    return photos;
}

class LibraryTimeZoneTest : public IPhoto8ReaderTest
{
protected:
    void TearDown() override
    {
        platform::TimeZone::resetSystemOverride();
        IPhoto8ReaderTest::TearDown();
    }
};

} // namespace librarytimezonetest

using namespace librarytimezonetest;

TEST_F(LibraryTimeZoneTest, TheWritersZoneIsToldFromTheAlbumDataDates)
{
    // The machine reading is in none of the writers' zones.
    platform::TimeZone::setSystemOverride(*platform::TimeZone::named(QStringLiteral("Asia/Kolkata")));
    for (const char* writerName : {"America/Phoenix", "Europe/Amsterdam", "Australia/Sydney", "UTC"}) {
        SCOPED_TRACE(writerName);
        LibraryDescription description = oneEventLibrary(photosOfAYear());
        description.writerTimeZone = QString::fromLatin1(writerName);
        const BuiltLibrary built = build(description);
        const std::optional<platform::TimeZone> found =
            VLLibraryWritingTimeZone(built.filePath(QStringLiteral("AlbumData.xml")));
        ASSERT_TRUE(found);
        // A zone of the same offsets, whatever its name.
        const platform::TimeZone writer = *platform::TimeZone::named(QString::fromLatin1(writerName));
        for (const Photo& photo : description.photos)
            EXPECT_EQ(found->secondsFromGMT(photo.date), writer.secondsFromGMT(photo.date)) << photo.id;
    }
}

TEST_F(LibraryTimeZoneTest, AFileWithoutBothDatesTellsNoZone)
{
    LibraryDescription description = oneEventLibrary(photosOfAYear());
    description.albumData.gmtDates = false;  // as iPhoto 7 and earlier wrote
    const BuiltLibrary built = build(description);
    EXPECT_FALSE(VLLibraryWritingTimeZone(built.filePath(QStringLiteral("AlbumData.xml"))));
    EXPECT_FALSE(VLLibraryWritingTimeZone(built.path + QStringLiteral("/no such file.xml")));

    // Entries that are no pair of numbers are passed over.
    const QByteArray xml = "<dict><key>DateAsTimerInterval</key><real>abc</real>"
                           "<key>DateAsTimerIntervalGMT</key><real>100</real></dict>"
                           "<dict><key>DateAsTimerInterval</key><real>25300</real>"
                           "<key>DateAsTimerIntervalGMT</key><string>100</string></dict>"
                           "<dict><key>DateAsTimerInterval</key><real>1e300</real>"
                           "<key>DateAsTimerIntervalGMT</key><real>-1e300</real></dict>";
    EXPECT_TRUE(VLDateOffsetSamplesFromAlbumData(xml).empty());
}

TEST_F(LibraryTimeZoneTest, IPhoto8DayDatesAreReadInTheWritersZone)
{
    // Written in Amsterdam: a summer day counts its daylight-saving hour.
    LibraryDescription description = oneEventLibrary(photosOfAYear());
    description.writerTimeZone = QStringLiteral("Europe/Amsterdam");
    for (const char* reading : {"UTC", "America/Los_Angeles"}) {
        SCOPED_TRACE(reading);
        platform::TimeZone::setSystemOverride(*platform::TimeZone::named(QString::fromLatin1(reading)));
        const Read read = readLibrary(description);
        ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
        for (const Photo& photo : description.photos)
            EXPECT_EQ(read.archive->photoWithID(photo.id)->date(), std::optional<platform::Date>(photo.date)) << photo.id;
        EXPECT_EQ(logLines(QStringLiteral("Dates were written in the time zone")).size(), 1);
        m_log->clear();
    }

    // Without album data nothing tells the zone: no daylight-saving hour is
    // counted (a summer photo reads an hour late), and the log says so.
    description.damage.albumData = AlbumDataDamage::Missing;
    const Read read = readLibrary(description);
    ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
    EXPECT_EQ(read.archive->photoWithID(1)->date(), std::optional<platform::Date>(utcDate(2011, 1, 15, 12)));
    EXPECT_EQ(read.archive->photoWithID(7)->date(), std::optional<platform::Date>(utcDate(2011, 7, 15, 13)));
    EXPECT_EQ(logLines(QStringLiteral("does not tell the time zone")).size(), 1);
}
