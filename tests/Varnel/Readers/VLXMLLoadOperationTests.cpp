// The album-data reader over AlbumData.xml files written by the fixture
// builder: whole snapshots of iPhoto 9, 8 and 6 files, the refusals of
// unreadable files, the odd values real files hold, values of the wrong
// kind, identifiers that do not fit, unsafe paths, cancellation and a fuzz
// run over mutated files. Every read leaves the library as it was.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLBookAlbum.h"
#include "Varnel/Source/VLManagedObject/VLDateFilter.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPhotoAttributeFilter.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"

#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <random>
#include <set>

using namespace readertest;
using namespace fixtures;
using platform::Value;

namespace xmlreadertest {

const QString OldArchivePath = QStringLiteral("/Users/ann/Pictures/iPhoto Library");

// Photos of the iPhoto 9 file: id, event, caption, keywords, faces (key, x, y, w, h), edited.
struct PhotoRow {
    Id id;
    Id event;
    QString caption;
    std::vector<Id> keywords;
    std::vector<DetectedFace> faces;
    bool edited = false;
    bool flagged = false;
    QString comment{};
};

LibraryDescription iPhoto9File()
{
    LibraryDescription library;
    library.kind = LibraryKind::AlbumData;
    library.version = QStringLiteral("9.4.3");
    library.albumData.archivePath = OldArchivePath;
    library.albumData.imageTypes = false;
    library.albumData.eventAlbums = true;
    library.keywords = {{.id = 1, .title = "Beach"}, {.id = 2, .title = "Family"}, {.id = 3, .title = "Snow"}};
    library.namedFaces = {{.faceKey = 7, .name = QStringLiteral("Ann")}, {.faceKey = 8, .name = QStringLiteral("Ben")}};
    library.events = {{.id = 1, .name = QStringLiteral("Summer"), .date = utcDate(2011, 7, 1)},
                      {.id = 2, .name = QStringLiteral("Winter"), .date = utcDate(2011, 12, 24)}};
    const std::vector<PhotoRow> rows = {
        {10, 1, "Dunes", {1, 2}, {{.faceKey = 7, .x = 0.25, .y = 0.5, .width = 0.25, .height = 0.125, .faceIndex = 1}},
         true, true, "Sunset"},
        {11, 1, "Picnic", {2}, {{.faceKey = 7, .x = 0.5, .y = 0.25, .width = 0.125, .height = 0.25}}, false, false, " "},
        {12, 1, "Shore", {}, {}, false, false, {}},
        {13, 2, "Sledge", {3}, {{.faceKey = 8, .x = 0, .y = 0, .width = 0.5, .height = 0.5, .faceIndex = 2}}, false},
        {14, 2, "Tree", {2, 3}, {}, true},
    };
    for (const PhotoRow& row : rows) {
        const QString folder = QStringLiteral("2011/") + (row.event == 1 ? "Summer" : "Winter");
        const QString file = QStringLiteral("/IMG_%1.JPG").arg(row.id);
        Photo photo{.id = row.id, .name = row.caption, .date = utcDate(2011, row.event == 1 ? 7 : 12, 1, 9, int(row.id)),
                    .rating = int(row.id % 6), .comment = row.comment, .event = row.event, .keywords = row.keywords,
                    .faces = row.faces};
        photo.files.push_back(ImageFile::original("Masters/" + folder + file));
        if (row.edited)
            photo.files.push_back(ImageFile::current("Previews/" + folder + file));
        photo.files.push_back(ImageFile::thumbnail("Thumbnails/" + folder + file));
        photo.version9.flagged = row.flagged;
        library.photos.push_back(photo);
    }
    library.albums = {
        {.id = SpecialAlbum::Library, .className = "ArchiveAlbum", .name = "Photos", .photos = {10, 11, 12, 13, 14},
         .albumType = "99"},
        {.id = SpecialAlbum::Flagged, .name = "Flagged", .photos = {10}},
        {.id = SpecialAlbum::LastMonths, .name = "Last 12 Months", .photos = {13, 14}},
        {.id = SpecialAlbum::LastImport, .name = "Last Import", .photos = {13, 14}},
        {.id = 20, .name = "Best", .photos = {12, 10}},
        {.id = 21, .name = "Empty"},
        {.id = 22, .className = "FilterAlbum", .name = "Five stars", .photos = {11}},
        {.id = 30, .className = "FolderAlbum", .name = "Trips"},
        {.id = 31, .className = "FolderAlbum", .name = "Europe", .parent = 30},
        {.id = 32, .name = "Paris", .parent = 31, .photos = {11, 14}},
    };
    return library;
}

// A small file of one event and two photos, for the tables of edge cases.
LibraryDescription smallFile(const QString& version = QStringLiteral("8.1.2"))
{
    LibraryDescription library;
    library.kind = LibraryKind::AlbumData;
    library.version = version;
    library.keywords = {{.id = 1, .title = "Beach"}};
    library.namedFaces = {{.faceKey = 7, .name = QStringLiteral("Ann")}};
    library.events = {{.id = 1, .name = QStringLiteral("Summer"), .date = utcDate(2011, 7, 1)}};
    library.photos = {
        {.id = 10, .name = "Dunes", .date = utcDate(2011, 7, 1, 9), .event = 1, .keywords = {1},
         .faces = {{.faceKey = 7, .x = 0.25, .y = 0.5, .width = 0.25, .height = 0.125}},
         .files = {ImageFile::original("Originals/2011/Summer/IMG_0010.JPG"),
                   ImageFile::thumbnail("Data/2011/Summer/IMG_0010.jpg")}},
        {.id = 11, .name = "Shore", .date = utcDate(2011, 7, 1, 10), .event = 1,
         .files = {ImageFile::original("Originals/2011/Summer/IMG_0011.JPG"),
                   ImageFile::thumbnail("Data/2011/Summer/IMG_0011.jpg")}},
    };
    library.albums = {{.id = SpecialAlbum::Library, .className = "ArchiveAlbum", .name = "Photos", .photos = {10, 11}},
                      {.id = 20, .name = "Best", .photos = {11, 10}}};
    return library;
}

std::vector<std::int64_t> idListValues(const std::shared_ptr<VLIDList>& list)
{
    std::vector<std::int64_t> ids;
    if (list) {
        for (std::uint64_t i = 0; i < list->count(); ++i)
            ids.push_back(list->idAtIndex(i));
    }
    return ids;
}

template <class Objects>
std::vector<std::int64_t> idsOf(const Objects& objects)
{
    std::vector<std::int64_t> ids;
    for (const auto* object : objects)
        ids.push_back(object->idValue());
    return ids;
}

template <class Objects>
std::vector<std::int64_t> sortedIDsOf(const Objects& objects)
{
    std::vector<std::int64_t> ids = idsOf(objects);
    std::sort(ids.begin(), ids.end());
    return ids;
}

VLAlbumGroup* groupWithID(VLArchive& archive, std::int64_t groupID)
{
    for (VLAlbumGroup* group : archive.albumGroups().value_or(std::vector<VLAlbumGroup*>{})) {
        if (group->idValue() == groupID)
            return group;
    }
    return nullptr;
}

std::vector<std::int64_t> groupMembers(VLArchive& archive, std::int64_t groupID)
{
    VLAlbumGroup* group = groupWithID(archive, groupID);
    return group ? idsOf(group->orderedAlbums()) : std::vector<std::int64_t>{};
}

std::vector<QString> keywordNames(VLPhoto& photo)
{
    std::vector<QString> names;
    for (VLKeyword* keyword : photo.keywords().toVector())
        names.push_back(keyword->name());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the file as a property list, changes it and writes it back (XML).
void rewritePlist(const QString& path, const std::function<void(platform::ValueDictionary& root)>& change,
                  platform::PropertyListFormat format = platform::PropertyListFormat::Xml)
{
    platform::ErrorPtr error;
    Value root = platform::readPropertyListFile(path, nullptr, &error);
    ASSERT_TRUE(root.isDictionary()) << path.toStdString();
    change(root.mutableDictionary());
    ASSERT_TRUE(platform::writePropertyListFile(root, path, format, &error));
}

platform::ValueDictionary& entry(platform::ValueDictionary& root, const QString& list, const QString& key)
{
    return root[list].mutableDictionary()[key].mutableDictionary();
}

platform::ValueDictionary& albumEntry(platform::ValueDictionary& root, std::int64_t albumID)
{
    for (Value& album : root[QStringLiteral("List of Albums")].mutableArray()) {
        if (album.value(QStringLiteral("AlbumId")).toInt64() == albumID)
            return album.mutableDictionary();
    }
    throw std::runtime_error("no such album");
}

class VLXMLLoadOperationTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        VLDateFilter::setClock([this] { return m_now; });
    }
    void TearDown() override
    {
        VLDateFilter::setClock({});
        ReaderTest::TearDown();
    }

