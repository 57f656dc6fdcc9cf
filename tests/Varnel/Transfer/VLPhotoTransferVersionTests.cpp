// The version forms of the photo transfer: which form the installed iPhoto
// gets, which smart albums each may copy, and how the version-9 form
// evaluates text conditions against the properties databases of the sources
// and of the destination library (searched read-only, also while iPhoto has
// the database open).

#include "Varnel/Transfer/PhotoTransferTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferVersion8Operation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferVersion9Operation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"

#include "ZRFoundation/ZRVersionNumber.h"

#include "tests/fixtures/KeyedArchiveWriter.h"
#include "tests/fixtures/SmartConditionsWriter.h"

#include "Platform/Foundation/SqliteDatabase.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace phototransfertest;
using fixtures::Album;
using fixtures::ArchivedValue;
using fixtures::LibraryDescription;
using platform::Value;

namespace phototransferversiontest {

// A condition of a newer library's stored query.
ArchivedValue subquery(std::vector<std::pair<QString, ArchivedValue>> entries)
{
    entries.insert(entries.begin(), {QStringLiteral("queryIsEnabled"), ArchivedValue::fromBool(true)});
    return ArchivedValue::dictionary(std::move(entries));
}

// Any text: qualifier 3 "contains", 4 "does not contain".
ArchivedValue anyText(const QString& text, int qualifier)
{
    return subquery({{QStringLiteral("queryClassName"), ArchivedValue::fromString(QStringLiteral("RKSingleItemQuery"))},
                     {QStringLiteral("queryType"), ArchivedValue::fromInteger(1)},
                     {QStringLiteral("queryQualifier"), ArchivedValue::fromInteger(qualifier)},
                     {QStringLiteral("queryFirstValue"), ArchivedValue::fromString(text)}});
}

ArchivedValue ratingAtLeast(int rating)
{
    return subquery({{QStringLiteral("queryClassName"), ArchivedValue::fromString(QStringLiteral("RKSingleItemQuery"))},
                     {QStringLiteral("queryType"), ArchivedValue::fromInteger(6)},
                     {QStringLiteral("queryQualifier"), ArchivedValue::fromInteger(10)},
                     {QStringLiteral("queryFirstValue"), ArchivedValue::fromInteger(rating)}});
}

// A smart album of an iPhoto 9 library whose conditions must all match.
Album version9SmartAlbum(fixtures::Id id, const QString& name, std::vector<ArchivedValue> conditions)
{
    Album made{.id = id, .className = QStringLiteral("FilterAlbum"), .name = name, .siblingOrder = 1};
    made.version9.queryData = fixtures::keyedArchive(fixtures::smartAlbumQuery(true, 1, std::move(conditions)));
    return made;
}

// "Alpha" (iPhoto 9.4.3): P1, P2 and P3 were taken with a Nikon (an EXIF
// text only the properties database holds), P3 is in the trash and so not
// copied, P4 has no such text; and a smart album over a text condition.
LibraryDescription alpha(const QString& albumName, int qualifier)
{
    LibraryDescription library = seededVersion9Library(QStringLiteral("Alpha"), {1, 2, 3, 4});
    for (int index : {0, 1, 2})
        library.photos[std::size_t(index)].version9.exifStrings = {{QStringLiteral("Model"), QStringLiteral("NIKON D90")}};
    library.photos[2].version9.inTrash = true;
    library.albums.push_back(version9SmartAlbum(100, albumName, {anyText(QStringLiteral("Nikon"), qualifier)}));
    return library;
}

LibraryDescription home()
{
    return seededVersion9Library(QStringLiteral("Home"), {99});
}

// The destination albums of that name.
std::vector<VLAlbum*> albumsNamed(VLArchive& archive, const QString& name)
{
    std::vector<VLAlbum*> found;
    for (VLAlbum* each : archive.albums().value_or(std::vector<VLAlbum*>{}))
        if (each->name() == name)
            found.push_back(each);
    return found;
}

// The sorted names of the photos of the one album of that name.
QStringList photosOf(VLArchive& archive, const QString& name)
{
    const auto found = albumsNamed(archive, name);
    EXPECT_EQ(found.size(), 1u) << name.toStdString();
    QStringList names;
    if (found.size() == 1)
        for (VLPhoto* photo : found[0]->orderedPhotos())
            names << photo->name();
    names.sort();
    return names;
}

void overwrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

const QString SearchFailed =
    QStringLiteral("An error occurred (1608): A search predicate could not be created for the smart album “%1”");


TEST_F(PhotoTransferTest, TheInstalledIPhotoPicksTheForm)
{
    const struct {
        const char* installed;
        const char* form;  // null: the version table names none
    } rows[] = {
        {"8.0", nullptr},
        {"8.1.2", "VLPhotoTransferVersion8Operation"},
        {"9.2", "VLPhotoTransferVersion9Operation"},
        {"9.4.3", "VLPhotoTransferVersion9Operation"},
    };
    const auto destination = unloaded(catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{1})));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.installed);
        installIPhoto(QString::fromLatin1(row.installed));
        const auto made = formOperation({}, destination);
        ASSERT_EQ(made != nullptr, row.form != nullptr);
        if (made) {
            EXPECT_EQ(made->className(), QString::fromLatin1(row.form));
        }
    }

    // What each form may copy, by the major version of the smart album's library.
    const auto v8 = std::make_shared<VLPhotoTransferVersion8Operation>(VLPhotoTransferOperation::ArchiveList{},
                                                                        destination, nullptr);
    const auto v9 = std::make_shared<VLPhotoTransferVersion9Operation>(VLPhotoTransferOperation::ArchiveList{},
                                                                        destination, nullptr);
    const struct {
        const char* library;
        bool version8, version9;
    } versions[] = {{"7.1.5", true, false}, {"8.1.2", true, false}, {"9.0", false, true}, {"9.4.3", false, true}};
    for (const auto& row : versions) {
        const ZRVersionNumber version{QString::fromLatin1(row.library)};
        EXPECT_EQ(v8->doesSupportCopyingSmartAlbumFromLibraryWithVersion(&version), row.version8) << row.library;
        EXPECT_EQ(v9->doesSupportCopyingSmartAlbumFromLibraryWithVersion(&version), row.version9) << row.library;
    }
    EXPECT_TRUE(v8->doesSupportSmartAlbumFaceFilters());
    EXPECT_TRUE(v9->doesSupportSmartAlbumFaceFilters());
}

