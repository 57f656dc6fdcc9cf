// The operations of the stand-in's iPhoto 8 library read back through
// Varnel's iPhoto 8 reader: the sequence of every operation gives exactly
// what was applied; iPhoto 8's roll naming on import; the fixtures' sample
// library opens, takes each operation and still reads.

#include "tests/StandIns/Library/StandInLibraryTestSupport.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/SmartConditionsWriter.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace standintest;
using standin::AlbumKind;
using standin::Id;
using standin::IPhoto8Library;
using standin::LibraryFormat;
using standin::LibraryVersion;

namespace {

const LibraryVersion ReadBackIPhoto812{LibraryFormat::IPhoto8, QStringLiteral("8.1.2")};

// iPhoto 8's archived conditions: rating at least 4.
QByteArray ratingAtLeastFour()
{
    return fixtures::archivedSmartConditions(
        {{{QStringLiteral("Type"), platform::Value(6)}, {QStringLiteral("Operation"), platform::Value(5)},
          {QStringLiteral("IntArg1"), platform::Value(4)}}});
}

class IPhoto8ReadBack : public StandInLibraryTest
{
};

const char* const IPhoto8EverythingReadBack[] = {
    "album Rated #1 (smrt): [beach] comment=-",
    "album Trips #0 (fldr): [Second beach, beach, harbour, dunes] comment=-",
    "album Trips/Best #0 (albm): [Second beach, beach, harbour] comment=-",
    "album Trips/Inner #1 (fldr): [] comment=-",
    "album Trips/Other #2 (albm): [dunes] comment=-",
    "event Roll 2: [harbour] key=harbour",
    "event Roll 3: [dunes] key=dunes",
    "event Summer trip: [beach, dunes, Second beach] key=dunes",
    "library: 4 photos",
    "photo Second beach: date=2012-07-04 12:00:00 +0000 rating=0 hidden=0 flagged=0 visible=1 comment=- latitude=- "
    "longitude=- keywords=[] current=Originals editState=0",
    "photo beach: date=2012-07-01 09:30:00 +0000 rating=4 hidden=0 flagged=1 visible=1 comment=Sunset latitude=- "
    "longitude=- keywords=[Sea] current=Modified editState=1",
    "photo dunes: date=2012-07-01 11:00:00 +0000 rating=0 hidden=1 flagged=0 visible=1 comment=- latitude=- "
    "longitude=- keywords=[Family, Sea] current=Originals editState=0",
    "photo dunes: date=2012-07-01 11:00:00 +0000 rating=0 hidden=0 flagged=0 visible=0 comment=- latitude=- "
    "longitude=- keywords=[] current=Originals editState=0",
    "photo harbour: date=2012-07-03 18:00:00 +0000 rating=0 hidden=0 flagged=0 visible=1 comment=- latitude=43.5 "
    "longitude=7.25 keywords=[] current=Originals editState=0",
    "trash: [dunes]",
};

} // namespace

// Every operation, applied to a new iPhoto 8.1.2 library, reads back as
// applied: counts, names, keywords, album tree, membership and order, the
// smart album's list, trash, hidden and flagged, ratings, dates, places,
// roll names and key photos, and the edited file as the current image.
TEST_F(IPhoto8ReadBack, everyOperationReadsBackAsApplied)
{
    QStringList expected;
    for (const char* line : IPhoto8EverythingReadBack)
        expected << QString::fromUtf8(line);
    expected.sort();
    auto library = newIPhoto8Library(QStringLiteral("iPhoto 8.1.2"));
    ASSERT_NE(library, nullptr);
    applyEverything(*library, ratingAtLeastFour());
    if (HasFatalFailure())
        return;
    const QString path = library->path();
    library.reset();
    const ReadBack read = readBack(path);
    ASSERT_EQ(read.error, nullptr) << read.error;
    EXPECT_EQ(read.text(), expected.join(u'\n'));
    EXPECT_EQ(integrityProblems(path), QStringList());
    EXPECT_EQ(unreferencedOriginals(path), QStringList());
}