    struct Read {
        BuiltLibrary built;
        std::shared_ptr<VLLibrary> library;
        std::shared_ptr<VLArchive> archive;
        std::shared_ptr<VLXMLLoadOperation> reader;
        platform::ErrorPtr error;
    };

    // Builds the description, lets `change` rewrite its AlbumData.xml, and
    // reads it into a new snapshot; the library must be unchanged afterwards.
    Read read(const LibraryDescription& description,
              const std::function<void(platform::ValueDictionary&)>& change = {},
              const std::function<void(const std::shared_ptr<VLXMLLoadOperation>&)>& prepare = {})
    {
        Read result;
        result.built = buildLibrary(description);
        if (change)
            rewritePlist(result.built.filePath(QStringLiteral("AlbumData.xml")), change, m_rewriteFormat);
        result.library = makeLibrary(result.built.path, description.name);
        result.archive = makeArchive(result.library);
        result.reader = std::make_shared<VLXMLLoadOperation>();
        result.reader->setLogger(recordingLogger(m_log));
        result.reader->setLoadSmartAlbumFilters(true);
        if (prepare)
            prepare(result.reader);
        const LibraryFingerprint before = LibraryFingerprint::of(result.built.path);
        result.archive->loadWithOperation(result.reader, nullptr, 0.0f, false, false, true);
        result.error = result.reader->operationError();
        const LibraryFingerprint after = LibraryFingerprint::of(result.built.path);
        EXPECT_TRUE(after == before) << "the read wrote into the library:\n"
                                     << after.differencesFrom(before).toStdString();
        return result;
    }

    Read readOK(const LibraryDescription& description,
                const std::function<void(platform::ValueDictionary&)>& change = {},
                const std::function<void(const std::shared_ptr<VLXMLLoadOperation>&)>& prepare = {})
    {
        Read result = read(description, change, prepare);
        EXPECT_FALSE(result.error) << result.error->localizedDescription().toStdString();
        return result;
    }

    // Binary where a test needs what XML cannot hold (a NUL).
    platform::PropertyListFormat m_rewriteFormat = platform::PropertyListFormat::Xml;
    std::shared_ptr<LineRecorder> m_log = std::make_shared<LineRecorder>();
    platform::Date m_now = utcDate(2012, 3, 15, 12);
};

// The ids iPhoto 9 gives its built-in albums in AlbumData.xml, as real
// libraries have them (the same as their RKAlbum rows).
constexpr std::int64_t PhotosAlbumID = 4;
constexpr std::int64_t LastMonthsAlbumID = 7;
constexpr std::int64_t LastImportAlbumID = 8;
constexpr std::int64_t FlaggedAlbumID = 10;

TEST_F(VLXMLLoadOperationTest, AnIPhoto9FileGivesTheWholeSnapshot)
{
    const Read r = readOK(iPhoto9File());
    VLArchive& archive = *r.archive;
    EXPECT_EQ(r.reader->versionNumber()->versionString(), QStringLiteral("9.4.3"));
    EXPECT_EQ(r.reader->archivePath(), OldArchivePath);

    // Counts: the "Event" entries of the album list are no events.
    EXPECT_EQ(archive.photos()->size(), 5u);
    EXPECT_EQ(sortedIDsOf(*archive.events()), (std::vector<std::int64_t>{1, 2}));
    // iPhoto 9.4 and later keep no keywords in the file.
    EXPECT_EQ(archive.keywords()->size(), 0u);
    EXPECT_EQ(archive.namedFaces()->size(), 2u);

    // Each group's albums in order; the trash has sibling index 0.
    EXPECT_EQ(groupMembers(archive, 0), (std::vector<std::int64_t>{PhotosAlbumID}));
    EXPECT_EQ(groupMembers(archive, 1), (std::vector<std::int64_t>{SpecialAlbum::Trash, FlaggedAlbumID,
                                                                   LastMonthsAlbumID, LastImportAlbumID}));
    EXPECT_EQ(groupMembers(archive, 2), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(groupMembers(archive, 4), (std::vector<std::int64_t>{20, 21, 22, 30}));
    for (std::int64_t group : {3, 5, 6, 7, 8, 9})
        EXPECT_TRUE(groupMembers(archive, group).empty()) << group;

    // Kinds, photos and the folder tree (folders unite their children).
    EXPECT_EQ(archive.libraryAlbum()->idValue(), PhotosAlbumID);
    EXPECT_EQ(archive.albumWithID(PhotosAlbumID)->containerType(), platform::fourCC("aral"));
    EXPECT_EQ(archive.albumWithID(FlaggedAlbumID)->containerType(), platform::fourCC("flag"));
    EXPECT_EQ(archive.albumWithID(LastMonthsAlbumID)->containerType(), platform::fourCC("lstM"));
    EXPECT_EQ(archive.albumWithID(LastImportAlbumID)->containerType(), platform::fourCC("lstR"));
    EXPECT_EQ(archive.albumWithID(22)->containerType(), platform::fourCC("smrt"));
    EXPECT_EQ(archive.albumWithID(30)->containerType(), platform::fourCC("fldr"));
    EXPECT_EQ(archive.albumWithID(20)->name(), QStringLiteral("Best"));
    EXPECT_EQ(idListValues(archive.albumWithID(20)->photoIDList()), (std::vector<std::int64_t>{12, 10}));
    EXPECT_TRUE(idListValues(archive.albumWithID(21)->photoIDList()).empty());
    EXPECT_EQ(idsOf(archive.albumWithID(30)->orderedChildAlbums()), (std::vector<std::int64_t>{31}));
    EXPECT_EQ(idsOf(archive.albumWithID(31)->orderedChildAlbums()), (std::vector<std::int64_t>{32}));
    EXPECT_EQ(idListValues(archive.albumWithID(32)->photoIDList()), (std::vector<std::int64_t>{11, 14}));
    const std::vector<std::int64_t> tripPhotos = idListValues(archive.albumWithID(30)->photoIDList());
    EXPECT_EQ(std::set<std::int64_t>(tripPhotos.begin(), tripPhotos.end()), (std::set<std::int64_t>{11, 14}));

    // The "Event" entries of the album list are no albums.
    for (VLAlbum* album : archive.albums().value_or(std::vector<VLAlbum*>{}))
        EXPECT_NE(album->containerType(), platform::FourCharCode(0)) << album->idValue();

    // The trash.
    VLAlbum* trash = archive.trashAlbum();
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->idValue(), SpecialAlbum::Trash);
    EXPECT_EQ(trash->name(), QStringLiteral("Trash"));
    EXPECT_EQ(trash->guid().size(), 36);
    EXPECT_EQ(trash->comment(), QString(""));

    // Events: names, dates, photos.
    VLEvent* summer = archive.eventWithID(1);
    ASSERT_TRUE(summer);
    EXPECT_EQ(summer->name(), QStringLiteral("Summer"));
    // An event's date is the instant of its first photo (its Event entry's
    // "ProjectEarliestDateAsTimerInterval").
    EXPECT_EQ(summer->date(), utcDate(2011, 7, 1, 9, 10));
    EXPECT_EQ(idListValues(summer->photoIDList()), (std::vector<std::int64_t>{10, 11, 12}));
    EXPECT_EQ(archive.eventWithID(2)->name(), QStringLiteral("Winter"));

    // Photos: attributes, keywords, event names, flags, comments.
    VLPhoto* dunes = archive.photoWithID(10);
    ASSERT_TRUE(dunes);
    EXPECT_EQ(dunes->name(), QStringLiteral("Dunes"));
    EXPECT_EQ(dunes->eventName(), QStringLiteral("Summer"));
    EXPECT_EQ(dunes->eventIDValue(), 1);
    EXPECT_EQ(dunes->ratingValue(), 4);
    EXPECT_EQ(dunes->date(), utcDate(2011, 7, 1, 9, 10));
    EXPECT_TRUE(dunes->flaggedValue());
    EXPECT_EQ(dunes->comment(), QStringLiteral("Sunset"));
    // The file of iPhoto 9.4 names no keywords (the database keeps them).
    EXPECT_TRUE(keywordNames(*dunes).empty());
    EXPECT_TRUE(keywordNames(*archive.photoWithID(14)).empty());
    EXPECT_FALSE(archive.photoWithID(11)->flaggedValue());
    EXPECT_TRUE(archive.photoWithID(11)->comment().isNull()) << "one blank is no comment";
    EXPECT_EQ(archive.photoWithID(13)->eventName(), QStringLiteral("Winter"));

    // Paths below the old archive path move below the library; no type means format 0.
    const QString library = r.built.path;
    ASSERT_TRUE(dunes->image() && dunes->originalImage() && dunes->thumbnailImage());
    EXPECT_EQ(dunes->image()->path(), library + "/Previews/2011/Summer/IMG_10.JPG");
    EXPECT_EQ(dunes->originalImage()->path(), library + "/Masters/2011/Summer/IMG_10.JPG");
    EXPECT_EQ(dunes->thumbnailImage()->path(), library + "/Thumbnails/2011/Summer/IMG_10.JPG");
    EXPECT_EQ(dunes->image()->imageFormatValue(), 0);
    EXPECT_EQ(dunes->thumbnailImage()->imageFormatValue(), std::int32_t(platform::fourCC("JPEG")));
    VLPhoto* shore = archive.photoWithID(12);
    EXPECT_EQ(shore->image()->path(), library + "/Masters/2011/Summer/IMG_12.JPG");
    EXPECT_EQ(shore->originalImage(), nullptr) << "no \"OriginalPath\" in an unedited photo";

    // Faces per person, with their corners.
    std::map<QString, std::vector<std::int64_t>> photosOfPerson;
    const std::vector<VLPhoto*> photos = archive.photos().value_or(std::vector<VLPhoto*>{});
    for (VLPhoto* photo : photos) {
        for (VLDetectedFace* face : photo->faces().toVector())
            photosOfPerson[face->namedFace()->name()].push_back(photo->idValue());
    }
    for (auto& [name, ids] : photosOfPerson)
        std::sort(ids.begin(), ids.end());
    EXPECT_EQ(photosOfPerson, (std::map<QString, std::vector<std::int64_t>>{{"Ann", {10, 11}}, {"Ben", {13}}}));
    VLDetectedFace* annOnDunes = dunes->faces().toVector().at(0);
    EXPECT_EQ(annOnDunes->faceIndexValue(), 1);
    EXPECT_FLOAT_EQ(annOnDunes->bottomLeftXValue(), 0.25f);
    EXPECT_FLOAT_EQ(annOnDunes->bottomLeftYValue(), 0.5f);
    EXPECT_FLOAT_EQ(annOnDunes->topLeftXValue(), 0.25f);
    EXPECT_FLOAT_EQ(annOnDunes->topLeftYValue(), 0.625f);
    EXPECT_FLOAT_EQ(annOnDunes->topRightXValue(), 0.5f);
    EXPECT_FLOAT_EQ(annOnDunes->topRightYValue(), 0.625f);
    EXPECT_FLOAT_EQ(annOnDunes->bottomRightXValue(), 0.5f);
    EXPECT_FLOAT_EQ(annOnDunes->bottomRightYValue(), 0.5f);

    // The flagged and last-months conditions; the plain smart album gets none.
    auto* flagged = dynamic_cast<VLSmartAlbum*>(archive.albumWithID(FlaggedAlbumID));
    ASSERT_TRUE(flagged);
    ASSERT_EQ(flagged->filters().size(), 1u);
    auto* flagFilter = dynamic_cast<VLPhotoAttributeFilter*>(flagged->filters().toVector().at(0));
    ASSERT_TRUE(flagFilter);
    EXPECT_EQ(flagFilter->filterTypeValue(), 17);
    EXPECT_EQ(flagFilter->filterOperationValue(), 1);
    EXPECT_EQ(flagFilter->criteriaKeyPath(), QStringLiteral("flagged"));
    EXPECT_EQ(flagFilter->arg1(), Value(true));
    auto* lastMonths = dynamic_cast<VLSmartAlbum*>(archive.albumWithID(LastMonthsAlbumID));
    ASSERT_TRUE(lastMonths);
    ASSERT_EQ(lastMonths->filters().size(), 1u);
    auto* dateFilter = dynamic_cast<VLDateFilter*>(lastMonths->filters().toVector().at(0));
    ASSERT_TRUE(dateFilter);
    EXPECT_EQ(dateFilter->filterTypeValue(), 9);
    EXPECT_EQ(dateFilter->filterOperationValue(), 6);
    EXPECT_EQ(dateFilter->criteriaKeyPath(), QStringLiteral("date"));
    EXPECT_EQ(dateFilter->arg1(), Value(utcDate(2011, 3, 15, 12)));
    EXPECT_EQ(dateFilter->arg2(), Value(m_now));
    EXPECT_EQ(dynamic_cast<VLSmartAlbum*>(archive.albumWithID(22))->filters().size(), 0u);
}

