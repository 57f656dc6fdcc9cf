// AlbumData.xml and iLifeShared/AlbumData2.xml of the iPhoto 9 stand-in:
// the modification date moves with the library and only with it; the file
// is written before the library closes; before 9.4 the smart, flagged and
// last-months lists live in iLifeShared/AlbumData2.xml, from 9.4 on in
// AlbumData.xml; smart lists follow the photos, and the built-in flagged and
// last-months albums of a library the application made list the flagged
// photos and those of the last year; Aperture writes neither.

#include "tests/StandIns/Library/StandInLibraryTestSupport.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/KeyedArchiveWriter.h"
#include "tests/fixtures/LibraryBuilder.h"

#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

using namespace standintest;
using fixtures::ArchivedValue;
using standin::AlbumKind;
using standin::Id;
using standin::LibraryFormat;

namespace {

const QDateTime RedRockLongAgo = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);

// A smart album's query: the rating at least `rating`.
QByteArray ratingAtLeast(int rating)
{
    const ArchivedValue condition = ArchivedValue::dictionary(
        {{QStringLiteral("queryIsEnabled"), ArchivedValue::fromBool(true)},
         {QStringLiteral("queryClassName"), ArchivedValue::fromString(QStringLiteral("RKSingleItemQuery"))},
         {QStringLiteral("queryType"), ArchivedValue::fromInteger(6)},
         {QStringLiteral("queryQualifier"), ArchivedValue::fromInteger(10)},
         {QStringLiteral("queryFirstValue"), ArchivedValue::fromInteger(rating)}});
    return fixtures::keyedArchive(fixtures::smartAlbumQuery(true, 1, {condition}));
}

class RedRockAlbumData : public StandInLibraryTest
{
protected:
    void age(const QString& file)
    {
        QFile handle(file);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(RedRockLongAgo, QFileDevice::FileModificationTime));
    }
    QDateTime modified(const QString& file) { return QFileInfo(file).fileTime(QFileDevice::FileModificationTime); }
    platform::Value plist(const QString& file)
    {
        platform::ErrorPtr error;
        const platform::Value value = platform::readPropertyListFile(file, nullptr, &error);
        EXPECT_EQ(error, nullptr) << error;
        return value;
    }
    // An album's photo ids by "KeyList" (AlbumData.xml) or "KeyListString"
    // (AlbumData2.xml), joined by commas; none: no such album.
    std::optional<QString> albumList(const QString& file, Id album)
    {
        const platform::Value albums = plist(file).value(QStringLiteral("List of Albums"));
        for (const platform::Value& entry : albums.array()) {
            if (entry.value(QStringLiteral("AlbumId")).toInt64() != album)
                continue;
            if (entry.value(QStringLiteral("KeyListString")).isString())
                return entry.value(QStringLiteral("KeyListString")).toString();
            QStringList ids;
            const platform::Value keys = entry.value(QStringLiteral("KeyList"));
            for (const platform::Value& id : keys.array())
                ids << id.toString();
            return ids.join(QLatin1Char(','));
        }
        return std::nullopt;
    }
};

} // namespace