// iPhoto 8 names a roll after the folder it imports and lists the folder's
// photos in case-insensitive name order; loose files make "Roll N"; the
// request's event name wins over both.
TEST_F(IPhoto8ReadBack, importsMakeRollsAsIPhoto8Did)
{
    const QStringList loose = dropFiles(QStringLiteral("Drop"), {{QStringLiteral("b.jpg"), fixtures::utcDate(2013, 1, 2)},
                                                                 {QStringLiteral("A.jpg"), fixtures::utcDate(2013, 1, 3)},
                                                                 {QStringLiteral("c.JPG"), fixtures::utcDate(2013, 1, 1)},
                                                                 {QStringLiteral("readme.txt"), std::nullopt}});
    const QString folder = QFileInfo(loose[0]).absolutePath();
    auto library = newIPhoto8Library(QStringLiteral("rolls"));
    ASSERT_NE(library, nullptr);
    platform::ErrorPtr error;
    const auto fromFolder = library->importFiles({{folder}, QString()}, {}, &error);
    ASSERT_TRUE(fromFolder) << error;
    ASSERT_EQ(fromFolder->photos.size(), 3u);
    ASSERT_EQ(fromFolder->skipped.size(), 1u);
    ASSERT_EQ(fromFolder->events.size(), 1u);
    const auto fromFiles = library->importFiles({{loose[1], loose[0]}, QString()}, {}, &error);
    ASSERT_TRUE(fromFiles) << error;
    const auto named = library->importFiles({{folder}, QStringLiteral("Named")}, {}, &error);
    ASSERT_TRUE(named) << error;
    const QString path = library->path();
    library.reset();

    const ReadBack read = readBack(path);
    ASSERT_EQ(read.error, nullptr) << read.error;
    const QStringList events = read.lines.filter(QRegularExpression(QStringLiteral("^event ")));
    EXPECT_EQ(events, (QStringList{QStringLiteral("event Drop: [A, b, c] key=A"), QStringLiteral("event Named: [A, b, c] key=A"),
                                   QStringLiteral("event Roll 2: [A, b] key=A")}))
        << read.text().toStdString();
    EXPECT_EQ(unreferencedOriginals(path), QStringList());
}