TEST_F(VLXMLLoadOperationTest, AnEventEntryDoesNotTakeTheAlbumOfItsId)
{
    // Projects and albums are numbered apart: event 4's entry in the album
    // list has the library album's id.
    LibraryDescription library = iPhoto9File();
    library.events[0].id = 4;
    for (Photo& photo : library.photos) {
        if (photo.event == 1)
            photo.event = 4;
    }
    const Read r = readOK(library);
    VLAlbum* photos = r.archive->albumWithID(PhotosAlbumID);
    ASSERT_TRUE(photos);
    EXPECT_EQ(photos->containerType(), platform::fourCC("aral"));
    EXPECT_EQ(photos->name(), QStringLiteral("Photos"));
    EXPECT_EQ(idListValues(photos->photoIDList()), (std::vector<std::int64_t>{10, 11, 12, 13, 14}));
    EXPECT_EQ(r.archive->eventWithID(4)->name(), QStringLiteral("Summer"));
}

TEST_F(VLXMLLoadOperationTest, AnIPhoto9PhotoThatNoAlbumListsIsInTheTrash)
{
    // Photo 13 of the file in "Master Image List" only: left out of the
    // library album and the two recent albums, unless a row keeps it elsewhere.
    struct Row {
        const char* name;
        QString version;
        bool inAnAlbum;
        bool libraryAlbum;
        bool visible;
    };
    const Row rows[] = {
        {"9.x, in no album", QStringLiteral("9.4.3"), false, true, false},
        {"9.x, in an album of its own", QStringLiteral("9.4.3"), true, true, true},
        {"9.x without a library album", QStringLiteral("9.4.3"), false, false, true},
        {"8.x keeps its trash in the file", QStringLiteral("8.1.2"), false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LibraryDescription library = iPhoto9File();
        library.name = QString::fromUtf8(row.name);
        library.version = row.version;
        for (Album& album : library.albums)
            std::erase(album.photos, Id(13));
        for (Album& album : library.albums) {
            if (row.inAnAlbum && album.id == 20)
                album.photos.push_back(13);
        }
        if (!row.libraryAlbum)
            std::erase_if(library.albums, [](const Album& album) { return album.id == SpecialAlbum::Library; });
        const Read r = readOK(library);
        VLPhoto* photo = r.archive->photoWithID(13);
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->visibleValue(), row.visible);
        for (std::int64_t other : {10, 11, 12, 14})
            EXPECT_TRUE(r.archive->photoWithID(other)->visibleValue()) << other;
    }
}

TEST_F(VLXMLLoadOperationTest, TheLastMonthsSpanTheCalendarYearOfTheSystemZone)
{
    // Midnight after a leap day in a zone east of GMT: a year of the calendar, not 365 days.
    platform::TimeZone::ScopedSystemOverride zone(*platform::TimeZone::named(QStringLiteral("Europe/Berlin")));
    m_now = utcDate(2012, 2, 29, 23, 30);  // 2012-03-01 00:30 in Berlin
    const Read r = readOK(iPhoto9File());
    auto* lastMonths = dynamic_cast<VLSmartAlbum*>(r.archive->albumWithID(LastMonthsAlbumID));
    ASSERT_TRUE(lastMonths && lastMonths->filters().size() == 1);
    EXPECT_EQ(lastMonths->filters().toVector().at(0)->arg1(), Value(utcDate(2011, 2, 28, 23, 30)));
}

TEST_F(VLXMLLoadOperationTest, EveryReadGivesTheTrashANewGUID)
{
    const Read first = readOK(smallFile());
    const QString guid = first.archive->trashAlbum()->guid();
    auto again = std::make_shared<VLXMLLoadOperation>();
    first.archive->loadWithOperation(again, nullptr, 0.0f, false, false, true);
    ASSERT_FALSE(again->operationError());
    ASSERT_TRUE(first.archive->trashAlbum());
    EXPECT_NE(first.archive->trashAlbum()->guid(), guid);
}