TEST_F(PhotoTransferTest, EachFormCopiesSmartAlbumsOfItsOwnVersionAndSearchesTextAsIPhoto9Does)
{
    struct Row {
        const char* what;
        std::function<void(TransferRun&)> prepare;
        std::function<void(TransferRun&)> check;
    };
    const auto version8WithSmartAlbum = [] {
        LibraryDescription library = seededLibrary(QStringLiteral("Old"), std::vector<int>{5});
        library.albums.push_back(
            {.id = 100, .className = QStringLiteral("FilterAlbum"), .name = QStringLiteral("Best"), .siblingOrder = 1,
             .conditions = fixtures::SmartConditions{.filterArrayData = fixtures::archivedSmartConditions(
                                                         {{{QStringLiteral("Type"), Value(6)},
                                                           {QStringLiteral("Operation"), Value(5)},
                                                           {QStringLiteral("IntArg1"), Value(4)}}})}});
        return library;
    };
    const Row rows[] = {
        {"the version-9 form refuses a smart album of an iPhoto 8 library",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             run.sources = {version8WithSmartAlbum()};
             run.destination = home();
         },
         [this](TransferRun& run) {
             EXPECT_TRUE(albumsNamed(*run.destinationSnapshot, QStringLiteral("Best")).empty());
             EXPECT_EQ(linesEndingWith(QStringLiteral("An error occurred (1003): The smart album “Best” was not "
                                                      "transferred because copying smart albums from an iPhoto 8 "
                                                      "library to an iPhoto 9 library is not supported"))
                           .size(),
                       1);
         }},
        {"the version-8 form refuses a smart album of an iPhoto 9 library",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("8.1.2");
             LibraryDescription newer = seededVersion9Library(QStringLiteral("Newer"), {5});
             newer.albums.push_back(version9SmartAlbum(100, QStringLiteral("Best"), {ratingAtLeast(4)}));
             run.sources = {newer};
             run.destination = seededLibrary(QStringLiteral("Home"), std::vector<int>{99});
         },
         [this](TransferRun& run) {
             EXPECT_TRUE(albumsNamed(*run.destinationSnapshot, QStringLiteral("Best")).empty());
             EXPECT_EQ(linesEndingWith(QStringLiteral("An error occurred (1003): The smart album “Best” was not "
                                                      "transferred because copying smart albums from an iPhoto 9 "
                                                      "library to an iPhoto 8 library is not supported"))
                           .size(),
                       1);
         }},
        {"a place condition of a stored query stops the copy as well",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             LibraryDescription newer = seededVersion9Library(QStringLiteral("Newer"), {5});
             newer.albums.push_back(version9SmartAlbum(
                 100, QStringLiteral("Paris"),
                 {ratingAtLeast(1),
                  subquery({{QStringLiteral("queryClassName"), ArchivedValue::fromString(QStringLiteral("RKSingleItemQuery"))},
                            {QStringLiteral("queryType"), ArchivedValue::fromInteger(16)},
                            {QStringLiteral("queryQualifier"), ArchivedValue::fromInteger(1)},
                            {QStringLiteral("queryFirstValue"), ArchivedValue::fromString(QStringLiteral("Paris"))}})}));
             run.sources = {newer};
             run.destination = home();
         },
         [this](TransferRun& run) {
             EXPECT_TRUE(albumsNamed(*run.destinationSnapshot, QStringLiteral("Paris")).empty());
             EXPECT_EQ(linesEndingWith(QStringLiteral("An error occurred (1003): The smart album “Paris” was not "
                                                      "copied because it contains a filter based on places data, "
                                                      "which is not supported in iPhoto 9"))
                           .size(),
                       1);
         }},
        {"a text condition selects the copies whose sources hold the text",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             run.sources = {alpha(QStringLiteral("Nikons"), 3)};
             run.destination = home();
         },
         [](TransferRun& run) {
             EXPECT_EQ(photosOf(*run.destinationSnapshot, QStringLiteral("Nikons")),
                       (QStringList{"Alpha-P1", "Alpha-P2"}));
         }},
        {"with an iPhoto 8 source the condition's own predicate counts as well",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             LibraryDescription beta = seededLibrary(QStringLiteral("Beta"), std::vector<int>{5, 6});
             beta.photos[0].name = QStringLiteral("Nikon picnic");
             run.sources = {alpha(QStringLiteral("Nikons"), 3), beta};
             run.destination = home();
         },
         [](TransferRun& run) {
             EXPECT_EQ(photosOf(*run.destinationSnapshot, QStringLiteral("Nikons")),
                       (QStringList{"Alpha-P1", "Alpha-P2", "Nikon picnic"}));
         }},
        {"an iPhoto 8 destination cannot be searched: its photos answer by their own fields",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             LibraryDescription own = seededLibrary(QStringLiteral("Home"), std::vector<int>{98, 99});
             own.photos[0].name = QStringLiteral("My Nikon");
             run.sources = {alpha(QStringLiteral("Nikons"), 3)};
             run.destination = own;
         },
         [](TransferRun& run) {
             EXPECT_EQ(photosOf(*run.destinationSnapshot, QStringLiteral("Nikons")),
                       (QStringList{"Alpha-P1", "Alpha-P2", "My Nikon"}));
         }},
        {"does not contain: the photos without the text, the destination's own included",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             run.sources = {alpha(QStringLiteral("Others"), 4)};
             run.destination = home();
         },
         [](TransferRun& run) {
             EXPECT_EQ(photosOf(*run.destinationSnapshot, QStringLiteral("Others")),
                       (QStringList{"Alpha-P4", "Home-P1"}));
         }},
        {"a source whose search fails gives one 1608 line; the other source still counts",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             // An iPhoto 9.2 library keeps its databases elsewhere than 9.4.3.
             LibraryDescription gamma = seededVersion9Library(QStringLiteral("Gamma"), {7}, QStringLiteral("9.2"));
             gamma.photos[0].version9.exifStrings = {{QStringLiteral("Model"), QStringLiteral("Nikon F")}};
             run.sources = {alpha(QStringLiteral("Nikons"), 3), gamma};
             run.destination = home();
             run.readFirst = true;
             run.beforeRun = [](TransferRun& run) {
                 overwrite(run.sourceLibraries[0]->currentIPhoto9PropertiesDatabasePath(), "not a database at all");
             };
         },
         [this](TransferRun& run) {
             EXPECT_EQ(photosOf(*run.destinationSnapshot, QStringLiteral("Nikons")), QStringList{"Gamma-P1"});
             EXPECT_EQ(linesEndingWith(SearchFailed.arg(QStringLiteral("Nikons"))).size(), 1);
         }},
        {"a source photo mapped onto a destination photo brings that photo in",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             // Alpha-P1 has Home-P1's bytes and becomes it; Home's own
             // database knows nothing of a Nikon.
             LibraryDescription source = seededVersion9Library(QStringLiteral("Alpha"), {1, 2});
             for (auto& photo : source.photos)
                 photo.version9.exifStrings = {{QStringLiteral("Model"), QStringLiteral("Nikon D90")}};
             source.albums.push_back(version9SmartAlbum(100, QStringLiteral("Nikons"), {anyText(QStringLiteral("Nikon"), 3)}));
             run.sources = {source};
             run.destination = seededVersion9Library(QStringLiteral("Home"), {1, 50});
             run.mark = TransferRun::MarkDestination;
         },
         [](TransferRun& run) {
             EXPECT_EQ(photosOf(*run.destinationSnapshot, QStringLiteral("Nikons")),
                       (QStringList{"Alpha-P2", "Home-P1"}));
         }},
        {"the destination's smart album Trip keeps its own matching photos beside the copied ones",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             LibraryDescription source = seededVersion9Library(QStringLiteral("Alpha"), {1, 2});
             source.photos[0].version9.iptcCaption = QStringLiteral("Our trip to the coast");
             LibraryDescription own = seededVersion9Library(QStringLiteral("Home"), {98, 99});
             own.photos[0].version9.iptcCaption = QStringLiteral("Trip to Rome");
             own.albums.push_back(version9SmartAlbum(100, QStringLiteral("Trip"), {anyText(QStringLiteral("Trip"), 3)}));
             run.sources = {source};
             run.destination = own;
         },
         [this](TransferRun& run) {
             EXPECT_EQ(photosOf(*run.destinationSnapshot, QStringLiteral("Trip")),
                       (QStringList{"Alpha-P1", "Home-P1"}));
             EXPECT_EQ(linesEndingWith(QStringLiteral("Updating smart album “Trip”")).size(), 1);
         }},
        {"the destination's database is read where it lies while iPhoto has it open, and left as it was",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             LibraryDescription source = seededVersion9Library(QStringLiteral("Alpha"), {1});
             source.photos[0].version9.iptcCaption = QStringLiteral("Trip");
             LibraryDescription own = seededVersion9Library(QStringLiteral("Home"), {99});
             own.photos[0].version9.iptcCaption = QStringLiteral("Trip to Rome");
             own.albums.push_back(version9SmartAlbum(100, QStringLiteral("Trip"), {anyText(QStringLiteral("Trip"), 3)}));
             run.sources = {source};
             run.destination = own;
             run.readFirst = true;
             run.beforeRun = [](TransferRun& run) {
                 // iPhoto switched the database to write-ahead logging: a
                 // read in place would leave "-wal" and "-shm" files beside it.
                 platform::SqliteDatabase database(run.destinationLibrary->currentIPhoto9PropertiesDatabasePath());
                 platform::ErrorPtr error;
                 ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error));
                 ASSERT_TRUE(database.executeScript(QStringLiteral("PRAGMA journal_mode=WAL;"), &error));
                 database.close();
             };
         },
         [this](TransferRun& run) {
             EXPECT_EQ(photosOf(*run.destinationSnapshot, QStringLiteral("Trip")),
                       (QStringList{"Alpha-P1", "Home-P1"}));
             const QString path = run.destinationLibrary->currentIPhoto9PropertiesDatabasePath();
             EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
             EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
             EXPECT_TRUE(linesEndingWith(SearchFailed.arg(QStringLiteral("Trip"))).isEmpty());
         }},
        {"the destination's search failing gives a 1608 line; the copies still count",
         [&](TransferRun& run) {
             run.installed = QStringLiteral("9.4.3");
             run.sources = {alpha(QStringLiteral("Nikons"), 3)};
             run.destination = home();
             run.readFirst = true;
             run.beforeRun = [](TransferRun& run) {
                 overwrite(run.destinationLibrary->currentIPhoto9PropertiesDatabasePath(), "not a database at all");
             };
         },
         [this](TransferRun& run) {
             EXPECT_EQ(photosOf(*run.destinationSnapshot, QStringLiteral("Nikons")),
                       (QStringList{"Alpha-P1", "Alpha-P2"}));
             EXPECT_EQ(linesEndingWith(SearchFailed.arg(QStringLiteral("Nikons"))).size(), 1);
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

// A destination library still to be made has no photos of its own: nothing
// to search, and no reason to let the condition's own predicate answer.
TEST_F(PhotoTransferTest, ADestinationStillToBeMadeAddsNothingToATextCondition)
{
    installIPhoto(QStringLiteral("9.4.3"));
    LibraryDescription source = alpha(QStringLiteral("Nikons"), 3);
    source.photos[3].name = QStringLiteral("Nikon pier");  // the text in its own name only
    const auto snapshot = loadedForTransfer(catalogue(source));
    const auto nikons = albumsNamed(*snapshot, QStringLiteral("Nikons"));
    ASSERT_EQ(nikons.size(), 1u);
    auto* smart = dynamic_cast<VLSmartAlbum*>(nikons[0]);
    ASSERT_TRUE(smart);
    const auto filters = smart->filters().toVector();
    ASSERT_EQ(filters.size(), 1u);

    const auto task = formOperation({snapshot}, std::make_shared<VLArchive>());
    ASSERT_TRUE(task);
    const platform::PredicatePtr predicate = task->customPredicateForFilter(filters[0]);
    ASSERT_TRUE(predicate);
    // Nothing was copied, so no photo is selected: not even one whose own
    // fields hold the text.
    const auto photos = snapshot->photos();
    ASSERT_TRUE(photos);
    for (VLPhoto* photo : *photos)
        EXPECT_FALSE(predicate->evaluateWithObject(Value::fromObject(photo))) << photo->name().toStdString();
    EXPECT_TRUE(lines->linesContaining(QStringLiteral("(1608)")).isEmpty());
}

} // namespace phototransferversiontest