// The fixtures' iPhoto 8 sample library opens, takes one of each operation
// on its own photos and albums, and still reads, with the changes.
TEST_F(IPhoto8ReadBack, theFixturesSampleLibraryTakesEachOperation)
{
    fixtures::LibraryDescription description = fixtures::sampleIPhoto8Library();
    description.name = QStringLiteral("Sample 8");
    const fixtures::BuiltLibrary built = buildLibrary(description);
    const ReadBack before = readBack(built.path);
    ASSERT_EQ(before.error, nullptr) << before.error;

    platform::ErrorPtr error;
    auto library = IPhoto8Library::open(built.path, ReadBackIPhoto812, &error);
    ASSERT_NE(library, nullptr) << error;
    const Id photo = 2, event = 1, album = 100;
    const auto imported = library->importFiles({everythingFiles().mid(0, 1), QStringLiteral("Added")}, {}, &error);
    ASSERT_TRUE(imported) << error;
    const Id added = imported->photos.at(0).photo;
    EXPECT_GT(added, 3);
    const auto keyword = library->findOrAddKeyword(QStringLiteral("Added keyword"), &error);
    ASSERT_TRUE(keyword) << error;
    EXPECT_EQ(library->findOrAddKeyword(QStringLiteral("Holiday"), &error), std::optional<Id>(1));
    EXPECT_TRUE(library->assignKeywords({*keyword}, {photo, added}, &error)) << error;
    const auto folder = library->createAlbum(QStringLiteral("New folder"), AlbumKind::Folder, {}, &error);
    ASSERT_TRUE(folder) << error;
    EXPECT_LT(*folder, 999000);
    EXPECT_GT(*folder, 101);
    EXPECT_TRUE(library->moveAlbum(album, *folder, 0, &error)) << error;
    EXPECT_TRUE(library->addPhotosToAlbum(album, {added}, &error)) << error;
    EXPECT_TRUE(library->changePhoto(photo, {.name = QStringLiteral("Changed"), .rating = 2}, &error)) << error;
    EXPECT_TRUE(library->changeEvent(event, {.name = QStringLiteral("Renamed event"), .comment = QStringLiteral("Windy")}, &error)) << error;
    EXPECT_EQ(library->eventComment(event), QStringLiteral("Windy"));
    EXPECT_TRUE(library->recordEditedVersion(photo, {.imagePath = everythingFiles()[5]}, &error)) << error;
    EXPECT_TRUE(library->regenerateImages({photo}, standin::RegenerateKind::Thumbnails, &error)) << error;
    EXPECT_TRUE(library->movePhotosToTrash({added}, &error)) << error;
    library.reset();

    const ReadBack after = readBack(built.path);
    ASSERT_EQ(after.error, nullptr) << after.error;
    EXPECT_EQ(after.photoCount, before.photoCount + 1);
    const QString text = after.text();
    EXPECT_TRUE(after.lines.filter(QStringLiteral("photo Changed: ")).value(0).contains(QStringLiteral("rating=2 "))) << text.toStdString();
    EXPECT_TRUE(after.lines.filter(QStringLiteral("photo Changed: ")).value(0).contains(QStringLiteral("current=Modified "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("keywords=[Added keyword"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("event Renamed event: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("album New folder/Favourites #0 (albm): [Changed, Cliffs, beach]"))) << text.toStdString();
    // The sample has no trash album row: the trashed photo shows as not visible.
    const QStringList addedLines = after.lines.filter(QStringLiteral("photo beach: "));
    ASSERT_EQ(addedLines.size(), 1) << text.toStdString();
    EXPECT_TRUE(addedLines[0].contains(QStringLiteral(" visible=0 "))) << addedLines[0].toStdString();
    EXPECT_EQ(integrityProblems(built.path), QStringList());
}

// What the library refuses: a built-in album moved or filled, a folder put
// into itself, an unknown object, a value out of range; each refusal leaves
// the library as it was.
TEST_F(IPhoto8ReadBack, refusalsChangeNothing)
{
    auto library = newIPhoto8Library(QStringLiteral("refusals"));
    ASSERT_NE(library, nullptr);
    platform::ErrorPtr error;
    const auto imported = library->importFiles({everythingFiles().mid(0, 1), QString()}, {}, &error);
    ASSERT_TRUE(imported) << error;
    const Id photo = imported->photos.at(0).photo;
    const auto outer = library->createAlbum(QStringLiteral("Outer"), AlbumKind::Folder, {}, &error);
    const auto inner = library->createAlbum(QStringLiteral("Inner"), AlbumKind::Folder, {}, &error);
    ASSERT_TRUE(outer && inner) << error;
    ASSERT_TRUE(library->moveAlbum(*inner, *outer, 0, &error)) << error;
    const QString path = library->path();
    library.reset();
    const ReadBack before = readBack(path);

    platform::ErrorPtr opened;
    library = IPhoto8Library::open(path, ReadBackIPhoto812, &opened);
    ASSERT_NE(library, nullptr) << opened;
    const struct
    {
        const char* what;
        std::function<bool(platform::ErrorPtr*)> operation;
        standin::LibraryErrorCode code;
    } rows[] = {
        {"folder into its own child", [&](platform::ErrorPtr* e) { return library->moveAlbum(*outer, *inner, 0, e); }, standin::LibraryErrorCode::InvalidArgument},
        {"library album moved", [&](platform::ErrorPtr* e) { return library->moveAlbum(999000, *outer, 0, e); }, standin::LibraryErrorCode::InvalidArgument},
        {"photos into a folder", [&](platform::ErrorPtr* e) { return library->addPhotosToAlbum(*outer, {photo}, e); }, standin::LibraryErrorCode::InvalidArgument},
        {"photos into the flagged album", [&](platform::ErrorPtr* e) { return library->addPhotosToAlbum(999035, {photo}, e); }, standin::LibraryErrorCode::InvalidArgument},
        {"unknown photo", [&](platform::ErrorPtr* e) { return library->changePhoto(4242, {.rating = 1}, e); }, standin::LibraryErrorCode::NoSuchObject},
        {"rating 6", [&](platform::ErrorPtr* e) { return library->changePhoto(photo, {.rating = 6}, e); }, standin::LibraryErrorCode::InvalidArgument},
        {"unknown keyword", [&](platform::ErrorPtr* e) { return library->assignKeywords({77}, {photo}, e); }, standin::LibraryErrorCode::NoSuchObject},
        {"key photo of another roll", [&](platform::ErrorPtr* e) { return library->changeEvent(imported->events[0], {.keyPhoto = 4242}, e); }, standin::LibraryErrorCode::InvalidArgument},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        platform::ErrorPtr failure;
        EXPECT_FALSE(row.operation(&failure));
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->code(), static_cast<std::int64_t>(row.code));
    }
    library.reset();
    EXPECT_EQ(readBack(path).text(), before.text());
}