// A no-op leaves AlbumData.xml and its date alone; a change rewrites it with
// a later date; a change made just before closing is in the file once the
// library is gone; reopening without a change keeps the date.
TEST_F(RedRockAlbumData, theDateOfA943LibraryMovesOnlyWhenTheLibraryChanged)
{
    const standin::LibraryVersion version{LibraryFormat::IPhoto9, QStringLiteral("9.4.3")};
    auto library = newLibrary(QStringLiteral("dates"), version);
    ASSERT_NE(library, nullptr);
    platform::ErrorPtr error;
    const auto imported = library->importFiles({everythingFiles().mid(0, 2), QString()}, {}, &error);
    ASSERT_TRUE(imported) << error;
    const Id beach = imported->photos[0].photo;
    const auto keyword = library->findOrAddKeyword(QStringLiteral("Sea"), &error);
    ASSERT_TRUE(keyword && library->assignKeywords({*keyword}, {beach}, &error)) << error;
    ASSERT_TRUE(library->flushAlbumData(&error)) << error;
    const QString file = library->path() + QStringLiteral("/AlbumData.xml");
    ASSERT_TRUE(QFileInfo::exists(file));
    age(file);

    // A no-op: the keyword it has. (Assigning it again moves the photo's
    // metadata date, so that is a change.)
    ASSERT_EQ(library->findOrAddKeyword(QStringLiteral("Sea"), &error), keyword);
    ASSERT_TRUE(library->flushAlbumData(&error)) << error;
    EXPECT_EQ(modified(file), RedRockLongAgo);

    ASSERT_TRUE(library->changePhoto(beach, {.rating = 3}, &error)) << error;
    ASSERT_TRUE(library->flushAlbumData(&error)) << error;
    EXPECT_GT(modified(file), RedRockLongAgo);
    const platform::Value photo = plist(file).value(QStringLiteral("Master Image List")).value(QString::number(beach));
    EXPECT_EQ(photo.value(QStringLiteral("Rating")).toInt64(), 3);
    EXPECT_TRUE(photo.value(QStringLiteral("ImagePath")).toString().startsWith(library->path() + QStringLiteral("/Masters/")));
    EXPECT_EQ(plist(file).value(QStringLiteral("Application Version")).toString(), QStringLiteral("9.4.3"));

    ASSERT_TRUE(library->changePhoto(beach, {.name = QStringLiteral("Before quitting")}, &error)) << error;
    const QString path = library->path();
    library.reset();
    EXPECT_EQ(plist(file).value(QStringLiteral("Master Image List")).value(QString::number(beach)).value(QStringLiteral("Caption")).toString(),
              QStringLiteral("Before quitting"));
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".standin-new")));

    age(file);
    library = standin::RedRockLibrary::open(path, version, &error);
    ASSERT_NE(library, nullptr) << error;
    library.reset();
    EXPECT_EQ(modified(file), RedRockLongAgo);
}

// Where each version keeps the smart, flagged and last-months lists, and
// what the lists hold: a rating condition follows the ratings, an archive
// that does not decode lists nothing, keywords appear only before 9.4, and
// Aperture writes no AlbumData files at all.
TEST_F(RedRockAlbumData, smartListsLiveWhereEachVersionKeepsThem)
{
    struct Row
    {
        LibraryFormat format;
        const char* version;
        bool albumData;      // AlbumData.xml in the library folder
        bool albumData2;     // iLifeShared/AlbumData2.xml, with the smart lists
    };
    const Row rows[] = {
        {LibraryFormat::IPhoto9, "9.2.3", true, true},
        {LibraryFormat::IPhoto9, "9.3.2", true, true},
        {LibraryFormat::IPhoto9, "9.4.3", true, false},
        {LibraryFormat::IPhoto9, "9.6.1", true, false},
        {LibraryFormat::Aperture, "3.4.5", false, false},
    };
    int count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        auto library = newLibrary(QStringLiteral("lists %1").arg(++count), {row.format, QString::fromLatin1(row.version)});
        ASSERT_NE(library, nullptr);
        platform::ErrorPtr error;
        const auto imported = library->importFiles({everythingFiles().mid(0, 3), QString()}, {}, &error);
        ASSERT_TRUE(imported) << error;
        ASSERT_EQ(imported->photos.size(), 3u);
        const Id first = imported->photos[0].photo, second = imported->photos[1].photo;
        const auto keyword = library->findOrAddKeyword(QStringLiteral("Sea"), &error);
        const auto rated = library->createAlbum(QStringLiteral("Rated"), AlbumKind::SmartAlbum, ratingAtLeast(2), &error);
        const auto broken = library->createAlbum(QStringLiteral("Broken"), AlbumKind::SmartAlbum, QByteArray("bplist00garbage"), &error);
        const auto plain = library->createAlbum(QStringLiteral("Plain"), AlbumKind::Album, {}, &error);
        ASSERT_TRUE(keyword && rated && broken && plain) << error;
        ASSERT_TRUE(library->assignKeywords({*keyword}, {first}, &error)) << error;
        ASSERT_TRUE(library->addPhotosToAlbum(*plain, {second, first}, &error)) << error;
        ASSERT_TRUE(library->changePhoto(second, {.rating = 4}, &error)) << error;
        ASSERT_TRUE(library->changePhoto(first, {.flagged = true}, &error)) << error;
        ASSERT_TRUE(library->flushAlbumData(&error)) << error;

        const QString file = library->path() + QStringLiteral("/AlbumData.xml");
        const QString second2 = library->path() + QStringLiteral("/iLifeShared/AlbumData2.xml");
        EXPECT_EQ(QFileInfo::exists(file), row.albumData);
        EXPECT_EQ(QFileInfo::exists(second2), row.albumData2);
        EXPECT_FALSE(QFileInfo::exists(library->path() + QStringLiteral("/AlbumData2.xml")));
        if (!row.albumData)
            continue;
        const QString lists = row.albumData2 ? second2 : file;
        EXPECT_EQ(albumList(lists, *rated), QString::number(second));
        EXPECT_EQ(albumList(lists, *broken), QString());
        EXPECT_EQ(albumList(file, *plain), QStringLiteral("%1,%2").arg(second).arg(first));
        EXPECT_EQ(albumList(file, 4), QStringLiteral("%1,%2,%3").arg(first).arg(second).arg(imported->photos[2].photo));
        if (row.albumData2) {
            EXPECT_EQ(albumList(file, *rated), std::nullopt) << "before 9.4 AlbumData.xml lists no smart album";
            EXPECT_EQ(albumList(second2, *plain), std::nullopt);
        }
        const platform::Value keywords = plist(file).value(QStringLiteral("List of Keywords"));
        EXPECT_EQ(keywords.value(QString::number(*keyword)).toString(), row.albumData2 ? QStringLiteral("Sea") : QString());
        EXPECT_TRUE(plist(file).value(QStringLiteral("Master Image List")).value(QString::number(first)).value(QStringLiteral("Flagged")).toBool());

        // The list follows the photos.
        ASSERT_TRUE(library->changePhoto(second, {.rating = 1}, &error)) << error;
        ASSERT_TRUE(library->changePhoto(first, {.rating = 5}, &error)) << error;
        ASSERT_TRUE(library->flushAlbumData(&error)) << error;
        EXPECT_EQ(albumList(lists, *rated), QString::number(first));
    }
}

