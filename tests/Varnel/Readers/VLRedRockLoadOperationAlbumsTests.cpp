// The album stage of the iPhoto 9 and Aperture reader over fixture libraries:
// album types, the folder tree, special albums, photo lists in custom order,
// smart albums from the AlbumData files or their conditions (any-text
// conditions against the properties database), the album trees of the sample
// libraries of every version, damaged rows and archives.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/IPhoto9Writer.h"
#include "tests/fixtures/KeyedArchiveWriter.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <stdexcept>

using namespace readertest;
using namespace fixtures;

namespace redrockalbumstests {

// Real libraries keep the built-in albums under small ids: "trashAlbum" is
// RKAlbum 2, "allPhotosAlbum" 4 (and "flaggedAlbum" 10).
constexpr Id LibraryID = 4;
// The trash as described, and as read.
constexpr Id TrashID = SpecialAlbum::Trash;
constexpr Id TrashReadID = 2;

// ---- what a read left, from its store file

struct AlbumRow
{
    QString name;
    QString type;
    QString comment;
    std::vector<std::int64_t> photos;
    std::vector<std::int64_t> visiblePhotos;
    bool manualOrder = false;
    std::size_t filterCount = 0;
    bool hasQueryData = false;
    bool matchAll = false;
};

struct Snapshot
{
    std::map<std::int64_t, AlbumRow> albums;
    // Group id -> "Name#id(photo count)[children]" of its albums in order.
    std::map<std::int64_t, QString> tree;
    std::size_t filterObjects = 0;
};

std::vector<std::int64_t> idsOf(const std::shared_ptr<VLIDList>& list)
{
    return list ? list->ids() : std::vector<std::int64_t>();
}

QString describe(VLContainer* container)
{
    auto* album = dynamic_cast<VLAlbum*>(container);
    QString text = QStringLiteral("%1#%2(%3)")
                       .arg(album ? album->name() : QStringLiteral("?"))
                       .arg(container->idValue())
                       .arg(idsOf(container->photoIDList()).size());
    if (album) {
        QStringList children;
        for (VLAlbum* child : album->orderedChildAlbums())
            children << describe(child);
        if (!children.isEmpty())
            text += u'[' + children.join(QStringLiteral(", ")) + u']';
    }
    return text;
}

Snapshot readStore(const QString& storePath)
{
    Snapshot snapshot;
    auto coordinator = platform::PersistentStoreCoordinator::create(VLManagedObject::transferManagedObjectModel());
    platform::ErrorPtr error;
    EXPECT_TRUE(coordinator->addPersistentStore(storePath, &error)) << error;
    auto context = platform::ManagedObjectContext::create(coordinator);
    const auto fetch = [&](const char* entity) {
        return context->executeFetchRequest(platform::FetchRequest(QString::fromLatin1(entity)), &error)
            .value_or(std::vector<platform::ManagedObject*>());
    };
    for (platform::ManagedObject* object : fetch("VLAlbum")) {
        auto* album = static_cast<VLAlbum*>(object);
        AlbumRow row;
        row.name = album->name();
        row.type = album->containerType().toString();
        row.comment = album->valueForKey(QStringLiteral("comment")).toString();
        row.photos = idsOf(album->photoIDList());
        row.visiblePhotos = idsOf(album->visiblePhotoIDList());
        row.manualOrder = album->valueForKey(QStringLiteral("hasManualPhotoOrdering")).toBool();
        if (auto* smart = dynamic_cast<VLSmartAlbum*>(album)) {
            row.filterCount = smart->filters().toVector().size();
            row.hasQueryData = smart->valueForKey(QStringLiteral("queryData")).isData();
            row.matchAll = smart->valueForKey(QStringLiteral("matchAllFilters")).toBool();
        }
        snapshot.albums[album->idValue()] = row;
    }
    for (platform::ManagedObject* object : fetch("VLAlbumGroup")) {
        auto* group = static_cast<VLAlbumGroup*>(object);
        QStringList members;
        if (group->idValue() == 2)  // events
            continue;
        for (VLContainer* child : group->orderedAlbums())
            members << describe(child);
        if (!members.isEmpty())
            snapshot.tree[group->idValue()] = members.join(QStringLiteral(", "));
    }
    snapshot.filterObjects = fetch("VLFilter").size();
    return snapshot;
}

void changeDatabase(const QString& path, const QString& sql)
{
    platform::SqliteDatabase database(path);
    platform::ErrorPtr error;
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << error;
    ASSERT_TRUE(database.executeScript(sql, &error)) << error << " " << sql.toStdString();
}

// ---- archived queries

ArchivedValue subquery(std::vector<std::pair<QString, ArchivedValue>> entries, bool enabled = true)
{
    entries.insert(entries.begin(), {QStringLiteral("queryIsEnabled"), ArchivedValue::fromBool(enabled)});
    return ArchivedValue::dictionary(std::move(entries));
}

// Rating at least `rating`.
ArchivedValue ratingAtLeast(int rating, const QString& className = QStringLiteral("RKSingleItemQuery"))
{
    return subquery({{QStringLiteral("queryClassName"), ArchivedValue::fromString(className)},
                     {QStringLiteral("queryType"), ArchivedValue::fromInteger(6)},
                     {QStringLiteral("queryQualifier"), ArchivedValue::fromInteger(10)},
                     {QStringLiteral("queryFirstValue"), ArchivedValue::fromInteger(rating)}});
}

// Any text containing (qualifier 3) or not containing (4) `text`.
ArchivedValue anyText(const QString& text, int qualifier)
{
    return subquery({{QStringLiteral("queryClassName"), ArchivedValue::fromString(QStringLiteral("RKSingleItemQuery"))},
                     {QStringLiteral("queryType"), ArchivedValue::fromInteger(1)},
                     {QStringLiteral("queryQualifier"), ArchivedValue::fromInteger(qualifier)},
                     {QStringLiteral("queryFirstValue"), ArchivedValue::fromString(text)}});
}

// ---- the fixture library
//
// Photos (names sort Alpha 5, Bravo 4, Charlie 3, Echo 1, Nikon delta 2):
//   1 "Echo", rating 5, camera make "NIKON CORPORATION"; 2 "Nikon delta",
//   rating 4; 3, 4, 5 unrated; 6 "Trashed" in the trash.
// Albums:
//   20 "Five" (1-5, custom order rows for 3, 1, 2 only), 21 "Unordered" (5, 1;
//   no custom order; commented), 22 "With trash" (1, 6; view data of a class
//   no reader knows); folder 100 "Trips" holding folder 110 (album name NULL,
//   folder "Inner", holding 112 "Deep") and 111 "Beach"; folder 120 without a
//   sort-order row holding 121 "Orphan"; magic folder 130 holding 131 "In
//   magic"; 40 of a kind no rule knows; 50 published to MobileMe; 51 to Flickr;
//   52 a book; 53 a slideshow; 54 subscribed; smart albums 60 "Rated" (rating
//   at least 4), 61 "Disabled" (queryIsEnabled 0), 62 "Unknown class" (a
//   subquery of a class no condition knows between two known ones), 63 "Nikon"
//   (any text contains "nikon"), 64 "No Nikon" (does not contain); the library
//   album (named "Library" in its row) and the trash.
LibraryDescription albumLibrary(LibraryKind kind = LibraryKind::IPhoto9, const QString& version = QStringLiteral("9.4.3"))
{
    LibraryDescription library;
    library.kind = kind;
    library.version = version;
    library.extension = kind == LibraryKind::Aperture ? QStringLiteral("aplibrary") : QStringLiteral("photolibrary");
    library.events = {{.id = 1, .name = QStringLiteral("Day"), .date = utcDate(2012, 3, 1), .displayOrder = 1, .keyPhoto = 1}};
    const auto photo = [](Id id, const char* name, int rating) {
        const QString stem = QStringLiteral("IMG_%1").arg(id, 4, 10, QLatin1Char('0'));
        Photo p{.id = id, .name = QString::fromLatin1(name), .date = utcDate(2012, 3, 1, 8 + static_cast<int>(id)),
                .event = 1,
                .files = {ImageFile::original(QStringLiteral("Masters/2012/03/01/20120301-080000/%1.JPG").arg(stem)),
                          ImageFile::thumbnail(QStringLiteral("Thumbnails/2012/03/01/20120301-080000/%1.jpg").arg(stem))}};
        if (rating)
            p.rating = rating;
        p.version9.importDate = utcDate(2012, 3, 1, 8);
        return p;
    };
    Photo echo = photo(1, "Echo", 5);
    echo.version9.exifStrings = {{QStringLiteral("Make"), QStringLiteral("NIKON CORPORATION")}};
    Photo trashed = photo(6, "Trashed", 0);
    trashed.version9.inTrash = true;
    library.photos = {echo, photo(2, "Nikon delta", 4), photo(3, "Charlie", 0), photo(4, "Bravo", 0),
                      photo(5, "Alpha", 0), trashed};

    const auto album = [](Id id, const char* className, const char* name, int order, Id parent,
                          std::vector<Id> photos = {}) {
        return Album{.id = id, .className = QString::fromLatin1(className), .name = QString::fromLatin1(name),
                     .siblingOrder = order, .parent = parent, .photos = std::move(photos)};
    };
    library.albums = {
        album(LibraryID, "ArchiveAlbum", "Library", 0, 0),
        album(TrashID, "Album", "Trash", 0, 0, {6}),
        album(20, "Album", "Five", 4, 0, {3, 1, 2, 4, 5}),
        album(21, "Album", "Unordered", 5, 0, {5, 1}),
        album(22, "Album", "With trash", 6, 0, {1, 6}),
        album(100, "FolderAlbum", "Trips", 2, 0),
        album(110, "FolderAlbum", "Inner", 0, 100),
        album(112, "Album", "Deep", 1, 110, {1}),
        album(111, "Album", "Beach", 1, 100, {2}),
        album(120, "FolderAlbum", "No sort row", 3, 0),
        album(121, "Album", "Orphan", 1, 120, {3}),
        album(130, "FolderAlbum", "Magic", 7, 0),
        album(131, "Album", "In magic", 1, 130, {4}),
        album(40, "Album", "Unknown kind", 8, 0, {1}),
        album(50, "PublishedAlbum", "Mobile", 1, 0, {1}),
        album(51, "PublishedAlbum", "Flickr", 2, 0, {2}),
        album(52, "BookAlbum", "Book", 1, 0, {1, 2}),
        album(53, "SlideshowAlbum", "Show", 1, 0, {3}),
        album(54, "SubscribedAlbum", "Shared", 1, 0, {5}),
        album(60, "FilterAlbum", "Rated", 9, 0, {1}),
        album(61, "FilterAlbum", "Disabled", 10, 0, {}),
        album(62, "FilterAlbum", "Unknown class", 11, 0, {}),
        album(63, "FilterAlbum", "Nikon", 12, 0, {}),
        album(64, "FilterAlbum", "No Nikon", 13, 0, {}),
    };
    const auto at = [&](Id id) -> Album& {
        return *std::find_if(library.albums.begin(), library.albums.end(), [&](const Album& a) { return a.id == id; });
    };
    at(TrashID).version9.manualOrder = false;
    at(21).version9.manualOrder = false;
    at(40).version9.albumType = 9;
    at(40).version9.albumSubclass = 9;
    at(51).version9.serviceName = QStringLiteral("IPHPublishServiceFlickr");
    at(130).version9.magicFolder = true;
    library.damage.foldersWithoutSortOrder = {120};
    // A readable view in the locked containers, with a row-id list beside the comment.
    at(20).version9.viewData = keyedArchive(ArchivedValue::dictionary(
        {{QStringLiteral("IPAlbum"),
          ArchivedValue::dictionary({{QStringLiteral("attributes"),
                                      ArchivedValue::dictionary({{QStringLiteral("AAnnotation"),
                                                                  ArchivedValue::fromString(QStringLiteral("Five of them"))}})},
                                     {QStringLiteral("selection"), ArchivedValue::ridList(QByteArray("\x01\x00\x00\x00\x07", 5))},
                                     {QStringLiteral("tags"), ArchivedValue::set({ArchivedValue::fromString(QStringLiteral("a"))})}})}}));
    at(21).version9.viewData = keyedArchive(albumViewData(QStringLiteral("Sunny")));
    // A class outside the archived kinds the reader accepts.
    ArchivedValue settings = albumViewData(QStringLiteral("Never read"));
    settings.className = QStringLiteral("IPAlbumViewSettings");
    at(22).version9.viewData = keyedArchive(settings);

    at(60).version9.queryData = keyedArchive(smartAlbumQuery(true, 1, {ratingAtLeast(4)}));
    at(61).version9.queryData = keyedArchive(smartAlbumQuery(false, 1, {ratingAtLeast(4)}));
    at(62).version9.queryData = keyedArchive(smartAlbumQuery(
        true, 1, {ratingAtLeast(5), ratingAtLeast(4, QStringLiteral("RKUnheardOfQuery")), ratingAtLeast(3)}));
    at(63).version9.queryData = keyedArchive(smartAlbumQuery(true, 1, {anyText(QStringLiteral("Nikon"), 3)}));
    at(64).version9.queryData = keyedArchive(smartAlbumQuery(true, 1, {anyText(QStringLiteral("Nikon"), 4)}));
    return library;
}


Album* findAlbum(LibraryDescription& library, Id id)
{
    for (Album& album : library.albums) {
        if (album.id == id)
            return &album;
    }
    return nullptr;
}

class RedRockAlbumsTest : public ReaderTest
{
protected:
    struct Result
    {
        platform::ErrorPtr error;
        Snapshot snapshot;
    };