TEST_F(VLXMLLoadOperationTest, OlderFilesReadTheirOwnKeys)
{
    struct Case {
        QString version;
        bool idsAsIntegers;
        bool faceKeysAsText;
        bool faces;
    };
    for (const Case& c : std::vector<Case>{{"8.1.2", false, false, true},
                                           {"8.1.2", true, true, true},
                                           {"7.1.5", false, false, false},
                                           {"6.0.6", false, false, false}}) {
        SCOPED_TRACE(c.version.toStdString() + (c.idsAsIntegers ? " integers" : " texts"));
        LibraryDescription library = smallFile(c.version);
        library.name = "Library " + c.version + (c.idsAsIntegers ? "i" : "t");
        library.albumData.idsAsIntegers = c.idsAsIntegers;
        library.albumData.faceKeysAsText = c.faceKeysAsText;
        const Read r = readOK(library);
        VLArchive& archive = *r.archive;
        EXPECT_EQ(r.reader->versionNumber()->versionString(), c.version);
        VLPhoto* dunes = archive.photoWithID(10);
        ASSERT_TRUE(dunes);
        EXPECT_EQ(dunes->eventName(), QStringLiteral("Summer")) << "through the version's roll keys";
        EXPECT_EQ(archive.eventWithID(1)->name(), QStringLiteral("Summer"));
        EXPECT_EQ(idListValues(archive.eventWithID(1)->photoIDList()), (std::vector<std::int64_t>{10, 11}));
        EXPECT_EQ(keywordNames(*dunes), std::vector<QString>{"Beach"});
        EXPECT_EQ(dunes->image()->imageFormatValue(), std::int32_t(platform::fourCC("JPEG"))) << "\"ImageType\"";
        EXPECT_EQ(dunes->faces().size(), c.faces ? 1u : 0u);
        EXPECT_EQ(idListValues(archive.albumWithID(20)->photoIDList()), (std::vector<std::int64_t>{11, 10}));
    }
}

TEST_F(VLXMLLoadOperationTest, AnUnreadableFileIs1300AndNothingElse)
{
    struct Case {
        const char* name;
        AlbumDataDamage damage;
        std::int64_t readError;  // the Cocoa code underneath; 0: malformed
        std::optional<fixtures::SpecialFile> special = std::nullopt;  // in the file's place
    };
    // A pipe would block the read and a device never end it: refused unread.
    for (const Case& c : std::vector<Case>{
             {"Missing", AlbumDataDamage::Missing, platform::CocoaError::FileReadNoSuchFile},
             {"Not a plist", AlbumDataDamage::NotAPlist, 0},
             {"Truncated", AlbumDataDamage::Truncated, 0},
             {"A pipe", AlbumDataDamage::None, platform::CocoaError::FileReadUnknown, fixtures::SpecialFile::Pipe},
             {"An endless device", AlbumDataDamage::None, platform::CocoaError::FileReadUnknown,
              fixtures::SpecialFile::EndlessDevice}}) {
        SCOPED_TRACE(c.name);
        LibraryDescription library = smallFile();
        library.name = QString::fromLatin1(c.name);
        library.damage.albumData = c.damage;
        library.damage.albumDataTruncatedTo = 700;
        if (c.special)
            library.damage.specialFiles = {{QStringLiteral("AlbumData.xml"), *c.special}};
        const Read r = read(library);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code(), 1300);
        EXPECT_EQ(r.error->domain(), VLErrorDomain);
        if (c.readError) {
            auto zrError = std::dynamic_pointer_cast<const ZRError>(r.error);
            ASSERT_TRUE(zrError);
            EXPECT_EQ(zrError->myLocalizedDescription(),
                      QStringLiteral("The album data file for the library “%1” could not be read ").arg(c.name));
            ASSERT_TRUE(r.error->underlyingError());
            EXPECT_EQ(r.error->underlyingError()->code(), c.readError);
        } else {
            const QString prefix = QStringLiteral("The album data file for this library is malformed.\n");
            EXPECT_TRUE(r.error->localizedDescription().startsWith(prefix))
                << r.error->localizedDescription().toStdString();
            EXPECT_GT(r.error->localizedDescription().size(), prefix.size()) << "the parser's message follows";
        }
        EXPECT_EQ(r.archive->photos().value_or(std::vector<VLPhoto*>{}).size(), 0u);
        EXPECT_TRUE(m_log->linesContaining(QStringLiteral("Loaded ")).isEmpty()) << "no stage ran";
        m_log->clear();
    }
}

TEST_F(VLXMLLoadOperationTest, ARootThatIsNoDictionaryIsMalformed)
{
    const BuiltLibrary built = buildLibrary(smallFile());
    platform::ErrorPtr error;
    ASSERT_TRUE(platform::writePropertyListFile(Value(platform::ValueArray{Value(1)}),
                                                built.filePath(QStringLiteral("AlbumData.xml")),
                                                platform::PropertyListFormat::Xml, &error));
    auto archive = makeArchive(makeLibrary(built.path));
    auto reader = std::make_shared<VLXMLLoadOperation>();
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    ASSERT_TRUE(reader->operationError());
    EXPECT_EQ(reader->operationError()->code(), 1300);
    EXPECT_TRUE(reader->operationError()->localizedDescription().startsWith(
        QStringLiteral("The album data file for this library is malformed.\n")));
}

TEST_F(VLXMLLoadOperationTest, AlbumKindsNamesAndPhotosFollowTheirEntries)
{
    const Read r = readOK(smallFile(), [](platform::ValueDictionary& root) {
        auto& albums = root[QStringLiteral("List of Albums")].mutableArray();
        const auto album = [](std::int64_t id, const QString& type, const QString& name,
                              const platform::ValueArray& photos) {
            return Value(platform::ValueDictionary{{"AlbumId", Value(id)},
                                                   {"Album Type", Value(type)},
                                                   {"AlbumName", Value(name)},
                                                   {"KeyList", Value(photos)}});
        };
        albums.push_back(album(40, "Shelf", "Shelf", {}));
        albums.push_back(album(41, "Whatever", "Unknown kind", {}));
        albums.push_back(album(42, "Book", "Calendar 2012", {}));
        albums.push_back(album(43, "Book", "Card for Ann", {}));
        albums.push_back(album(44, "Book", "Summer book", {}));
        albums.push_back(album(45, "Regular", "Not loaded", {Value("10"), Value("999"), Value(11)}));
        Value master = album(46, "Regular", "Second master", {});
        master.mutableDictionary()[QStringLiteral("Master")] = Value(true);
        albums.push_back(master);
        // A roll without "RollName" takes its "AlbumName".
        auto& roll = root[QStringLiteral("List of Rolls")].mutableArray().at(0).mutableDictionary();
        roll.erase(QStringLiteral("RollName"));
        roll[QStringLiteral("AlbumName")] = Value("From the album name");
    });
    VLArchive& archive = *r.archive;
    EXPECT_EQ(archive.albumWithID(40)->containerType(), platform::fourCC("flag"));
    EXPECT_EQ(archive.albumWithID(41)->containerType(), platform::FourCharCode(0));
    EXPECT_EQ(archive.albumWithID(41)->albumGroup(), nullptr);
    struct Book {
        std::int64_t id;
        std::int32_t productType;
    };
    for (const Book& book : std::vector<Book>{{42, 1}, {43, 2}, {44, 0}}) {
        auto* album = dynamic_cast<VLBookAlbum*>(archive.albumWithID(book.id));
        ASSERT_TRUE(album) << book.id;
        EXPECT_EQ(album->bookProductTypeValue(), book.productType) << book.id;
    }
    EXPECT_EQ(idListValues(archive.albumWithID(45)->photoIDList()), (std::vector<std::int64_t>{10, 11}));
    EXPECT_EQ(archive.albumWithID(46)->containerType(), platform::fourCC("aral"));
    EXPECT_EQ(archive.eventWithID(1)->name(), QStringLiteral("From the album name"));
}

TEST_F(VLXMLLoadOperationTest, OnlyPathsBelowTheOldArchivePathMove)
{
    LibraryDescription library = smallFile();
    library.albumData.archivePath = OldArchivePath;
    const Read r = readOK(library, [](platform::ValueDictionary& root) {
        auto& dunes = entry(root, QStringLiteral("Master Image List"), QStringLiteral("10"));
        dunes[QStringLiteral("ThumbPath")] = Value("/Elsewhere/IMG_0010.jpg");
        auto& shore = entry(root, QStringLiteral("Master Image List"), QStringLiteral("11"));
        shore[QStringLiteral("ImagePath")] = Value(OldArchivePath + "ish/IMG_0011.JPG");
    });
    VLPhoto* dunes = r.archive->photoWithID(10);
    EXPECT_EQ(dunes->image()->path(), r.built.path + "/Originals/2011/Summer/IMG_0010.JPG");
    EXPECT_EQ(dunes->thumbnailImage()->path(), QStringLiteral("/Elsewhere/IMG_0010.jpg"));
    EXPECT_EQ(r.archive->photoWithID(11)->image()->path(), OldArchivePath + "ish/IMG_0011.JPG")
        << "a sibling folder whose name starts alike is outside";

    // A path already inside the library stays, whatever the archive path says.
    LibraryDescription inside = smallFile();
    inside.name = QStringLiteral("Inside");
    const Read again = readOK(inside, [](platform::ValueDictionary& root) {
        root[QStringLiteral("Archive Path")] = Value("/");
    });
    EXPECT_EQ(again.archive->photoWithID(10)->image()->path(),
              again.built.path + "/Originals/2011/Summer/IMG_0010.JPG");
}