// A library the application made, with its built-in flagged and last-months
// albums: once the stand-in changed it, the flagged album lists the flagged
// photos and the last-months album the photos of the year before now, in
// AlbumData.xml from 9.4 on and in iLifeShared/AlbumData2.xml before.
TEST_F(RedRockAlbumData, builtInFlaggedAndLastMonthsListsFollowThePhotos)
{
    int count = 0;
    for (const char* version : {"9.2.3", "9.4.3"}) {
        SCOPED_TRACE(version);
        fixtures::LibraryDescription description =
            fixtures::sampleVersion9Library(fixtures::LibraryKind::IPhoto9, QString::fromLatin1(version));
        description.name = QStringLiteral("built-in %1").arg(++count);
        for (const auto& [id, name] : {std::pair<Id, const char*>{fixtures::SpecialAlbum::Flagged, "Flagged"},
                                       {fixtures::SpecialAlbum::LastMonths, "Last 12 Months"}}) {
            if (std::none_of(description.albums.begin(), description.albums.end(),
                             [&](const fixtures::Album& album) { return album.id == id; }))
                description.albums.push_back({.id = id, .name = QString::fromLatin1(name)});
        }
        // One photo of last week (not the trashed one: a trashed version is in no list); the
        // sample's others are years old.
        fixtures::Photo& recent = *std::find_if(description.photos.rbegin(), description.photos.rend(),
                                                [](const fixtures::Photo& photo) { return !photo.version9.inTrash; });
        recent.date = platform::Date(platform::Date::now().timeIntervalSinceReferenceDate() - 7 * 86400.0);
        const fixtures::BuiltLibrary built = buildLibrary(description);

        platform::ErrorPtr error;
        const standin::LibraryVersion libraryVersion{LibraryFormat::IPhoto9, QString::fromLatin1(version)};
        auto library = standin::RedRockLibrary::open(built.path, libraryVersion, &error);
        ASSERT_NE(library, nullptr) << error;
        const Id flagged = description.photos.front().id;
        ASSERT_TRUE(library->changePhoto(flagged, {.flagged = true}, &error)) << error;
        ASSERT_TRUE(library->flushAlbumData(&error)) << error;

        QStringList expectedFlagged;
        for (const fixtures::Photo& photo : description.photos) {
            if ((photo.id == flagged || photo.version9.flagged) && !photo.version9.inTrash)
                expectedFlagged << QString::number(photo.id);
        }
        const bool before94 = QString::fromLatin1(version) == QLatin1String("9.2.3");
        const QString lists = library->path() + (before94 ? QStringLiteral("/iLifeShared/AlbumData2.xml") : QStringLiteral("/AlbumData.xml"));
        EXPECT_EQ(albumList(lists, 10), expectedFlagged.join(QLatin1Char(',')));
        EXPECT_EQ(albumList(lists, 7), QString::number(recent.id));
    }
}
