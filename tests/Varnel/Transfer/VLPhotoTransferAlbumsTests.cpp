// The album step of the photo transfer: which albums are copied and how
// (names, types, combining, folders, the library album), what the skip lines
// and the smart-album refusals say, the destination's flagged album and its
// own smart albums, cancellation after a top-level album, and a folder that
// lies inside itself in damaged data.
//
// Libraries are fixture libraries read by the registry's readers; the
// operation is the version form that the installed iPhoto picks.

#include "Varnel/Transfer/PhotoTransferTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "tests/fixtures/SmartConditionsWriter.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace phototransfertest;
using fixtures::Album;
using fixtures::LibraryDescription;
using platform::fourCC;
using platform::Value;

namespace phototransferalbumstest {

constexpr int MarkDestination = TransferRun::MarkDestination;

// An iPhoto 8 smart album with archived conditions (all must match).
Album smartAlbum(fixtures::Id id, const QString& name, const std::vector<platform::ValueDictionary>& conditions)
{
    return {.id = id, .className = QStringLiteral("FilterAlbum"), .name = name, .siblingOrder = static_cast<int>(id),
            .conditions = fixtures::SmartConditions{.filterArrayData = fixtures::archivedSmartConditions(conditions)}};
}

platform::ValueDictionary ratingAtLeast(int rating)
{
    return {{QStringLiteral("Type"), Value(6)}, {QStringLiteral("Operation"), Value(5)},
            {QStringLiteral("IntArg1"), Value(rating)}};
}

Album album(fixtures::Id id, const QString& name, std::vector<fixtures::Id> photos, fixtures::Id parent = 0)
{
    return {.id = id, .name = name, .siblingOrder = static_cast<int>(id), .parent = parent,
            .photos = std::move(photos)};
}

// iPhoto 8's flagged album: its row, and its photos in AlbumData2.xml.
LibraryDescription withFlagged(LibraryDescription library, std::vector<fixtures::Id> photos)
{
    library.albums.push_back({.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged"),
                              .photos = photos});
    library.iPhoto8.albumData2Albums.push_back({.id = fixtures::SpecialAlbum::Flagged,
                                               .albumType = QStringLiteral("Flagged"),
                                               .name = QStringLiteral("Flagged"), .photos = photos});
    return library;
}

// The albums the run made (temporary ids), in the order made.
std::vector<VLAlbum*> insertedAlbums(VLArchive& archive)
{
    std::vector<VLAlbum*> made;
    for (VLAlbum* each : archive.albums().value_or(std::vector<VLAlbum*>{}))
        if (each->idValue() < 0)
            made.push_back(each);
    std::sort(made.begin(), made.end(), [](VLAlbum* a, VLAlbum* b) { return a->idValue() > b->idValue(); });
    return made;
}

QStringList albumNames(const std::vector<VLAlbum*>& albums)
{
    QStringList names;
    for (VLAlbum* each : albums)
        names << each->name();
    return names;
}

std::vector<VLAlbum*> albumsNamed(VLArchive& archive, const QString& name)
{
    std::vector<VLAlbum*> found;
    for (VLAlbum* each : archive.albums().value_or(std::vector<VLAlbum*>{}))
        if (each->name() == name)
            found.push_back(each);
    return found;
}

// The names of an album's photos, in its order.
QStringList photoNames(VLAlbum* each)
{
    QStringList names;
    if (each)
        for (VLPhoto* photo : each->orderedPhotos())
            names << photo->name();
    return names;
}

QStringList sortedPhotoNames(VLAlbum* each)
{
    QStringList names = photoNames(each);
    names.sort();
    return names;
}

QString typeText(VLAlbum* each)
{
    return each ? each->containerType().toString() : QString();
}


using PhotoTransferAlbumsTest = PhotoTransferTest;

TEST_F(PhotoTransferAlbumsTest, AlbumsAreCopiedCombinedSkippedAndRefreshedAsTheOptionsSay)
{
    struct Row {
        const char* what;
        std::function<void(TransferRun&)> prepare;
        std::function<void(TransferRun&)> check;
    };
    const auto library = [](const char* name, std::vector<int> seeds, std::vector<Album> albums = {}) {
        LibraryDescription made = seededLibrary(QString::fromLatin1(name), seeds);
        for (Album& each : albums)
            made.albums.push_back(std::move(each));
        return made;
    };
    const auto home = [&] { return library("Home", {99}); };
    // An iPhoto 9 library whose second photo is in the trash.
    const auto trashed = [] {
        LibraryDescription made = seededVersion9Library(QStringLiteral("Alpha"), {1, 2});
        made.photos[1].version9.inTrash = true;
        made.albums.push_back({.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")});
        return made;
    };
    const Row rows[] = {
        {"special albums are named after their library; a regular album keeps its name",
         [&](TransferRun& run) {
             LibraryDescription source =
                 withFlagged(library("Home", {1, 2}, {album(100, QStringLiteral("Trip"), {2})}), {1});
             // iPhoto 8 keeps the last months' album in AlbumData2.xml.
             source.iPhoto8.albumData2Albums.push_back({.id = fixtures::SpecialAlbum::LastMonths,
                                                        .albumType = QStringLiteral("Special Month"),
                                                        .name = QStringLiteral("Last 12 Months"), .photos = {1, 2}});
             run.sources = {source};
             run.destination = library("Dest", {99});
             run.specialAlbums = true;
             run.addLibraryName = true;
         },
         [](TransferRun& run) {
             const auto made = insertedAlbums(*run.destinationSnapshot);
             QStringList sorted = albumNames(made);
             sorted.sort();
             ASSERT_EQ(sorted, (QStringList{"Flagged (Home)", "Last 12 Months (Home)", "Trip"}));
             for (VLAlbum* each : made)
                 EXPECT_EQ(typeText(each), QStringLiteral("albm")) << each->name().toStdString();
             EXPECT_EQ(photoNames(albumsNamed(*run.destinationSnapshot, QStringLiteral("Flagged (Home)"))[0]),
                       QStringList{"Home-P1"});
             EXPECT_EQ(photoNames(albumsNamed(*run.destinationSnapshot, QStringLiteral("Trip"))[0]),
                       QStringList{"Home-P2"});
             EXPECT_EQ(run.task->transferStats()->countForKey(VLTransferStatsAlbumsCopied), 3u);
             // The lines name the source album.
             EXPECT_EQ(run.task->destinationAlbumNameForSourceAlbum(*albumsNamed(*run.sourceSnapshots[0],
                                                                                 QStringLiteral("Trip"))[0]),
                       QStringLiteral("Trip"));
         }},
        {"without copySpecialAlbums the flagged album stays behind",
         [&](TransferRun& run) {
             run.sources = {withFlagged(library("Home", {1}), {1})};
             run.destination = library("Dest", {99});
             run.addLibraryName = true;
         },
         [](TransferRun& run) { EXPECT_TRUE(insertedAlbums(*run.destinationSnapshot).empty()); }},
        {"the trash is left behind without copyPhotosInTrash",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             run.sources = {trashed()};
             run.destination = home();
         },
         [](TransferRun& run) { EXPECT_TRUE(insertedAlbums(*run.destinationSnapshot).empty()); }},
        {"with copyPhotosInTrash the trash becomes a regular album of the trashed photos",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             run.sources = {trashed()};
             run.destination = home();
             run.trash = true;
         },
         [](TransferRun& run) {
             const auto made = insertedAlbums(*run.destinationSnapshot);
             ASSERT_EQ(albumNames(made), QStringList{"Trash"});
             EXPECT_EQ(typeText(made[0]), QStringLiteral("albm"));
             EXPECT_EQ(photoNames(made[0]), QStringList{"Alpha-P2"});
         }},
        {"an iPhoto 8 trash (its photos recorded invisible) becomes a regular album of the trashed photos",
         [&](TransferRun& run) {
             LibraryDescription source = library("Alpha", {1, 2});
             source.photos[1].visible = false;
             source.albums.push_back({.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")});
             run.sources = {source};
             run.destination = home();
             run.trash = true;
         },
         [](TransferRun& run) {
             const auto made = insertedAlbums(*run.destinationSnapshot);
             ASSERT_EQ(albumNames(made), QStringList{"Trash"});
             EXPECT_EQ(typeText(made[0]), QStringLiteral("albm"));
             EXPECT_EQ(photoNames(made[0]), QStringList{"Alpha-P2"});
         }},
        {"with combining, Trip of two sources is one album, a duplicate in it once",
         [&](TransferRun& run) {
             // Beta-P1 has Alpha-P2's bytes: both become one photo.
             run.sources = {library("Alpha", {1, 2}, {album(100, QStringLiteral("Trip"), {1, 2})}),
                            library("Beta", {2, 3}, {album(100, QStringLiteral("Trip"), {1, 2})})};
             run.destination = home();
             run.combine = true;
             run.mark = 0;
         },
         [this](TransferRun& run) {
             const auto made = insertedAlbums(*run.destinationSnapshot);
             ASSERT_EQ(albumNames(made), QStringList{"Trip"});
             EXPECT_EQ(photoNames(made[0]), (QStringList{"Alpha-P1", "Alpha-P2", "Beta-P2"}));
             EXPECT_EQ(linesEndingWith(QStringLiteral("Combining contents of album “Trip”")).size(), 1);
             EXPECT_EQ(linesEndingWith(QStringLiteral("Transferring album “Trip”")).size(), 1);
         }},
        {"with combining, two Trips of one source stay two",
         [&](TransferRun& run) {
             run.sources = {library("Alpha", {1, 2},
                                    {album(100, QStringLiteral("Trip"), {1}), album(101, QStringLiteral("Trip"), {2})})};
             run.destination = home();
             run.combine = true;
         },
         [](TransferRun& run) {
             const auto made = insertedAlbums(*run.destinationSnapshot);
             ASSERT_EQ(albumNames(made), (QStringList{"Trip", "Trip"}));
             EXPECT_EQ(photoNames(made[0]), QStringList{"Alpha-P1"});
             EXPECT_EQ(photoNames(made[1]), QStringList{"Alpha-P2"});
         }},
        {"with combining, the destination's own Trip receives the source's photos",
         [&](TransferRun& run) {
             run.sources = {library("Alpha", {1}, {album(100, QStringLiteral("Trip"), {1})})};
             run.destination = library("Home", {99}, {album(100, QStringLiteral("Trip"), {1})});
             run.combine = true;
         },
         [](TransferRun& run) {
             EXPECT_TRUE(insertedAlbums(*run.destinationSnapshot).empty());
             const auto trips = albumsNamed(*run.destinationSnapshot, QStringLiteral("Trip"));
             ASSERT_EQ(trips.size(), 1u);
             EXPECT_EQ(photoNames(trips[0]), (QStringList{"Home-P1", "Alpha-P1"}));
         }},
        {"without combining, a source Trip and the destination's Trip give two albums",
         [&](TransferRun& run) {
             run.sources = {library("Alpha", {1}, {album(100, QStringLiteral("Trip"), {1})})};
             run.destination = library("Home", {99}, {album(100, QStringLiteral("Trip"), {1})});
         },
         [](TransferRun& run) {
             const auto trips = albumsNamed(*run.destinationSnapshot, QStringLiteral("Trip"));
             ASSERT_EQ(trips.size(), 2u);
             const auto made = insertedAlbums(*run.destinationSnapshot);
             ASSERT_EQ(made.size(), 1u);
             EXPECT_EQ(photoNames(made[0]), QStringList{"Alpha-P1"});
             for (VLAlbum* trip : trips) {
                 if (trip->idValue() > 0) {
                     EXPECT_EQ(photoNames(trip), QStringList{"Home-P1"});
                 }
             }
         }},
        {"a folder of two albums becomes a folder of their copies in order, holding their union",
         [&](TransferRun& run) {
             run.sources = {library("Alpha", {1, 2, 3},
                                    {{.id = 100, .className = QStringLiteral("FolderAlbum"),
                                      .name = QStringLiteral("Trips"), .siblingOrder = 1},
                                     album(101, QStringLiteral("Spring"), {3, 1}, 100),
                                     album(102, QStringLiteral("Autumn"), {2, 3}, 100)})};
             run.destination = home();
         },
         [](TransferRun& run) {
             const auto made = insertedAlbums(*run.destinationSnapshot);
             ASSERT_EQ(albumNames(made), (QStringList{"Trips", "Spring", "Autumn"}));
             VLAlbum* folder = made[0];
             EXPECT_EQ(typeText(folder), QStringLiteral("fldr"));
             EXPECT_EQ(albumNames(folder->orderedChildAlbums()), (QStringList{"Spring", "Autumn"}));
             EXPECT_EQ(made[1]->parentAlbum(), folder);
             EXPECT_EQ(made[1]->albumGroup(), nullptr);
             EXPECT_EQ(folder->albumGroup() ? folder->albumGroup()->idValue() : -1, 4);
             EXPECT_EQ(photoNames(made[1]), (QStringList{"Alpha-P3", "Alpha-P1"}));
             EXPECT_EQ(sortedPhotoNames(folder), (QStringList{"Alpha-P1", "Alpha-P2", "Alpha-P3"}));
         }},
        {"the library album holds only this run's copies; a regular album also a mapped destination photo",
         [&](TransferRun& run) {
             // Alpha-P2 has Home-P1's bytes and becomes it.
             run.sources = {library("Alpha", {1, 99}, {album(100, QStringLiteral("Trip"), {1, 2})})};
             run.destination = home();
             run.libraryAlbum = true;
             run.mark = MarkDestination;
         },
         [](TransferRun& run) {
             const auto made = insertedAlbums(*run.destinationSnapshot);
             ASSERT_EQ(albumNames(made), (QStringList{"Photos", "Trip"}));
             EXPECT_EQ(typeText(made[0]), QStringLiteral("albm"));
             EXPECT_EQ(photoNames(made[0]), QStringList{"Alpha-P1"});
             EXPECT_EQ(photoNames(made[1]), (QStringList{"Alpha-P1", "Home-P1"}));
         }},
        {"a smart album with a place condition is never copied",
         [&](TransferRun& run) {
             run.sources = {library("Alpha", {1},
                                    {smartAlbum(100, QStringLiteral("Paris"),
                                                {ratingAtLeast(1),
                                                 {{QStringLiteral("Type"), Value(25)},
                                                  {QStringLiteral("Operation"), Value(1)},
                                                  {QStringLiteral("Arg1"), Value(QStringLiteral("Paris"))}}}),
                                     album(101, QStringLiteral("After"), {1})})};
             run.destination = home();
         },
         [this](TransferRun& run) {
             EXPECT_EQ(albumNames(insertedAlbums(*run.destinationSnapshot)), QStringList{"After"});
             EXPECT_EQ(linesEndingWith(QStringLiteral(
                                           "An error occurred (1003): The smart album “Paris” was not copied because it "
                                           "contains a filter based on places data, which is not supported in iPhoto 8"))
                           .size(),
                       1);
         }},
        {"published albums, slideshows and books give their lines (before iPhoto 9.3: keepsakes)",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.2");
             run.sources = {library("Alpha", {1},
                                    {{.id = 100, .className = QStringLiteral("PublishedAlbum"),
                                      .name = QStringLiteral("Web"), .photos = {1}},
                                     {.id = 101, .className = QStringLiteral("SlideshowAlbum"),
                                      .name = QStringLiteral("Show"), .photos = {1}},
                                     {.id = 102, .className = QStringLiteral("BookAlbum"),
                                      .name = QStringLiteral("Book"), .photos = {1}}})};
             run.destination = home();
         },
         [this](TransferRun& run) {
             EXPECT_TRUE(insertedAlbums(*run.destinationSnapshot).empty());
             for (const QString& line :
                  {QStringLiteral("Skipping gallery “Web” (web galleries cannot be copied directly by Varnel, but "
                                  "they can be redownloaded in the destination library if desired)"),
                   QStringLiteral("Skipping slideshow “Show” (copying slideshows is not supported by Varnel)"),
                   QStringLiteral("Skipping keepsake “Book” (copying keepsake items is not supported by Varnel)")})
                 EXPECT_EQ(linesEndingWith(line).size(), 1) << line.toStdString();
             EXPECT_TRUE(lines->linesContaining(QStringLiteral("Skipping project")).isEmpty());
         }},
        {"from iPhoto 9.3 a book is a project",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             run.sources = {library("Alpha", {1}, {{.id = 102, .className = QStringLiteral("BookAlbum"),
                                                    .name = QStringLiteral("Book"), .photos = {1}}})};
             run.destination = home();
         },
         [this](TransferRun& run) {
             EXPECT_TRUE(insertedAlbums(*run.destinationSnapshot).empty());
             EXPECT_EQ(linesEndingWith(QStringLiteral(
                                           "Skipping project “Book” (copying projects is not supported by Varnel)"))
                           .size(),
                       1);
             EXPECT_TRUE(lines->linesContaining(QStringLiteral("Skipping keepsake")).isEmpty());
         }},
        {"the destination's smart albums with conditions are refreshed over the copies; new ones are not",
         [&](TransferRun& run) {
             LibraryDescription alpha = library("Alpha", {1, 2}, {smartAlbum(100, QStringLiteral("Alpha best"),
                                                                             {ratingAtLeast(4)})});
             alpha.photos[0].rating = 5;
             LibraryDescription own = library("Home", {99, 98},
                                              {smartAlbum(100, QStringLiteral("Rated"), {ratingAtLeast(4)}),
                                               {.id = 101, .className = QStringLiteral("FilterAlbum"),
                                                .name = QStringLiteral("No rules"), .siblingOrder = 101,
                                                .photos = {2}, .conditions = fixtures::SmartConditions{}}});
             own.photos[0].rating = 4;
             run.sources = {alpha};
             run.destination = own;
         },
         [this](TransferRun& run) {
             const auto rated = albumsNamed(*run.destinationSnapshot, QStringLiteral("Rated"));
             ASSERT_EQ(rated.size(), 1u);
             EXPECT_EQ(sortedPhotoNames(rated[0]), (QStringList{"Alpha-P1", "Home-P1"}));
             const auto made = insertedAlbums(*run.destinationSnapshot);
             ASSERT_EQ(albumNames(made), QStringList{"Alpha best"});
             EXPECT_EQ(typeText(made[0]), QStringLiteral("smrt"));
             EXPECT_EQ(sortedPhotoNames(made[0]), (QStringList{"Alpha-P1", "Home-P1"}));
             EXPECT_EQ(linesEndingWith(QStringLiteral("Updating smart album “Rated”")).size(), 1);
             EXPECT_TRUE(lines->linesContaining(QStringLiteral("Updating smart album “Alpha best”")).isEmpty());
             EXPECT_TRUE(lines->linesContaining(QStringLiteral("Updating smart album “No rules”")).isEmpty());
         }},
        {"the destination's flagged album holds every flagged photo, copies included",
         [&](TransferRun& run) {
             run.sources = {withFlagged(library("Alpha", {1, 2}), {2})};
             run.destination = withFlagged(library("Home", {99, 98}), {1});
         },
         [](TransferRun& run) {
             VLAlbum* flagged = run.destinationSnapshot->flaggedAlbum();
             ASSERT_TRUE(flagged);
             EXPECT_EQ(sortedPhotoNames(flagged), (QStringList{"Alpha-P2", "Home-P1"}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        lines->clear();
        TransferRun run;
        row.prepare(run);
        perform(run);
        if (run.task)
            row.check(run);
    }
}

TEST_F(PhotoTransferAlbumsTest, CancellationEndsTheStepAfterTheTopLevelAlbumInHand)
{
    LibraryDescription alpha = seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1, 2});
    alpha.albums.push_back({.id = 100, .className = QStringLiteral("FolderAlbum"), .name = QStringLiteral("First"),
                            .siblingOrder = 1});
    alpha.albums.push_back(album(101, QStringLiteral("Inside"), {1}, 100));
    alpha.albums.push_back(album(102, QStringLiteral("Second"), {2}));
    installIPhoto(QStringLiteral("8.1.2"));
    const auto destination = unloaded(catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{99})));
    const auto task = formOperation({unloaded(catalogue(alpha))}, destination);
    ASSERT_TRUE(task);
    lines->trigger = QStringLiteral("Transferring album “First”");
    run(task);
    ASSERT_TRUE(task->operationError());
    EXPECT_TRUE(isUserCancelledError(task->operationError()));
    // The folder in hand is finished, with its child; the next is not begun.
    EXPECT_EQ(albumNames(insertedAlbums(*destination)), (QStringList{"First", "Inside"}));
    EXPECT_EQ(task->costForSegment(VLPhotoTransferSegmentTransferAlbums), 5u);
}

// Damaged data can make a folder its own ancestor; the readers break such
// loops, so one reaches the album step only from a snapshot changed since.
TEST_F(PhotoTransferAlbumsTest, AFolderInsideItselfIsNotEnteredAgain)
{
    installIPhoto(QStringLiteral("8.1.2"));
    const auto source = loaded(catalogue(seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1})));
    const auto destination = loaded(catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{99})));
    const auto task = formOperation({source}, destination);
    ASSERT_TRUE(task);
    run(task);
    ASSERT_FALSE(task->operationError());

    platform::ManagedObjectContext* context = source->managedObjectContext().get();
    const auto folder = [&](std::int64_t id, const char* name, platform::FourCharCode type) {
        VLAlbum* made = VLAlbum::insertInManagedObjectContext(context);
        made->setIdValue(id);
        made->setTypeValue(static_cast<std::int32_t>(type.value()));
        made->setName(QString::fromLatin1(name));
        return made;
    };
    VLAlbum* a = folder(500, "A", fourCC("fldr"));
    VLAlbum* b = folder(501, "B", fourCC("fldr"));
    VLAlbum* c = folder(502, "C", fourCC("fldr"));
    VLAlbum* leaf = folder(503, "Leaf", fourCC("albm"));
    leaf->setOrderedPhotos({source->photoWithID(1)});
    a->setOrderedAlbums({b});
    b->setOrderedAlbums({c});
    c->setOrderedAlbums({a, leaf});

    platform::ErrorPtr error;
    VLAlbum* copy = task->transferAlbum(*a, *destination, &error);
    EXPECT_FALSE(error);
    ASSERT_TRUE(copy);
    EXPECT_EQ(albumNames(copy->orderedRecursiveChildAlbums()), (QStringList{"B", "C", "Leaf"}));
    EXPECT_EQ(sortedPhotoNames(copy), QStringList{"Alpha-P1"});
    EXPECT_EQ(linesEndingWith(QStringLiteral(
                                  "An error occurred (-1): The folder “A” was not copied again because it lies inside itself"))
                  .size(),
              1);
}

} // namespace phototransferalbumstest