TEST_F(VLXMLLoadOperationTest, IdentifiersThatDoNotFitAreSkippedNotCutDown)
{
    // 2^32 + 10 would become photo 10, 2^32 + 1 keyword 1, 2^32 + 7 Ann.
    const Read r = readOK(smallFile(), [](platform::ValueDictionary& root) {
        auto& shore = entry(root, QStringLiteral("Master Image List"), QStringLiteral("11"));
        shore[QStringLiteral("Keywords")] = Value(platform::ValueArray{Value("4294967297"), Value(-1)});
        shore[QStringLiteral("Faces")] = Value(platform::ValueArray{Value(platform::ValueDictionary{
            {"face key", Value(std::int64_t(4294967303))}, {"rectangle", Value("{{0, 0}, {1, 1}}")}})});
        auto& roll = root[QStringLiteral("List of Rolls")].mutableArray().at(0).mutableDictionary();
        roll[QStringLiteral("KeyList")] = Value(platform::ValueArray{Value("11"), Value("4294967306")});
        // Photo, event and album ids beyond 32 bits (or not positive) are no objects.
        auto& photos = root[QStringLiteral("Master Image List")].mutableDictionary();
        photos[QStringLiteral("4294967296")] = photos[QStringLiteral("10")];
        photos[QStringLiteral("-3")] = photos[QStringLiteral("10")];
        auto& rolls = root[QStringLiteral("List of Rolls")].mutableArray();
        Value big = rolls.at(0);
        big.mutableDictionary()[QStringLiteral("RollID")] = Value(std::int64_t(2147483648));
        rolls.push_back(big);
        auto& albums = root[QStringLiteral("List of Albums")].mutableArray();
        Value album = albums.at(1);
        album.mutableDictionary()[QStringLiteral("AlbumId")] = Value(std::int64_t(2147483648));
        albums.push_back(album);
        album.mutableDictionary()[QStringLiteral("AlbumId")] = Value(0);
        albums.push_back(album);
    });
    EXPECT_EQ(idsOf(*r.archive->photos()).size(), 2u);
    EXPECT_EQ(r.archive->events()->size(), 1u);
    EXPECT_EQ(r.archive->albums()->size(), 3u) << "the library album, Best and the trash";
    VLPhoto* shore = r.archive->photoWithID(11);
    EXPECT_TRUE(keywordNames(*shore).empty());
    EXPECT_EQ(shore->faces().size(), 0u);
    EXPECT_EQ(idListValues(r.archive->eventWithID(1)->photoIDList()), (std::vector<std::int64_t>{11}));
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Skipping keyword id")).size(), 2);
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Skipping face key")).size(), 1);
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Skipping photo id 4294967306")).size(), 1);
}

TEST_F(VLXMLLoadOperationTest, PathsThatCouldLeaveTheLibraryAreRefused)
{
    m_rewriteFormat = platform::PropertyListFormat::Binary;
    const Read r = readOK(smallFile(), [](platform::ValueDictionary& root) {
        auto& dunes = entry(root, QStringLiteral("Master Image List"), QStringLiteral("10"));
        dunes[QStringLiteral("ImagePath")] = Value("Originals/2011/Summer/IMG_0010.JPG");
        dunes[QStringLiteral("OriginalPath")] = Value("/Users/ann/../../etc/passwd");
        auto& shore = entry(root, QStringLiteral("Master Image List"), QStringLiteral("11"));
        shore[QStringLiteral("ThumbPath")] = Value(QStringLiteral("/Users/ann/IMG") + QChar(0) + "x.jpg");
    });
    VLPhoto* dunes = r.archive->photoWithID(10);
    EXPECT_EQ(dunes->image(), nullptr);
    EXPECT_EQ(dunes->originalImage(), nullptr);
    ASSERT_TRUE(dunes->thumbnailImage()) << "the photo keeps its other files";
    EXPECT_EQ(dunes->thumbnailImage()->path(), r.built.path + "/Data/2011/Summer/IMG_0010.jpg");
    VLPhoto* shore = r.archive->photoWithID(11);
    EXPECT_EQ(shore->thumbnailImage(), nullptr);
    ASSERT_TRUE(shore->image());
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Refusing the image path")).size(), 3);
}

TEST_F(VLXMLLoadOperationTest, ValuesOfTheWrongKindAreSkipped)
{
    struct Case {
        const char* name;
        std::function<void(platform::ValueDictionary&)> change;
        std::function<void(VLArchive&)> check;
    };
    const std::vector<Case> cases{
        {"photo list is an array",
         [](auto& root) { root[QStringLiteral("Master Image List")] = Value(platform::ValueArray{Value(1)}); },
         [](VLArchive& a) {
             EXPECT_EQ(a.photos()->size(), 0u);
             EXPECT_TRUE(groupMembers(a, 2).empty()) << "an event without a visible photo is not shown";
         }},
        {"photo entry is a text",
         [](auto& root) {
             root[QStringLiteral("Master Image List")].mutableDictionary()[QStringLiteral("10")] = Value("photo");
             root[QStringLiteral("Master Image List")].mutableDictionary()[QStringLiteral("x1")] =
                 Value(platform::ValueDictionary{});
         },
         [](VLArchive& a) { EXPECT_EQ(idsOf(*a.photos()), std::vector<std::int64_t>{11}); }},
        {"keywords are a dictionary, roll a text",
         [](auto& root) {
             auto& dunes = entry(root, QStringLiteral("Master Image List"), QStringLiteral("10"));
             dunes[QStringLiteral("Keywords")] = Value(platform::ValueDictionary{{"1", Value(1)}});
             dunes[QStringLiteral("Roll")] = Value("one");
         },
         [](VLArchive& a) {
             VLPhoto* dunes = a.photoWithID(10);
             EXPECT_TRUE(keywordNames(*dunes).empty());
             EXPECT_TRUE(dunes->eventName().isNull());
         }},
        {"faces without rectangle, with a bad one, as a dictionary",
         [](auto& root) {
             auto& dunes = entry(root, QStringLiteral("Master Image List"), QStringLiteral("10"));
             dunes[QStringLiteral("Faces")] = Value(platform::ValueArray{
                 Value(platform::ValueDictionary{{"face key", Value(7)}}),
                 Value(platform::ValueDictionary{{"face key", Value(7)}, {"rectangle", Value("{{1, 2}, {3}}")}}),
                 Value(platform::ValueDictionary{{"face key", Value(7)}, {"rectangle", Value("{{1e999, 0}, {1, 1}}")}}),
                 Value("face")});
             entry(root, QStringLiteral("Master Image List"), QStringLiteral("11"))[QStringLiteral("Faces")] =
                 Value(platform::ValueDictionary{});
         },
         [](VLArchive& a) {
             EXPECT_EQ(a.photoWithID(10)->faces().size(), 0u);
             EXPECT_EQ(a.photoWithID(11)->faces().size(), 0u);
         }},
        {"album and roll lists are dictionaries",
         [](auto& root) {
             root[QStringLiteral("List of Albums")] = Value(platform::ValueDictionary{});
             root[QStringLiteral("List of Rolls")] = Value("rolls");
             root[QStringLiteral("List of Keywords")] = Value(platform::ValueArray{});
         },
         [](VLArchive& a) {
             EXPECT_EQ(idsOf(*a.albums()), std::vector<std::int64_t>{SpecialAlbum::Trash});
             EXPECT_EQ(a.events()->size(), 0u);
             EXPECT_EQ(a.keywords()->size(), 0u);
             EXPECT_EQ(a.photos()->size(), 2u);
         }},
        {"album entries of the wrong kinds",
         [](auto& root) {
             auto& albums = root[QStringLiteral("List of Albums")].mutableArray();
             albums.push_back(Value("album"));
             albums.push_back(Value(platform::ValueDictionary{{"AlbumId", Value("twenty")}}));
             albums.push_back(Value(platform::ValueDictionary{
                 {"AlbumId", Value(50)}, {"Parent", Value(platform::ValueArray{})}, {"KeyList", Value("10")},
                 {"Album Type", Value(3)}, {"AlbumName", Value(platform::ValueDictionary{})}}));
         },
         [](VLArchive& a) {
             VLAlbum* album = a.albumWithID(50);
             ASSERT_TRUE(album);
             EXPECT_EQ(album->containerType(), platform::FourCharCode(0));
             EXPECT_TRUE(idListValues(album->photoIDList()).empty());
             EXPECT_TRUE(album->name().isNull());
         }},
        {"no version, no archive path, dates as texts",
         [](auto& root) {
             root.erase(QStringLiteral("Application Version"));
             root[QStringLiteral("Archive Path")] = Value(7);
             auto& dunes = entry(root, QStringLiteral("Master Image List"), QStringLiteral("10"));
             dunes[QStringLiteral("DateAsTimerInterval")] = Value("yesterday");
             dunes[QStringLiteral("DateAsTimerIntervalGMT")] = Value("yesterday");
             dunes[QStringLiteral("MetaModDateAsTimerInterval")] = Value("today");
         },
         [](VLArchive& a) {
             EXPECT_FALSE(a.photoWithID(10)->date());
             EXPECT_EQ(a.photoWithID(10)->eventName(), QStringLiteral("Summer"));
         }},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryDescription library = smallFile();
        library.name = QStringLiteral("Case %1").arg(++number);
        const Read r = readOK(library, c.change);
        ASSERT_TRUE(r.archive->photos());
        c.check(*r.archive);
    }
}

