// The operations of the stand-in library read back through Varnel's iPhoto 9
// and Aperture reader: one sequence applied to new libraries of every format
// gives exactly what was applied; the fixtures' sample libraries open, take
// each operation and still read.

#include "tests/StandIns/Library/StandInLibraryTestSupport.h"

#include "tests/fixtures/ExampleLibraries.h"

#include "Platform/Foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

using namespace standintest;
using standin::AlbumKind;
using standin::Id;
using standin::LibraryFormat;
using standin::LibraryVersion;
using standin::RedRockLibrary;

namespace {

const LibraryVersion ReadBackVersions[] = {
    {LibraryFormat::IPhoto9, QStringLiteral("9.2.3")},
    {LibraryFormat::IPhoto9, QStringLiteral("9.3.2")},
    {LibraryFormat::IPhoto9, QStringLiteral("9.4.3")},
    {LibraryFormat::IPhoto9, QStringLiteral("9.6.1")},
    {LibraryFormat::Aperture, QStringLiteral("3.4.5")},
};

QString describe(const LibraryVersion& version)
{
    return (version.format == LibraryFormat::Aperture ? QStringLiteral("Aperture ") : QStringLiteral("iPhoto "))
        + version.version;
}

// A smart album's conditions as the plug-in hands them over: a keyed archive
// of the query (rating at least 4).
QByteArray ratingQuery()
{
    platform::ValueDictionary subquery{{QStringLiteral("queryIsEnabled"), platform::Value(true)},
                                       {QStringLiteral("queryClassName"), platform::Value("RKSingleItemQuery")},
                                       {QStringLiteral("queryType"), platform::Value(6)},
                                       {QStringLiteral("queryQualifier"), platform::Value(10)},
                                       {QStringLiteral("queryFirstValue"), platform::Value(4)}};
    platform::ValueDictionary query{{QStringLiteral("queryIsEnabled"), platform::Value(1)},
                                    {QStringLiteral("queryMatchType"), platform::Value(1)},
                                    {QStringLiteral("querySubqueries"), platform::Value(platform::ValueArray{platform::Value(subquery)})}};
    platform::ErrorPtr error;
    return platform::KeyedArchiver::archivedData(platform::Value(query), &error);
}

class RedRockReadBack : public StandInLibraryTest
{
protected:
    QStringList files() { return everythingFiles(); }
    void applyEverything(standin::StandInLibrary& library) { StandInLibraryTest::applyEverything(library, ratingQuery()); }
};

const char* const EverythingReadBack[] = {
    "album Rated #1 (smrt): [] comment=-",
    "album Trips #0 (fldr): [Second beach, beach, harbour, dunes] comment=-",  // a folder shows what its albums hold
    "album Trips/Best #0 (albm): [Second beach, beach, harbour] comment=Best of the summer",
    "album Trips/Inner #1 (fldr): [] comment=-",
    "album Trips/Other #2 (albm): [dunes] comment=-",
    "event (no name): [dunes] key=dunes",
    "event (no name): [harbour] key=harbour",
    "event Summer trip: [beach, dunes, Second beach] key=dunes",
    "library: 4 photos",
    "photo Second beach: date=2012-07-04 12:00:00 +0000 rating=0 hidden=0 flagged=0 visible=1 comment=- latitude=- "
    "longitude=- keywords=[] current=Masters editState=0",
    "photo beach: date=2012-07-01 09:30:00 +0000 rating=4 hidden=0 flagged=1 visible=1 comment=Sunset latitude=- "
    "longitude=- keywords=[Sea] current=Previews editState=1",
    "photo dunes: date=2012-07-01 11:00:00 +0000 rating=0 hidden=1 flagged=0 visible=1 comment=- latitude=- "
    "longitude=- keywords=[Family, Sea] current=Masters editState=0",
    "photo dunes: date=2012-07-01 11:00:00 +0000 rating=0 hidden=0 flagged=0 visible=0 comment=- latitude=- "
    "longitude=- keywords=[] current=Masters editState=0",
    "photo harbour: date=2012-07-03 18:00:00 +0000 rating=0 hidden=0 flagged=0 visible=1 comment=- latitude=43.5 "
    "longitude=7.25 keywords=[] current=Masters editState=0",
    "trash: [dunes]",
};

} // namespace