    Result read(const QString& path, const std::function<void(VLRedRockLoadOperation&)>& configure = {})
    {
        const LibraryFingerprint before = LibraryFingerprint::of(path);
        auto library = makeLibrary(path);
        library->setLibraryType(VLLibraryTypeAtPath(path));
        auto archive = makeArchive(library);
        auto reader = std::make_shared<VLRedRockLoadOperation>();
        reader->setArchive(archive);
        reader->setLogger(recordingLogger(m_log));
        if (configure)
            configure(*reader);
        reader->start();
        Result result;
        result.error = reader->operationError();
        if (!result.error && reader->persistentStore())
            result.snapshot = readStore(reader->persistentStore()->path());
        const LibraryFingerprint after = LibraryFingerprint::of(path);
        EXPECT_TRUE(after == before) << "the read wrote into the library:\n" << after.differencesFrom(before).toStdString();
        return result;
    }

    Result readWithConditions(const QString& path)
    {
        return read(path, [](VLRedRockLoadOperation& reader) { reader.setLoadSmartAlbumFilters(true); });
    }

    QString databasePath(const BuiltLibrary& built, const LibraryDescription& description, Database database) const
    {
        return built.path + u'/' + version9DatabasePath(description, database);
    }

    std::shared_ptr<LineRecorder> m_log = std::make_shared<LineRecorder>();
};

std::string describeError(const platform::ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string();
}

std::vector<std::int64_t> sorted(std::vector<std::int64_t> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// ---- album types

TEST(RedRockAlbumTypes, TheFirstMatchingRuleGivesTheTypeAndAMissingKeyNeverMatches)
{
    using platform::Value;
    const auto rule = [](platform::ValueDictionary matching, const char (&type)[5]) {
        return Value(platform::ValueDictionary{{QStringLiteral("matchingDict"), Value(std::move(matching))},
                                               {QStringLiteral("type"), Value(static_cast<long long>(platform::FourCharCode(type).value()))}});
    };
    const platform::ValueArray rules{
        rule({{QStringLiteral("uuid"), Value("allPhotosAlbum")}}, "aral"),
        rule({{QStringLiteral("albumSubclass"), Value(2)}}, "smrt"),
        rule({{QStringLiteral("albumType"), Value(1)}, {QStringLiteral("albumSubclass"), Value(3)}}, "albm"),
        rule({{QStringLiteral("albumType"), Value(1)}}, "pubs"),
        // A rule without a type, and one that is no dictionary, are passed over.
        Value(platform::ValueDictionary{{QStringLiteral("matchingDict"), Value(platform::ValueDictionary{})}}),
        Value("not a rule"),
    };
    struct Case
    {
        const char* what;
        platform::ValueDictionary info;
        const char* type;
    };
    const Case cases[] = {
        {"a uuid rule before the kind rules", {{QStringLiteral("uuid"), Value("allPhotosAlbum")}, {QStringLiteral("albumSubclass"), Value(2)}}, "aral"},
        {"one key of a rule", {{QStringLiteral("albumType"), Value(7)}, {QStringLiteral("albumSubclass"), Value(2)}}, "smrt"},
        {"all keys of a rule", {{QStringLiteral("albumType"), Value(1)}, {QStringLiteral("albumSubclass"), Value(3)}}, "albm"},
        {"an earlier rule wins over a later one", {{QStringLiteral("albumType"), Value(1)}, {QStringLiteral("albumSubclass"), Value(3)}, {QStringLiteral("uuid"), Value("x")}}, "albm"},
        {"a key the info lacks never matches", {{QStringLiteral("albumType"), Value(1)}}, "pubs"},
        {"values compare by equality, not by kind of text", {{QStringLiteral("albumSubclass"), Value("2")}}, "aluk"},
        {"no rule matches", {{QStringLiteral("albumType"), Value(9)}}, "aluk"},
        {"an empty info", {}, "aluk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VLRedRockLoadOperation::albumTypeForAlbumInfo(c.info, rules).toString(), QString::fromLatin1(c.type));
    }
    EXPECT_FALSE(VLRedRockLoadOperation::albumTypeRules().empty()) << "AlbumTypes.plist beside the tests";
}

// ---- the tree, special albums, comments and photo lists

TEST_F(RedRockAlbumsTest, AlbumsFoldersAndSpecialAlbumsFormTheirTree)
{
    LibraryDescription description = albumLibrary();
    const BuiltLibrary built = buildLibrary(description);
    // Folder 110's album has no name of its own, and a sort-order row whose
    // number would put it after "Beach" if the album's number counted.
    changeDatabase(databasePath(built, description, Database::Library),
                   QStringLiteral("UPDATE RKAlbum SET name = NULL WHERE modelId = 110; "
                                  "INSERT INTO RKCustomSortOrder (objectUuid, containerUuid, orderNumber, purpose) "
                                  "VALUES ('%1', '%2', 5, 'default')")
                       .arg(version9AlbumUuid(*findAlbum(description, 110)), version9FolderUuid(*findAlbum(description, 100))));
    const Result result = read(built.path);
    ASSERT_FALSE(result.error) << describeError(result.error);
    const Snapshot& snapshot = result.snapshot;

    // Folders hold the union of their children's photos. The folder without a
    // sort-order row and the magic folder are not read, the albums inside them
    // are top-level; the unknown kind and the MobileMe album (9.4) are not read.
    const std::map<std::int64_t, QString> tree{
        {0, QStringLiteral("Photos#4(5)")},
        {1, QStringLiteral("Trash#2(1)")},
        {3, QStringLiteral("Shared#54(1)")},
        {4, QStringLiteral("Orphan#121(1), In magic#131(1), Trips#100(2)[Inner#110(1)[Deep#112(1)], Beach#111(1)], "
                           "Five#20(5), Unordered#21(2), With trash#22(2), Rated#60(1), Disabled#61(0), "
                           "Unknown class#62(0), Nikon#63(0), No Nikon#64(0)")},
        {7, QStringLiteral("Flickr#51(1)")},
        {8, QStringLiteral("Book#52(2)")},
        {9, QStringLiteral("Show#53(1)")},
    };
    EXPECT_EQ(snapshot.tree, tree);
    for (const Id absent : {40, 50, 120, 130})
        EXPECT_FALSE(snapshot.albums.count(absent)) << absent;
    EXPECT_EQ(snapshot.albums.at(100).type, QStringLiteral("fldr"));
    EXPECT_EQ(snapshot.albums.at(60).type, QStringLiteral("smrt"));
    EXPECT_EQ(snapshot.albums.at(54).type, QStringLiteral("subs"));

    // Comments from the view data; the view of an unknown class is a debug line.
    EXPECT_EQ(snapshot.albums.at(20).comment, QStringLiteral("Five of them"));
    EXPECT_EQ(snapshot.albums.at(21).comment, QStringLiteral("Sunny"));
    EXPECT_TRUE(snapshot.albums.at(22).comment.isEmpty());
    const QStringList viewLines = m_log->linesContaining(QStringLiteral("while decoding album viewData"));
    ASSERT_EQ(viewLines.size(), 1) << viewLines.join(u'\n').toStdString();
    EXPECT_TRUE(viewLines[0].contains(QStringLiteral("IPAlbumViewSettings"))) << viewLines[0].toStdString();
}

TEST_F(RedRockAlbumsTest, PhotoListsFollowTheCustomOrderThenTheNames)
{
    LibraryDescription description = albumLibrary();
    const BuiltLibrary built = buildLibrary(description);
    // Album 20 keeps the custom order of three of its five photos.
    QStringList dropped;
    for (const Photo& photo : description.photos) {
        if (photo.id == 4 || photo.id == 5)
            dropped << u'\'' + version9VersionUuid(photo) + u'\'';
    }
    changeDatabase(databasePath(built, description, Database::Library),
                   QStringLiteral("DELETE FROM RKCustomSortOrder WHERE containerUuid = '%1' AND objectUuid IN (%2)")
                       .arg(version9AlbumUuid(*findAlbum(description, 20)), dropped.join(u',')));
    const Result result = read(built.path);
    ASSERT_FALSE(result.error) << describeError(result.error);
    const auto& albums = result.snapshot.albums;

    struct Case
    {
        Id album;
        std::vector<std::int64_t> photos, visible;
        bool manual;
    };
    const Case cases[] = {
        // 3, 1, 2 in their custom order, then Alpha (5) and Bravo (4) by name.
        {20, {3, 1, 2, 5, 4}, {3, 1, 2, 5, 4}, true},
        // No custom order: by name (Alpha 5, Echo 1).
        {21, {5, 1}, {5, 1}, false},
        // A photo in the trash is no visible photo of an album...
        {22, {1, 6}, {1}, true},
        // ...but the trash shows every photo it holds.
        {TrashReadID, {6}, {6}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.album);
        const AlbumRow& row = albums.at(c.album);
        EXPECT_EQ(row.photos, c.photos);
        EXPECT_EQ(row.visiblePhotos, c.visible);
        EXPECT_EQ(row.manualOrder, c.manual);
    }
    EXPECT_EQ(albums.at(LibraryID).name, QStringLiteral("Photos"));
    EXPECT_EQ(sorted(albums.at(LibraryID).photos), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
}

TEST_F(RedRockAlbumsTest, TheLibraryAlbumsVisibleListLeavesOutPhotosThePhotoStageDidNotShow)
{
    LibraryDescription description = albumLibrary();
    // Photo 3 has no proxy state: the photo stage leaves it out.
    description.damage.versionsWithoutProxyState = {3};
    const Result result = read(buildLibrary(description).path);
    ASSERT_FALSE(result.error) << describeError(result.error);
    const AlbumRow& library = result.snapshot.albums.at(LibraryID);
    EXPECT_EQ(sorted(library.photos), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(sorted(library.visiblePhotos), (std::vector<std::int64_t>{1, 2, 4, 5}));
}

TEST_F(RedRockAlbumsTest, MobileMeAlbumsAreReadOnlyBelowVersion9Point3)
{
    struct Case
    {
        LibraryKind kind;
        const char* version;
        bool read;
    };
    const Case cases[] = {{LibraryKind::IPhoto9, "9.1.4", true},
                          {LibraryKind::IPhoto9, "9.2.3", true},
                          {LibraryKind::IPhoto9, "9.3.2", false},
                          {LibraryKind::IPhoto9, "9.6.1", false},
                          {LibraryKind::Aperture, "3.4.5", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        LibraryDescription description = albumLibrary(c.kind, QString::fromLatin1(c.version));
        description.name = QStringLiteral("MobileMe %1").arg(QString::fromLatin1(c.version));
        findAlbum(description, 50)->version9.viewData = keyedArchive(albumViewData(QStringLiteral("Shared on the web")));
        const Result result = read(buildLibrary(description).path);
        ASSERT_FALSE(result.error) << describeError(result.error);
        ASSERT_EQ(result.snapshot.albums.count(50), c.read ? 1u : 0u);
        if (c.read) {
            EXPECT_EQ(result.snapshot.albums.at(50).type, QStringLiteral("pubs"));
            EXPECT_EQ(result.snapshot.albums.at(50).comment, QStringLiteral("Shared on the web"));
            EXPECT_EQ(result.snapshot.albums.at(50).photos, (std::vector<std::int64_t>{1}));
        }
    }
}

// Damaged folder rows: a folder that is its own ancestor.
TEST_F(RedRockAlbumsTest, LoopingFoldersAreBrokenAndEveryAlbumIsKept)
{
    LibraryDescription description = albumLibrary();
    const BuiltLibrary built = buildLibrary(description);
    // Trips (100) inside Inner (110), which is inside Trips.
    changeDatabase(databasePath(built, description, Database::Library),
                   QStringLiteral("UPDATE RKFolder SET parentFolderUuid = '%1' WHERE uuid = '%2'; "
                                  "UPDATE RKCustomSortOrder SET containerUuid = '%1' WHERE objectUuid = '%2'")
                       .arg(version9FolderUuid(*findAlbum(description, 110)), version9FolderUuid(*findAlbum(description, 100))));
    const Result result = read(built.path);
    ASSERT_FALSE(result.error) << describeError(result.error);
    const QString albums = result.snapshot.tree.at(4);
    // The loop is broken at its lowest id: Trips is top-level again, holding the rest.
    EXPECT_TRUE(albums.contains(QStringLiteral("Trips#100(2)[Inner#110(1)[Deep#112(1)], Beach#111(1)]"))) << albums.toStdString();
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("inside its own folders")).size(), 1);
}

// Damaged rows: albums without a uuid are skipped with a log line; a folder
// without one is left out by the folder query itself.
TEST_F(RedRockAlbumsTest, RowsWithoutAUuidAreSkipped)
{
    LibraryDescription description = albumLibrary();
    const BuiltLibrary built = buildLibrary(description);
    changeDatabase(databasePath(built, description, Database::Library),
                   QStringLiteral("UPDATE RKAlbum SET uuid = NULL WHERE modelId IN (21, 111); "
                                  "UPDATE RKFolder SET uuid = NULL WHERE uuid = '%1'")
                       .arg(version9FolderUuid(*findAlbum(description, 110))));
    const Result result = read(built.path);
    ASSERT_FALSE(result.error) << describeError(result.error);
    const auto& albums = result.snapshot.albums;
    EXPECT_FALSE(albums.count(21));
    EXPECT_FALSE(albums.count(111));
    // Folder 110's row is not read: neither is its album, and what it held is top-level.
    EXPECT_FALSE(albums.count(110));
    EXPECT_TRUE(albums.count(112));
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Skipping an album row without a uuid")).size(), 2);
}

// ---- smart albums

TEST_F(RedRockAlbumsTest, WithoutConditionsSmartAlbumsTakeTheListTheirVersionKeeps)
{
    struct Case
    {
        const char* version;
        std::optional<AlbumData2Location> albumData2;
        std::vector<std::int64_t> rated;  // album 60
        bool conditions;                  // no list: the conditions are read
    };
    const Case cases[] = {
        {"9.4.3", std::nullopt, {1}, false},                          // AlbumData.xml
        {"9.2.3", AlbumData2Location::ILifeShared, {1}, false},       // iLifeShared/AlbumData2.xml
        {"9.2.3", std::nullopt, {}, true},                            // no list anywhere
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        LibraryDescription description = albumLibrary(LibraryKind::IPhoto9, QString::fromLatin1(c.version));
        description.name = QStringLiteral("Lists %1").arg(index++);
        if (c.albumData2)
            description.iPhoto9.albumData2 = *c.albumData2;
        const Result result = read(buildLibrary(description).path);
        ASSERT_FALSE(result.error) << describeError(result.error);
        const AlbumRow& rated = result.snapshot.albums.at(60);
        EXPECT_EQ(rated.photos, c.rated);
        EXPECT_EQ(rated.filterCount, c.conditions ? 1u : 0u);
        EXPECT_EQ(rated.hasQueryData, c.conditions);
    }
}

TEST_F(RedRockAlbumsTest, ConditionsComeFromTheQueryData)
{
    const LibraryDescription description = albumLibrary();
    const BuiltLibrary built = buildLibrary(description);
    const Result result = readWithConditions(built.path);
    ASSERT_FALSE(result.error) << describeError(result.error);
    const auto& albums = result.snapshot.albums;

    // Rating at least 4.
    EXPECT_EQ(albums.at(60).filterCount, 1u);
    EXPECT_TRUE(albums.at(60).hasQueryData);
    EXPECT_TRUE(albums.at(60).matchAll);
    EXPECT_EQ(sorted(albums.at(60).photos), (std::vector<std::int64_t>{1, 2}));
    // Switched off: no conditions, the query data kept for writing back.
    EXPECT_EQ(albums.at(61).filterCount, 0u);
    EXPECT_TRUE(albums.at(61).hasQueryData);
    EXPECT_TRUE(albums.at(61).photos.empty());
    // An unknown query class: the condition before it stays, the rest is not
    // read, the query data is not kept, and no half-made condition is left.
    EXPECT_EQ(albums.at(62).filterCount, 1u);
    EXPECT_FALSE(albums.at(62).hasQueryData);
    EXPECT_EQ(sorted(albums.at(62).photos), (std::vector<std::int64_t>{1}));
    const QStringList lines = m_log->linesContaining(QStringLiteral("couldn't decode query data for album"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Unknown class"))) << lines[0].toStdString();

    // Any text: the camera make of 1 is found by the text search, the name of 2 by the condition itself.
    EXPECT_EQ(sorted(albums.at(63).photos), (std::vector<std::int64_t>{1, 2}));
    // Does not contain: absent from every field and from the searched text
    // (the refresh keeps the photos shown in the library, the trashed 6 among them).
    EXPECT_EQ(sorted(albums.at(64).photos), (std::vector<std::int64_t>{3, 4, 5, 6}));

    // Every condition in the store belongs to an album or to a condition.
    std::size_t held = 0;
    for (const auto& [id, row] : albums)
        held += row.filterCount;
    // Any-text conditions hold their five text conditions each.
    EXPECT_EQ(result.snapshot.filterObjects, held + 2 * 5);
}

TEST_F(RedRockAlbumsTest, AFailedTextSearchFallsBackToTheConditionsOwnPredicate)
{
    const LibraryDescription description = albumLibrary();
    const BuiltLibrary built = buildLibrary(description);
    changeDatabase(databasePath(built, description, Database::Properties), QStringLiteral("DROP TABLE RKOtherProperty"));
    const Result result = readWithConditions(built.path);
    ASSERT_FALSE(result.error) << describeError(result.error);
    // Only the names are searched now.
    EXPECT_EQ(result.snapshot.albums.at(63).photos, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(sorted(result.snapshot.albums.at(64).photos), (std::vector<std::int64_t>{1, 3, 4, 5, 6}));
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("text search of condition")).size(), 2);
}

TEST_F(RedRockAlbumsTest, QueryDataOutsideTheArchivedKindsIsADebugLine)
{
    LibraryDescription description = albumLibrary();
    ArchivedValue query = smartAlbumQuery(true, 1, {ratingAtLeast(4)});
    query.className = QStringLiteral("RKQuerySettings");
    findAlbum(description, 60)->version9.queryData = keyedArchive(query);
    findAlbum(description, 61)->version9.queryData = QByteArray("bplist00 but nothing more");
    const Result result = readWithConditions(buildLibrary(description).path);
    ASSERT_FALSE(result.error) << describeError(result.error);
    for (const Id id : {60, 61}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(result.snapshot.albums.at(id).filterCount, 0u);
        EXPECT_FALSE(result.snapshot.albums.at(id).hasQueryData);
    }
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("couldn't decode query data for album")).size(), 3);
}

// ---- the album list read ahead

// The album list of AlbumData.xml, which the album stage of 9.4 and later
// reads, starts on a worker once the databases are open. Whatever the file
// holds, the read gives what it gives when the reader reads the list itself.
TEST_F(RedRockAlbumsTest, TheAlbumListReadAheadGivesWhatTheReaderReadsItself)
{
    enum class Form { AsWritten, UntrustedEntries, Binary, Missing, NotAPlist, Truncated };
    struct Case
    {
        const char* what;
        Form form;
        bool listed;  // the smart and last-import albums take their photos from the file
    };
    const Case cases[] = {
        {"as written", Form::AsWritten, true},
        {"a photo entry the scan does not vouch for: the file read whole", Form::UntrustedEntries, true},
        {"a binary property list", Form::Binary, true},
        {"no file", Form::Missing, false},
        {"not a property list", Form::NotAPlist, false},
        {"cut short", Form::Truncated, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryDescription description = albumLibrary();
        description.name = QStringLiteral("Read ahead %1").arg(index++);
        description.albums.push_back({.id = SpecialAlbum::LastImport, .name = QStringLiteral("Last Import"), .photos = {4, 2}});
        if (c.form == Form::Missing)
            description.damage.albumData = AlbumDataDamage::Missing;
        if (c.form == Form::NotAPlist)
            description.damage.albumData = AlbumDataDamage::NotAPlist;
        if (c.form == Form::Truncated)
            description.damage.albumData = AlbumDataDamage::Truncated;
        const BuiltLibrary built = buildLibrary(description);
        const QString albumData = makeLibrary(built.path)->albumXMLPath();
        if (c.form == Form::UntrustedEntries) {
            QByteArray data = testsupport::readFile(albumData);
            const qsizetype list = data.indexOf("<dict>", data.indexOf("<key>Master Image List</key>"));
            ASSERT_GT(list, 0);
            testsupport::writeFile(albumData, data.insert(list + 6, "<!-- kept by hand -->"));
        } else if (c.form == Form::Binary) {
            platform::ErrorPtr error;
            const platform::Value plist = platform::readPropertyListFile(albumData, nullptr, &error);
            ASSERT_TRUE(plist.isDictionary()) << error;
            ASSERT_TRUE(platform::writePropertyListFile(plist, albumData, platform::PropertyListFormat::Binary, &error)) << error;
        }

        // The list as the whole file's read gives it.
        platform::ValueDictionary whole;
        if (const platform::Value plist = platform::readPropertyListFile(albumData, nullptr, nullptr); plist.isDictionary()) {
            const auto albums = plist.dictionary().find(QStringLiteral("List of Albums"));
            if (albums != plist.dictionary().end())
                whole.insert_or_assign(albums->first, albums->second);
        }
        EXPECT_EQ(platform::Value(VLArchiveLoadOperation::readAlbumDataAlbumList(albumData)), platform::Value(whole));
        EXPECT_EQ(whole.empty(), !c.listed);

        const Result itself = read(built.path, [](VLRedRockLoadOperation& reader) {
            reader.setPrefetchesAlbumDataAlbumList(false);
        });
        const Result ahead = read(built.path);
        ASSERT_FALSE(itself.error) << describeError(itself.error);
        ASSERT_FALSE(ahead.error) << describeError(ahead.error);
        ASSERT_EQ(ahead.snapshot.albums.size(), itself.snapshot.albums.size());
        for (const auto& [id, row] : itself.snapshot.albums) {
            SCOPED_TRACE(id);
            const AlbumRow& other = ahead.snapshot.albums.at(id);
            EXPECT_EQ(other.name, row.name);
            EXPECT_EQ(other.type, row.type);
            EXPECT_EQ(other.photos, row.photos);
            EXPECT_EQ(other.visiblePhotos, row.visiblePhotos);
            EXPECT_EQ(other.filterCount, row.filterCount);
            EXPECT_EQ(other.hasQueryData, row.hasQueryData);
        }
        EXPECT_EQ(ahead.snapshot.tree, itself.snapshot.tree);
        // The smart album "Rated" lists photo 1 in the file; without the
        // file its conditions are read instead.
        EXPECT_EQ(ahead.snapshot.albums.at(60).photos, c.listed ? std::vector<std::int64_t>{1} : std::vector<std::int64_t>{});
        EXPECT_EQ(ahead.snapshot.albums.at(60).filterCount, c.listed ? 0u : 1u);
    }
}

// A reader that stops its read right after opening the library, with the
// album list still being read on a worker.
class StoppedRedRockLoadOperation : public VLRedRockLoadOperation
{
public:
    enum class Stop { Cancel, Fail, Throw };
    Stop stop = Stop::Cancel;
    bool prefetchingAfterOpening = false;

    platform::ErrorPtr archiveWillLoad() override
    {
        if (platform::ErrorPtr error = VLRedRockLoadOperation::archiveWillLoad())
            return error;
        prefetchingAfterOpening = isPrefetchingAlbumDataAlbumList();
        if (stop == Stop::Cancel)
            cancel();
        return nullptr;
    }
    platform::ErrorPtr loadKeywords() override
    {
        if (stop == Stop::Fail)
            return readerError(1, QStringLiteral("the keywords are gone"));
        if (stop == Stop::Throw)
            throw std::runtime_error("the keywords are gone");
        return VLRedRockLoadOperation::loadKeywords();
    }
};

TEST_F(RedRockAlbumsTest, AReadThatEndsEarlyStopsTheAlbumListRead)
{
    LibraryDescription description = albumLibrary();
    const BuiltLibrary built = buildLibrary(description);
    // A long file, so that the worker is still reading it when the read ends.
    const QString albumData = makeLibrary(built.path)->albumXMLPath();
    QByteArray data = testsupport::readFile(albumData);
    QByteArray rolls = "<key>Padding</key><array>";
    for (int i = 0; i < 100000; ++i)
        rolls += "<dict><key>RollID</key><integer>" + QByteArray::number(i) + "</integer></dict>";
    rolls += "</array>";
    data.insert(data.indexOf("<key>List of Albums</key>"), rolls);
    testsupport::writeFile(albumData, data);

    using Stop = StoppedRedRockLoadOperation::Stop;
    for (const Stop stop : {Stop::Cancel, Stop::Fail, Stop::Throw}) {
        SCOPED_TRACE(int(stop));
        auto library = makeLibrary(built.path);
        auto archive = makeArchive(library);
        auto reader = std::make_shared<StoppedRedRockLoadOperation>();
        reader->stop = stop;
        reader->setArchive(archive);
        reader->setLogger(recordingLogger(m_log));
        reader->start();
        EXPECT_TRUE(reader->prefetchingAfterOpening);
        ASSERT_TRUE(reader->operationError());
        if (stop == Stop::Cancel) {
            EXPECT_TRUE(reader->isCancelled()) << describeError(reader->operationError());
        }
        // The read's end dropped the list and raised its stop flag.
        EXPECT_FALSE(reader->isPrefetchingAlbumDataAlbumList());
        // A reader let go at once does not wait for the worker.
        reader.reset();
    }

    // Raised before the read, the flag leaves the list unread whatever form the file has.
    std::atomic<bool> stopped{true};
    EXPECT_FALSE(VLArchiveLoadOperation::readAlbumDataAlbumList(albumData).empty());
    EXPECT_TRUE(VLArchiveLoadOperation::readAlbumDataAlbumList(albumData, &stopped).empty());
    testsupport::writeFile(albumData, data.insert(data.indexOf("<dict>", data.indexOf("<key>Master Image List</key>")) + 6,
                                                  "<!-- kept by hand -->"));
    EXPECT_FALSE(VLArchiveLoadOperation::readAlbumDataAlbumList(albumData).empty());
    EXPECT_TRUE(VLArchiveLoadOperation::readAlbumDataAlbumList(albumData, &stopped).empty());
}

// Below 9.4 nothing is read ahead: the lists are in AlbumData2.xml.
TEST_F(RedRockAlbumsTest, OnlyLibrariesThatListTheirSmartAlbumsInAlbumDataReadItAhead)
{
    struct Case
    {
        const char* version;
        bool switchedOn;
        bool ahead;
    };
    const Case cases[] = {{"9.4.3", true, true}, {"9.6.1", true, true}, {"9.4.3", false, false}, {"9.2.3", true, false}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        LibraryDescription description = albumLibrary(LibraryKind::IPhoto9, QString::fromLatin1(c.version));
        description.name = QStringLiteral("Ahead %1").arg(index++);
        const auto archive = makeArchive(makeLibrary(buildLibrary(description).path));
        auto reader = std::make_shared<StoppedRedRockLoadOperation>();
        reader->setArchive(archive);
        reader->setPrefetchesAlbumDataAlbumList(c.switchedOn);
        reader->start();
        EXPECT_TRUE(reader->isCancelled()) << describeError(reader->operationError());
        EXPECT_EQ(reader->prefetchingAfterOpening, c.ahead);
    }
}

// ---- the sample libraries of every version

TEST_F(RedRockAlbumsTest, TheSampleLibrariesComeOutWithTheirAlbumTrees)
{
    struct Case
    {
        LibraryKind kind;
        const char* version;
        std::map<std::int64_t, QString> tree;
    };
    // From 9.4 on AlbumData.xml lists the smart albums' photos; 9.2 and
    // Aperture libraries keep none, and the sample's query holds no condition.
    const QString withLists = QStringLiteral("Trips#100(2)[Favourites#101(2)], Five stars#102(1)");
    const QString withoutLists = QStringLiteral("Trips#100(2)[Favourites#101(2)], Five stars#102(0)");
    const Case cases[] = {
        {LibraryKind::IPhoto9, "9.2.3", {{0, QStringLiteral("Photos#4(3)")}, {1, QStringLiteral("Flagged#10(0)")}, {4, withoutLists}}},
        {LibraryKind::IPhoto9, "9.4.3", {{0, QStringLiteral("Photos#4(3)")}, {1, QStringLiteral("Flagged#10(1)")}, {4, withLists}}},
        {LibraryKind::IPhoto9, "9.6.1", {{0, QStringLiteral("Photos#4(3)")}, {1, QStringLiteral("Flagged#10(1)")}, {4, withLists}}},
        {LibraryKind::Aperture, "3.4.5", {{0, QStringLiteral("Photos#4(3)")}, {1, QStringLiteral("Flagged#10(0)")}, {4, withoutLists}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        LibraryDescription description = sampleVersion9Library(c.kind, QString::fromLatin1(c.version));
        description.name = QStringLiteral("Sample %1").arg(QString::fromLatin1(c.version));
        const Result result = read(buildLibrary(description).path);
        ASSERT_FALSE(result.error) << describeError(result.error);
        EXPECT_EQ(result.snapshot.tree, c.tree);
        const AlbumRow& favourites = result.snapshot.albums.at(101);
        EXPECT_EQ(favourites.photos, (std::vector<std::int64_t>{2, 1}));
        EXPECT_TRUE(favourites.manualOrder);
        EXPECT_EQ(favourites.comment, QStringLiteral("The best of the coast"));
    }
}

// ---- damage

// Mutated view and query data and album, folder and sort-order rows (the
// shared mutator's byte damage and its kinds of statements): every read ends
// in success or an error and leaves the library as it was.
TEST_F(RedRockAlbumsTest, FuzzedAlbumRowsAndArchivesEndInSuccessOrAnError)
{
    const LibraryDescription description = albumLibrary();
    const BuiltLibrary built = buildLibrary(description);
    const QString relativeDatabase = version9DatabasePath(description, Database::Library);
    const int count = fuzzInputCount(300);
    InputBudget budget;
    int failures = 0;
    for (int input = 0; input < count; ++input) {
        testsupport::TemporaryFolder folder;
        const QString copy = folder.filePath(QStringLiteral("Fuzzed.photolibrary"));
        ASSERT_TRUE(copyLibraryFolder(built.path, copy));
        LibraryMutator mutator(static_cast<std::uint64_t>(input) * 104729u + 3u);
        auto& random = mutator.random();
        const QString databaseFile = copy + u'/' + relativeDatabase;
        QString what;
        {
            platform::SqliteDatabase database(databaseFile);
            ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, nullptr));
            if (random() % 2 == 0) {
                // An archive: byte flips or a cut, through the mutator on a file of its own.
                const char* column = random() % 2 ? "viewData" : "queryData";
                std::vector<std::int64_t> ids;
                if (auto rows = database.executeQuery(
                        QStringLiteral("SELECT modelId FROM RKAlbum WHERE %1 IS NOT NULL ORDER BY modelId").arg(QLatin1String(column)), {}, nullptr)) {
                    while (rows->next())
                        ids.push_back(rows->int64(0));
                }
                ASSERT_FALSE(ids.empty());
                const std::int64_t id = ids[random() % ids.size()];
                QByteArray bytes;
                if (auto rows = database.executeQuery(
                        QStringLiteral("SELECT %1 FROM RKAlbum WHERE modelId = ?").arg(QLatin1String(column)), {platform::Value(id)}, nullptr)) {
                    if (rows->next())
                        bytes = rows->value(0).toData();
                }
                const QString blob = folder.filePath(QStringLiteral("blob"));
                QFile file(blob);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(bytes);
                file.close();
                what = random() % 3 ? mutator.flipBytes(blob) : mutator.truncate(blob);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                bytes = file.readAll();
                file.close();
                ASSERT_TRUE(database.executeUpdate(QStringLiteral("UPDATE RKAlbum SET %1 = ? WHERE modelId = ?").arg(QLatin1String(column)),
                                                   {platform::Value(bytes), platform::Value(id)}, nullptr));
                what = QStringLiteral("%1 of album %2: %3").arg(QLatin1String(column)).arg(id).arg(what);
            } else {
                // A row of the album tables: the mutator's kinds of damage.
                const char* tables[] = {"RKAlbum", "RKFolder", "RKCustomSortOrder", "RKAlbumVersion"};
                const QString table = QString::fromLatin1(tables[random() % 4]);
                const QStringList columns = database.columnNames(table);
                const QString column = columns.at(static_cast<qsizetype>(random() % columns.size()));
                const QString someRows = QStringLiteral(" WHERE rowid IN (SELECT rowid FROM %1 ORDER BY rowid LIMIT %2 OFFSET %3)")
                                             .arg(table).arg(1 + random() % 3).arg(random() % 30);
                const QString values[] = {QStringLiteral("NULL"), QStringLiteral("'not a number'"), QStringLiteral("x'00ff10'"),
                                          QStringLiteral("-7"), QStringLiteral("9223372036854775807"), QStringLiteral("4294967296"),
                                          QStringLiteral("'LibraryFolder'"), QStringLiteral("'allPhotosAlbum'"), QStringLiteral("1")};
                what = QStringLiteral("UPDATE %1 SET %2 = %3").arg(table, column, values[random() % std::size(values)]) + someRows;
                if (random() % 10 == 0)
                    what = QStringLiteral("DELETE FROM %1").arg(table) + someRows;
                (void)database.executeUpdate(what, {}, nullptr);
            }
            database.close();
        }
        SCOPED_TRACE(what.toStdString());
        m_log->clear();
        budget.start();
        const Result result = readWithConditions(copy);
        const QString over = budget.exceeded();
        EXPECT_TRUE(over.isEmpty()) << over.toStdString();
        EXPECT_FALSE(isCaughtException(result.error)) << result.error;
        if (result.error)
            ++failures;
    }
    RecordProperty("inputs", count);
    RecordProperty("failures", failures);
}

} // namespace redrockalbumstests