TEST_F(VLXMLLoadOperationTest, AlbumsKeepThePhotosOfFlushedBatches)
{
    LibraryDescription library = smallFile();
    for (Id id = 12; id < 20; ++id) {
        library.photos.push_back({.id = id, .date = utcDate(2011, 7, 2), .event = 1,
                                  .files = {ImageFile::original(QStringLiteral("Originals/IMG_%1.JPG").arg(id))}});
        library.albums[1].photos.push_back(id);
    }
    const Read r = readOK(library, {}, [](const auto& reader) { reader->setPhotoFlushBatchSize(3); });
    EXPECT_EQ(idListValues(r.archive->albumWithID(20)->photoIDList()),
              (std::vector<std::int64_t>{11, 10, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(idListValues(r.archive->albumWithID(20)->visiblePhotoIDList()).size(), 10u);
    EXPECT_EQ(r.archive->albumWithID(20)->orderedPhotos().size(), 10u);
}

// Cancels its reader when a line with the text is written.
class CancellingWriter : public ZRLogWriter
{
public:
    CancellingWriter(QString text, std::weak_ptr<VLXMLLoadOperation> reader)
        : m_text(std::move(text))
        , m_reader(std::move(reader))
    {
    }
    void writeLine(const QString& line, ZRLogLevel) override
    {
        if (line.contains(m_text)) {
            if (auto reader = m_reader.lock())
                reader->cancel();
        }
    }

private:
    QString m_text;
    std::weak_ptr<VLXMLLoadOperation> m_reader;
};

TEST_F(VLXMLLoadOperationTest, ACancellationStopsThePhotoLoopAtOnce)
{
    LibraryDescription library = smallFile();
    for (Id id = 12; id < 40; ++id)
        library.photos.push_back({.id = id, .date = utcDate(2011, 7, 2), .event = 1,
                                  .files = {ImageFile::original(QStringLiteral("Originals/IMG_%1.JPG").arg(id))}});
    const Read r = read(
        library,
        [](platform::ValueDictionary& root) {
            // Photos go in key order: "10", "11", "12", ...; the third one cancels.
            entry(root, QStringLiteral("Master Image List"), QStringLiteral("12"))[QStringLiteral("ThumbPath")] =
                Value("relative.jpg");
        },
        [](const std::shared_ptr<VLXMLLoadOperation>& reader) {
            const std::weak_ptr<VLXMLLoadOperation> weak = reader;
            reader->setLogger(std::make_shared<ZRLogger>(std::make_shared<CancellingWriter>(QStringLiteral("Refusing"), weak)));
        });
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(isUserCancelledError(r.error));
    EXPECT_EQ(r.reader->loadedPhotoCount(), 3u);
}

TEST_F(VLXMLLoadOperationTest, TheReaderScoresOneForEverySnapshotAndCopiesItsURL)
{
    const BuiltLibrary built = buildLibrary(smallFile());
    auto library = makeLibrary(built.path);
    EXPECT_EQ(VLXMLLoadOperation::scoreForLoadingArchive(makeArchive(library, 0)), 1);
    EXPECT_EQ(VLXMLLoadOperation::scoreForLoadingArchive(makeArchive(nullptr)), 1);
    EXPECT_EQ(VLXMLLoadOperation::scoreForLoadingArchive(nullptr), 1);

    // A snapshot without a library keeps the URL its creator set; a library's points at its file.
    auto reader = std::make_shared<VLXMLLoadOperation>();
    const QUrl elsewhere = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("Other.xml")));
    reader->setAlbumDataURL(elsewhere);
    auto scan = makeArchive(nullptr);
    reader->setArchive(scan);
    EXPECT_EQ(reader->albumDataURL(), elsewhere);
    auto copy = std::static_pointer_cast<VLXMLLoadOperation>(reader->copyWithZone());
    EXPECT_EQ(copy->albumDataURL(), elsewhere);
    auto snapshot = makeArchive(library);
    reader->setArchive(snapshot);
    EXPECT_EQ(reader->albumDataURL(), QUrl::fromLocalFile(library->albumXMLPath()));
}

TEST_F(VLXMLLoadOperationTest, AFileWithoutLibraryIsReadFromItsURL)
{
    const BuiltLibrary built = buildLibrary(smallFile());
    auto scan = makeArchive(nullptr);
    auto reader = std::make_shared<VLXMLLoadOperation>();
    reader->setAlbumDataURL(QUrl::fromLocalFile(built.filePath(QStringLiteral("AlbumData.xml"))));
    scan->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    ASSERT_FALSE(reader->operationError());
    EXPECT_EQ(scan->photos()->size(), 2u);
    EXPECT_FALSE(reader->archiveModificationDate());
}

// Mutations of a fixture file, each read ending in a snapshot or error 1300
// (never an exception, which would end as 1003).
TEST_F(VLXMLLoadOperationTest, MutatedFilesEndInASnapshotOrError1300)
{
    LibraryDescription description = iPhoto9File();
    description.name = QStringLiteral("Original");
    const BuiltLibrary original = buildLibrary(description);
    QFile file(original.filePath(QStringLiteral("AlbumData.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();

    // Element boundaries, for truncations and swaps.
    std::vector<qsizetype> boundaries;
    for (qsizetype at = text.indexOf('<'); at >= 0; at = text.indexOf('<', at + 1))
        boundaries.push_back(at);
    const QList<QByteArray> kinds{"<string>", "<integer>", "<real>", "<dict>", "<array>", "<true/>", "<key>"};

    const int inputs = fuzzInputCount(300);
    std::mt19937_64 random(20260521);
    const auto below = [&](std::uint64_t bound) { return bound ? random() % bound : 0; };
    const QString path = original.filePath(QStringLiteral("AlbumData.xml"));
    auto library = makeLibrary(original.path, QStringLiteral("Original"));
    int succeeded = 0;
    readertest::InputBudget budget;
    for (int i = 0; i < inputs; ++i) {
        QByteArray mutated = text;
        QString what;
        switch (below(6)) {
        case 0:  // byte flips
            for (int n = 0, count = 1 + int(below(8)); n < count; ++n)
                mutated[qsizetype(below(mutated.size()))] = char(below(256));
            what = "flips";
            break;
        case 1:  // truncation at an element boundary
            mutated.truncate(boundaries[below(boundaries.size())]);
            what = "truncated";
            break;
        case 2: {  // one element kind swapped for another
            const QByteArray from = kinds[qsizetype(below(kinds.size()))];
            const QByteArray to = kinds[qsizetype(below(kinds.size()))];
            const qsizetype at = mutated.indexOf(from, qsizetype(below(mutated.size())));
            if (at >= 0) {
                mutated.replace(at, from.size(), to);
                QByteArray closeFrom = from;
                closeFrom.insert(1, '/');
                QByteArray closeTo = to;
                closeTo.insert(1, '/');
                const qsizetype end = mutated.indexOf(closeFrom, at);
                if (end >= 0 && !to.endsWith("/>"))
                    mutated.replace(end, closeFrom.size(), closeTo);
            }
            what = "swapped " + from + " " + to;
            break;
        }
        case 3: {  // a key removed with its value's opening tag kept in place
            const qsizetype at = mutated.indexOf("<key>", qsizetype(below(mutated.size())));
            if (at >= 0)
                mutated.remove(at, mutated.indexOf("</key>", at) + 6 - at);
            what = "key removed";
            break;
        }
        case 4: {  // huge and negative numbers in place of numbers and digit strings
            static const QList<QByteArray> numbers{"99999999999999999999999", "-1", "4294967296", "1e308", "-0",
                                                   "18446744073709551615", "9223372036854775808"};
            for (const QByteArray& tag : {QByteArray("<integer>"), QByteArray("<string>")}) {
                const qsizetype at = mutated.indexOf(tag, qsizetype(below(mutated.size())));
                if (at >= 0) {
                    const qsizetype end = mutated.indexOf('<', at + tag.size());
                    mutated.replace(at + tag.size(), end - at - tag.size(), numbers[qsizetype(below(numbers.size()))]);
                }
            }
            what = "numbers";
            break;
        }
        default: {  // deep nesting inside one value
            const qsizetype at = mutated.indexOf("<dict>", qsizetype(below(mutated.size())));
            const int depth = 100 + int(below(1000));
            if (at >= 0)
                mutated.insert(at, QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth));
            what = "nested";
            break;
        }
        }
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(mutated);
        file.close();

        auto archive = makeArchive(library);
        auto reader = std::make_shared<VLXMLLoadOperation>();
        reader->setLoadSmartAlbumFilters(true);
        budget.start();
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        const QString over = budget.exceeded();
        EXPECT_TRUE(over.isEmpty()) << i << " " << what.toStdString() << ": " << over.toStdString();
        const platform::ErrorPtr error = reader->operationError();
        EXPECT_FALSE(readertest::isCaughtException(error)) << i << " " << what.toStdString();
        if (!error) {
            ++succeeded;
            ASSERT_TRUE(archive->photos()) << i << " " << what.toStdString();
            EXPECT_TRUE(archive->trashAlbum()) << i << " " << what.toStdString();
        } else {
            EXPECT_EQ(error->domain(), VLErrorDomain) << i << " " << what.toStdString();
            EXPECT_EQ(error->code(), 1300) << i << " " << what.toStdString() << ": "
                                           << error->localizedDescription().toStdString();
        }
    }
    std::cout << "[ fuzz     ] " << inputs << " mutated files, " << succeeded << " read, " << inputs - succeeded
              << " refused\n";
}

// Face rectangles are read in one pass and refused beyond 256 characters:
// a long string of digits once cost seconds per face.
TEST_F(VLXMLLoadOperationTest, FaceRectanglesAreReadInOnePassUpToTheirLengthLimit)
{
    struct Row {
        const char* what;
        QString rectangle;
        std::optional<std::array<float, 4>> expected;  // x, y, width, height
    };
    const QString plain = QStringLiteral("{{0.25, 0.5}, {0.25, 0.125}}");
    const std::vector<Row> rows = {
        {"as the application writes it", plain, std::array<float, 4>{0.25f, 0.5f, 0.25f, 0.125f}},
        {"signs, exponents, bare points and blanks", QStringLiteral(" { {1e-1,+2.5E0} ,\t{.5, 5.}} "),
         std::array<float, 4>{0.1f, 2.5f, 0.5f, 5.0f}},
        {"padded to the limit", plain + QString(256 - plain.size(), u' '),
         std::array<float, 4>{0.25f, 0.5f, 0.25f, 0.125f}},
        {"one character beyond the limit", plain + QString(257 - plain.size(), u' '), std::nullopt},
        {"a long number", QStringLiteral("{{0.%1, 0}, {1, 1}}").arg(QString(400, u'0')) + u'1', std::nullopt},
        {"32 KB of digits, unclosed",
         QStringLiteral("{{") + QString(32768, u'1') + QStringLiteral(", 1}, {1, 1}"), std::nullopt},
        {"an exponent without digits", QStringLiteral("{{1, 2}, {3, 4e}}"), std::nullopt},
        {"a point alone", QStringLiteral("{{1, .}, {3, 4}}"), std::nullopt},
        {"text after it", plain + QStringLiteral(" x"), std::nullopt},
        {"three numbers", QStringLiteral("{{1, 2}, {3}}"), std::nullopt},
    };
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LibraryDescription library = smallFile();
        library.name = QStringLiteral("Rectangle %1").arg(++number);
        const Read r = readOK(library, [&row](platform::ValueDictionary& root) {
            entry(root, QStringLiteral("Master Image List"), QStringLiteral("10"))[QStringLiteral("Faces")] =
                Value(platform::ValueArray{Value(platform::ValueDictionary{
                    {"face key", Value(7)}, {"rectangle", Value(row.rectangle)}})});
        });
        const std::vector<VLDetectedFace*> faces = r.archive->photoWithID(10)->faces().toVector();
        if (!row.expected) {
            EXPECT_TRUE(faces.empty());
            continue;
        }
        ASSERT_EQ(faces.size(), 1u);
        const auto [x, y, width, height] = *row.expected;
        EXPECT_FLOAT_EQ(faces[0]->bottomLeftXValue(), x);
        EXPECT_FLOAT_EQ(faces[0]->bottomLeftYValue(), y);
        EXPECT_FLOAT_EQ(faces[0]->topRightXValue(), x + width);
        EXPECT_FLOAT_EQ(faces[0]->topRightYValue(), y + height);
    }
}

} // namespace xmlreadertest

namespace xmlreadertest {

// What a read put into the snapshot, as text: photos with their attributes,
// files, keywords and faces; events, albums and named faces with their
// photos. The trash's GUID, new at every read, is left out.
QString snapshotText(VLArchive& archive)
{
    QStringList lines;
    const auto seconds = [](const std::optional<platform::Date>& date) {
        return date ? QString::number(date->timeIntervalSinceReferenceDate(), 'f', 3) : QStringLiteral("-");
    };
    std::vector<VLPhoto*> photos = archive.photos().value_or(std::vector<VLPhoto*>{});
    std::sort(photos.begin(), photos.end(), [](VLPhoto* a, VLPhoto* b) { return a->idValue() < b->idValue(); });
    for (VLPhoto* photo : photos) {
        QStringList faces;
        for (VLDetectedFace* face : photo->faces().toVector())
            faces << QStringLiteral("%1@%2,%3").arg(face->namedFace() ? face->namedFace()->name() : QString())
                         .arg(face->bottomLeftXValue()).arg(face->bottomLeftYValue());
        faces.sort();
        QStringList files;
        for (VLImageFile* file : {photo->image(), photo->originalImage(), photo->thumbnailImage()})
            files << (file ? file->path() + u':' + QString::number(file->imageFormatValue()) : QStringLiteral("-"));
        QStringList keywords;
        for (const QString& name : keywordNames(*photo))
            keywords << name;
        lines << QStringLiteral("photo %1 %2 %3 %4 %5 %6 %7 %8 [%9] [%10] [%11]")
                     .arg(photo->idValue()).arg(photo->name(), seconds(photo->date()), photo->comment(),
                          photo->eventName()).arg(photo->ratingValue()).arg(photo->flaggedValue())
                     .arg(photo->visibleValue()).arg(files.join(u' '), keywords.join(u','), faces.join(u' '));
    }
    for (VLEvent* event : archive.events().value_or(std::vector<VLEvent*>{})) {
        QStringList ids;
        for (std::int64_t id : idListValues(event->photoIDList()))
            ids << QString::number(id);
        lines << QStringLiteral("event %1 %2 %3 [%4]").arg(event->idValue()).arg(event->name(), seconds(event->date()),
                                                                                 ids.join(u','));
    }
    for (VLAlbum* album : archive.albums().value_or(std::vector<VLAlbum*>{})) {
        QStringList ids;
        for (std::int64_t id : idListValues(album->photoIDList()))
            ids << QString::number(id);
        lines << QStringLiteral("album %1 %2 %3 [%4]").arg(album->idValue()).arg(album->containerType())
                     .arg(album->name(), ids.join(u','));
    }
    for (VLNamedFace* face : archive.namedFaces().value_or(std::vector<VLNamedFace*>{}))
        lines << QStringLiteral("face %1 %2 %3").arg(face->idValue()).arg(face->name())
                     .arg(face->keyPhoto() ? face->keyPhoto()->idValue() : 0);
    lines.sort();
    return lines.join(u'\n');
}

// Where the element starting at `at` ("<dict>", "<array>" or a scalar) ends.
qsizetype elementEnd(const QByteArray& text, qsizetype at)
{
    int open = 0;
    for (qsizetype i = at; i < text.size(); ++i) {
        if (text[i] != '<')
            continue;
        const qsizetype close = text.indexOf('>', i);
        const QByteArray tag = text.mid(i, close + 1 - i);
        if (tag.endsWith("/>") || tag.startsWith("<key") || tag.startsWith("</key"))
            ;
        else if (tag.startsWith("</"))
            --open;
        else
            ++open;
        // Scalars close on their own line.
        if (tag.startsWith("</") && open == 0)
            return close + 1;
        i = close;
    }
    return text.size();
}

// The root entry "<key>name</key><value>" of the file's text, as it stands.
QByteArray rootEntry(const QByteArray& text, const QByteArray& name)
{
    const qsizetype key = text.indexOf("<key>" + name + "</key>");
    const qsizetype value = text.indexOf('<', key + name.size() + 11);
    return text.mid(key, elementEnd(text, value) - key);
}


// The photo list is read as a stream: where it stands in the file, and
// entries written twice, change nothing against the file as written.
TEST_F(VLXMLLoadOperationTest, ThePhotoListReadsTheSameWhereverItStandsAndWhateverItRepeats)
{
    LibraryDescription nine = iPhoto9File();
    nine.namedFaces[1].keyImage = 13;
    LibraryDescription eight = smallFile();
    eight.namedFaces[0].keyImage = 10;
    // The roll's date comes from its first photo's two dates.
    eight.photos[0].date = utcDate(2011, 6, 30, 23);

    using Change = std::function<QByteArray(const QByteArray&)>;
    const struct {
        const char* what;
        Change change;
    } rows[] = {
        {"the photo list first",
         [](const QByteArray& text) {
             const QByteArray photos = rootEntry(text, "Master Image List");
             QByteArray changed = text;
             changed.remove(changed.indexOf(photos), photos.size());
             changed.insert(changed.indexOf("<dict>") + 6, photos);
             return changed;
         }},
        {"an earlier photo list replaced by the later one",
         [](const QByteArray& text) {
             QByteArray changed = text;
             changed.insert(changed.indexOf("<dict>") + 6,
                            "<key>Master Image List</key><dict><key>99</key><dict><key>Caption</key>"
                            "<string>Gone</string></dict></dict>");
             return changed;
         }},
        {"a photo list that is no dictionary, replaced by the later one",
         [](const QByteArray& text) {
             QByteArray changed = text;
             changed.insert(changed.indexOf("<dict>") + 6, "<key>Master Image List</key><array/>");
             return changed;
         }},
        {"markup inside the photo list that names its end",
         [](const QByteArray& text) {
             QByteArray changed = text;
             const qsizetype photos = changed.indexOf("<key>Master Image List</key>");
             changed.insert(changed.indexOf("<dict>", photos) + 6,
                            "<!-- </dict><key>Master Image List</key><dict> --><?note </dict>?>");
             // An entry no reader takes, holding the same in a CDATA section.
             const qsizetype caption = changed.indexOf("<key>Caption</key>", photos);
             changed.insert(caption, "<key>Note</key><string><![CDATA[</dict></dict>]]></string>");
             return changed;
         }},
        {"photo keys written with a reference and a comment",
         [](const QByteArray& text) {
             QByteArray changed = text;
             const qsizetype photos = changed.indexOf("<key>Master Image List</key>");
             changed.replace(changed.indexOf("<key>1", photos), 6, "<key>&#49;");
             const qsizetype second = changed.indexOf("<key>1", changed.indexOf("<key>&#49;") + 10);
             changed.replace(second, 6, "<key><!-- x -->1");
             return changed;
         }},
        {"every photo written twice, the later entries as written",
         [](const QByteArray& text) {
             const QByteArray photos = rootEntry(text, "Master Image List");
             const qsizetype inside = photos.indexOf("<dict>") + 6;
             QByteArray stale = photos.mid(inside, photos.lastIndexOf("</dict>") - inside);
             stale.replace("<key>GUID</key><string>", "<key>GUID</key><string>stale");
             stale.replace("<key>Caption</key><string>", "<key>Caption</key><string>stale ");
             QByteArray changed = text;
             changed.insert(changed.indexOf(photos) + inside, stale);
             return changed;
         }},
    };
    int number = 0;
    for (const LibraryDescription& base : {nine, eight}) {
        LibraryDescription description = base;
        description.name = QStringLiteral("Plain %1").arg(++number);
        const Read plain = readOK(description);
        const QString expected = snapshotText(*plain.archive);
        // The key photos are found by their GUIDs.
        for (const NamedFace& named : description.namedFaces) {
            if (named.keyImage == 0)
                continue;
            VLNamedFace* face = nullptr;
            for (VLNamedFace* candidate : plain.archive->namedFaces().value_or(std::vector<VLNamedFace*>{})) {
                if (candidate->name() == named.name)
                    face = candidate;
            }
            ASSERT_TRUE(face && face->keyPhoto());
            EXPECT_EQ(face->keyPhoto()->idValue(), named.keyImage);
        }
        const QByteArray text = testsupport::readFile(plain.built.filePath(QStringLiteral("AlbumData.xml")));
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            description.name = QStringLiteral("Changed %1").arg(++number);
            BuiltLibrary built = buildLibrary(description);
            const QString path = built.filePath(QStringLiteral("AlbumData.xml"));
            QByteArray changed = row.change(text);
            changed.replace(plain.built.path.toUtf8(), built.path.toUtf8());
            testsupport::writeFile(path, changed);
            // The changed file still holds the same property list, but for what it repeats.
            platform::ErrorPtr error;
            ASSERT_TRUE(platform::readPropertyListFile(path, nullptr, &error).isDictionary());
            auto archive = makeArchive(makeLibrary(built.path, description.name));
            auto reader = std::make_shared<VLXMLLoadOperation>();
            reader->setLoadSmartAlbumFilters(true);
            archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
            ASSERT_FALSE(reader->operationError()) << reader->operationError()->localizedDescription().toStdString();
            QString got = snapshotText(*archive);
            got.replace(built.path, plain.built.path);
            EXPECT_EQ(got.toStdString(), expected.toStdString());
        }
    }
}

// A photo the photo stage finds malformed fails the read as a malformed file,
// and the stages after it do not run.
TEST_F(VLXMLLoadOperationTest, AMalformedPhotoFailsTheReadAsAMalformedFile)
{
    const BuiltLibrary built = buildLibrary(smallFile());
    const QString path = built.filePath(QStringLiteral("AlbumData.xml"));
    QByteArray text = testsupport::readFile(path);
    const qsizetype photos = text.indexOf("<key>Master Image List</key>");
    const struct {
        const char* what;
        QByteArray from;
        QByteArray to;
    } rows[] = {
        {"a bad integer", "<integer>", "<integer>x"},
        {"an unknown element", "<string>", "<strung>"},
        {"a bad date", "<key>Caption</key>", "<key>Bad</key><date>x</date><key>Caption</key>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QByteArray changed = text;
        const qsizetype at = changed.indexOf(row.from, photos);
        ASSERT_GT(at, photos);
        changed.replace(at, row.from.size(), row.to);
        if (row.from == "<string>")
            changed.replace(changed.indexOf("</string>", at), 9, "</strung>");
        testsupport::writeFile(path, changed);
        auto archive = makeArchive(makeLibrary(built.path));
        auto reader = std::make_shared<VLXMLLoadOperation>();
        reader->setLogger(recordingLogger(m_log));
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        const platform::ErrorPtr error = reader->operationError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), VLErrorDomain);
        EXPECT_EQ(error->code(), 1300);
        EXPECT_TRUE(error->localizedDescription().startsWith(
            QStringLiteral("The album data file for this library is malformed.\n")))
            << error->localizedDescription().toStdString();
        EXPECT_TRUE(m_log->linesContaining(QStringLiteral("Loaded 1 events")).isEmpty());
        m_log->clear();
    }
}