// Every operation, applied to a new library of each format, reads back as
// applied: counts, names, keywords, album tree, membership and order, trash,
// hidden and flagged, ratings, dates, places, event names and key photos,
// and the edited preview as the current image.
TEST_F(RedRockReadBack, everyOperationReadsBackAsAppliedInEveryFormat)
{
    QStringList expected;
    for (const char* line : EverythingReadBack)
        expected << QString::fromUtf8(line);
    expected.sort();
    for (const LibraryVersion& version : ReadBackVersions) {
        SCOPED_TRACE(describe(version).toStdString());
        auto library = newLibrary(describe(version), version);
        ASSERT_NE(library, nullptr);
        applyEverything(*library);
        if (HasFatalFailure())
            return;
        const QString path = library->path();
        library.reset();
        const ReadBack read = readBack(path);
        ASSERT_EQ(read.error, nullptr) << read.error;
        // An iPhoto library keeps the smart album's list (rating at least 4)
        // in its AlbumData files, which the reader takes; Aperture has none.
        QStringList expectedHere = expected;
        if (version.format == LibraryFormat::IPhoto9)
            expectedHere.replaceInStrings(QStringLiteral("album Rated #1 (smrt): []"), QStringLiteral("album Rated #1 (smrt): [beach]"));
        EXPECT_EQ(read.text(), expectedHere.join(u'\n'));
        EXPECT_EQ(integrityProblems(path), QStringList());
        EXPECT_EQ(unreferencedMasters(path), QStringList());
    }
}

// The fixtures' sample library of each format opens, takes one of each
// operation on its own photos and albums, and still reads, with the changes.
TEST_F(RedRockReadBack, theFixturesSampleLibrariesTakeEachOperation)
{
    const struct
    {
        fixtures::LibraryKind kind;
        LibraryVersion version;
    } rows[] = {
        {fixtures::LibraryKind::IPhoto9, {LibraryFormat::IPhoto9, QStringLiteral("9.2.3")}},
        {fixtures::LibraryKind::IPhoto9, {LibraryFormat::IPhoto9, QStringLiteral("9.3.2")}},
        {fixtures::LibraryKind::IPhoto9, {LibraryFormat::IPhoto9, QStringLiteral("9.4.3")}},
        {fixtures::LibraryKind::IPhoto9, {LibraryFormat::IPhoto9, QStringLiteral("9.6.1")}},
        {fixtures::LibraryKind::Aperture, {LibraryFormat::Aperture, QStringLiteral("3.4.5")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(describe(row.version).toStdString());
        fixtures::LibraryDescription description = fixtures::sampleVersion9Library(row.kind, row.version.version);
        description.name = describe(row.version);
        const fixtures::BuiltLibrary built = buildLibrary(description);
        const ReadBack before = readBack(built.path);
        ASSERT_EQ(before.error, nullptr) << before.error;

        platform::ErrorPtr error;
        auto library = RedRockLibrary::open(built.path, row.version, &error);
        ASSERT_NE(library, nullptr) << error;
        // The sample's first photo and event, and its album "Favourites" in folder "Trips".
        const fixtures::Photo& photo = description.photos.front();
        const fixtures::Event& event = description.events.front();
        const Id album = 101;
        const auto imported = library->importFiles({files().mid(0, 1), QStringLiteral("Added")}, {}, &error);
        ASSERT_TRUE(imported) << error;
        const Id added = imported->photos.at(0).photo;
        const auto keyword = library->findOrAddKeyword(QStringLiteral("Added keyword"), &error);
        ASSERT_TRUE(keyword) << error;
        EXPECT_TRUE(library->assignKeywords({*keyword}, {photo.id, added}, &error)) << error;
        const auto folder = library->createAlbum(QStringLiteral("New folder"), AlbumKind::Folder, {}, &error);
        ASSERT_TRUE(folder) << error;
        EXPECT_TRUE(library->moveAlbum(album, *folder, 0, &error)) << error;
        EXPECT_TRUE(library->addPhotosToAlbum(album, {added}, &error)) << error;
        EXPECT_TRUE(library->setAlbumAnnotation(album, QStringLiteral("Annotated"), &error)) << error;
        EXPECT_TRUE(library->changePhoto(photo.id, {.name = QStringLiteral("Changed"), .rating = 2}, &error)) << error;
        EXPECT_TRUE(library->changeEvent(event.id, {.name = QStringLiteral("Renamed event")}, &error)) << error;
        EXPECT_TRUE(library->recordEditedVersion(photo.id, {.imagePath = files()[5]}, &error)) << error;
        EXPECT_TRUE(library->regenerateImages({photo.id}, standin::RegenerateKind::Thumbnails, &error)) << error;
        EXPECT_TRUE(library->movePhotosToTrash({added}, &error)) << error;
        library.reset();

        const ReadBack after = readBack(built.path);
        ASSERT_EQ(after.error, nullptr) << after.error;
        EXPECT_EQ(after.photoCount, before.photoCount + 1);
        const QString text = after.text();
        EXPECT_TRUE(text.contains(QStringLiteral("photo Changed: "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("rating=2"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("keywords=[Added keyword"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("event Renamed event: "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("album New folder/"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("comment=Annotated"))) << text.toStdString();
        // The sample has no trash album row: the added photo shows as not visible.
        const QStringList addedLines = after.lines.filter(QStringLiteral("photo beach: "));
        ASSERT_EQ(addedLines.size(), 1) << text.toStdString();
        EXPECT_TRUE(addedLines[0].contains(QStringLiteral(" visible=0 "))) << addedLines[0].toStdString();
        EXPECT_EQ(integrityProblems(built.path), QStringList());
    }
}