// iPhoto writes AlbumData.xml anew and puts it in place of the old one. A file
// put in place between the first read and the photo stage is not read with
// what the first read counted in the old one (a photo written twice there and
// once in the new file would be skipped): the read fails as a changed file.
TEST_F(VLXMLLoadOperationTest, AFileReplacedBeforeThePhotoStageFailsTheRead)
{
    const BuiltLibrary built = buildLibrary(smallFile());
    const QString path = built.filePath(QStringLiteral("AlbumData.xml"));
    const QByteArray text = testsupport::readFile(path);

    class ReplacingReader : public VLXMLLoadOperation
    {
    public:
        ReplacingReader(QString path, QByteArray text) : m_path(std::move(path)), m_text(std::move(text)) {}
        platform::ErrorPtr loadKeywords() override
        {
            // The same contents, written beside and renamed into place.
            const QString written = m_path + QStringLiteral(".new");
            testsupport::writeFile(written, m_text);
            EXPECT_EQ(::rename(QFile::encodeName(written).constData(), QFile::encodeName(m_path).constData()), 0);
            return VLXMLLoadOperation::loadKeywords();
        }

    private:
        QString m_path;
        QByteArray m_text;
    };

    auto archive = makeArchive(makeLibrary(built.path));
    auto reader = std::make_shared<ReplacingReader>(path, text);
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    const platform::ErrorPtr error = reader->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), VLErrorDomain);
    EXPECT_EQ(error->code(), 1300);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("The file changed while it was read.")))
        << error->localizedDescription().toStdString();

    // Read again, the file in place reads whole.
    auto again = makeArchive(makeLibrary(built.path));
    auto plain = std::make_shared<VLXMLLoadOperation>();
    again->loadWithOperation(plain, nullptr, 0.0f, false, false, true);
    EXPECT_FALSE(plain->operationError());
}

} // namespace xmlreadertest
