// The iPhoto 9 and Aperture reader over fixture libraries of every version it
// reads: counts, the image files of each kind of photo, keywords, faces,
// places, events and their order, the options, damaged and hostile data, and
// that the library is never changed.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "tests/Varnel/Readers/ScriptedReader.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLEntityDescriptionAdditions.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLMultiLoadOperation.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLChange.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageAdjustment.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"
#include "tests/fixtures/IPhoto9Writer.h"
#include "tests/fixtures/LargeLibraries.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <map>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace readertest;
using namespace fixtures;

namespace {

// ---- what a read left, taken from its store file through a stack of its own

struct FileRow
{
    int type = 0;
    QString path;  // relative to the library when inside it
    std::optional<std::int64_t> size;
    bool operator==(const FileRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FileRow& row)
{
    return out << "{" << row.type << ", " << row.path.toStdString() << ", "
               << (row.size ? std::to_string(*row.size) : std::string("none")) << "}";
}

struct PhotoRow
{
    QString name;
    QString eventName;
    std::int64_t eventID = 0;
    QStringList keywords;
    QString facesString;
    std::size_t faceCount = 0;
    QStringList places;
    bool visible = false;
    bool isEdited = false;
    std::optional<std::int64_t> rating;
    bool movie = false;
    std::optional<std::int64_t> fileSize;  // the photo's own
    std::vector<FileRow> files;  // by type, then path
    std::size_t adjustmentCount = 0;
    std::size_t changeCount = 0;
};

struct EventRow
{
    QString name;
    std::vector<std::int64_t> photos;
    std::vector<std::int64_t> visiblePhotos;
    std::int32_t displayOrder = 0;
};

struct Snapshot
{
    std::map<std::int64_t, PhotoRow> photos;
    std::map<std::int64_t, EventRow> events;
    std::vector<std::int64_t> eventGroupOrder;
    std::size_t keywordCount = 0, namedFaceCount = 0, placeCount = 0;
};

QString relativeTo(const QString& base, const QString& path)
{
    return path.startsWith(base + u'/') ? path.mid(base.size() + 1) : path;
}

Snapshot readStore(const QString& storePath, const QString& libraryPath)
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
    for (platform::ManagedObject* object : fetch("VLPhoto")) {
        auto* photo = static_cast<VLPhoto*>(object);
        PhotoRow row;
        row.name = photo->name();
        row.eventName = photo->valueForKey(QStringLiteral("eventName")).toString();
        row.eventID = photo->valueForKey(QStringLiteral("eventID")).toInt64();
        for (VLKeyword* keyword : photo->keywords().toVector())
            row.keywords << keyword->name();
        row.keywords.sort();
        row.facesString = photo->facesString();
        row.faceCount = photo->faces().toVector().size();
        for (VLPlace* place : photo->places().toVector())
            row.places << (place->defaultName() ? place->defaultName()->string() : QStringLiteral("?"));
        row.places.sort();
        row.visible = photo->valueForKey(QStringLiteral("visible")).toBool();
        row.isEdited = photo->valueForKey(QStringLiteral("isEdited")).toBool();
        const platform::Value rating = photo->valueForKey(QStringLiteral("rating"));
        if (rating.isNumber())
            row.rating = rating.toInt64();
        row.movie = photo->isMovie();
        if (const platform::Value size = photo->valueForKey(QStringLiteral("fileSize")); size.isNumber())
            row.fileSize = size.toInt64();
        for (VLImageFile* file : photo->imageFiles().toVector()) {
            const platform::Value size = file->valueForKey(QStringLiteral("fileSize"));
            row.files.push_back({file->imageTypeValue(), relativeTo(libraryPath, file->path()),
                                 file->imageTypeValue() == VLImageFileKindThumbnail || !size.isNumber()
                                     ? std::nullopt
                                     : std::optional<std::int64_t>(size.toInt64())});
        }
        std::sort(row.files.begin(), row.files.end(),
                  [](const FileRow& a, const FileRow& b) { return std::tie(a.type, a.path) < std::tie(b.type, b.path); });
        for (VLImageAdjustment* adjustment : photo->imageAdjustments().toVector()) {
            ++row.adjustmentCount;
            row.changeCount += adjustment->imageAdjustmentChanges().toVector().size();
        }
        snapshot.photos[photo->idValue()] = row;
    }
    for (platform::ManagedObject* object : fetch("VLEvent")) {
        auto* event = static_cast<VLEvent*>(object);
        EventRow row;
        row.name = event->name();
        if (auto list = event->photoIDList())
            row.photos = list->ids();
        if (auto list = event->visiblePhotoIDList())
            row.visiblePhotos = list->ids();
        row.displayOrder = event->displayOrderValue();
        snapshot.events[event->idValue()] = row;
    }
    for (platform::ManagedObject* object : fetch("VLAlbumGroup")) {
        auto* group = static_cast<VLAlbumGroup*>(object);
        if (group->idValue() == 2) {
            for (VLContainer* child : group->orderedAlbums())
                snapshot.eventGroupOrder.push_back(child->idValue());
        }
    }
    snapshot.keywordCount = fetch("VLKeyword").size();
    snapshot.namedFaceCount = fetch("VLNamedFace").size();
    snapshot.placeCount = fetch("VLPlace").size();
    return snapshot;
}

// Runs a statement on one of a built library's databases (damage for a test).
void changeDatabase(const QString& path, const QString& sql)
{
    platform::SqliteDatabase database(path);
    platform::ErrorPtr error;
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << error;
    ASSERT_TRUE(database.executeScript(sql, &error)) << error << " " << sql.toStdString();
}

// ---- the fixture library

struct LibraryKindVersion
{
    LibraryKind kind;
    const char* version;
};

// Photos of every kind the reader tells apart:
//   10 unedited JPEG with two keywords, two named faces and a place;
//   11 edited JPEG (editState 1); 12 a movie; 13 a RAW file;
//   14 a referenced master on volume "Photos"; 15 a referenced master whose
//      path already names its volume; 16 a referenced master on a volume without a name;
//   17 recorded preview size equal to the master's; 18 hidden in the library (showInLibrary 0).
// Events: 1 "Summer" (10, 11, 14-17), 2 without a name (12, 13), 3 whose only photo is hidden (18).
LibraryDescription richLibrary(LibraryKind kind, const QString& version)
{
    LibraryDescription library;
    library.kind = kind;
    library.version = version;
    library.extension = kind == LibraryKind::Aperture ? QStringLiteral("aplibrary") : QStringLiteral("photolibrary");
    library.keywords = {{.id = 1, .title = QStringLiteral("Beach")}, {.id = 2, .title = QStringLiteral("Family")},
                        {.id = 3, .title = QStringLiteral("Unused")}};
    library.namedFaces = {{.faceKey = 7, .name = QStringLiteral("ann")},
                          {.faceKey = 8, .name = QStringLiteral("Bob")},
                          {.faceKey = 9, .name = std::nullopt}};
    library.places = {{.id = 100, .defaultName = 1000, .type = 2, .names = {{.id = 1000, .string = QStringLiteral("France")},
                                                                            {.id = 1001, .string = QStringLiteral("Frankreich"), .language = QStringLiteral("de")}}},
                      {.id = 101, .defaultName = 1010, .type = 16, .names = {{.id = 1010, .string = QStringLiteral("Nice")}}}};
    library.iPhoto9.volumes = {{.id = 1, .name = QStringLiteral("Photos")}, {.id = 2, .name = std::nullopt}};
    library.events = {{.id = 1, .name = QStringLiteral("Summer"), .date = utcDate(2011, 7, 1), .displayOrder = 2, .keyPhoto = 10},
                      {.id = 2, .name = std::nullopt, .date = utcDate(2011, 8, 1), .displayOrder = 1},
                      {.id = 3, .name = QStringLiteral("Hidden"), .date = utcDate(2011, 9, 1), .displayOrder = 3}};

    const auto files = [](const QString& stem, const QString& extension, bool preview) {
        std::vector<ImageFile> list{ImageFile::original(QStringLiteral("Masters/2011/07/01/20110701-093000/") + stem + extension),
                                    ImageFile::thumbnail(QStringLiteral("Thumbnails/2011/07/01/20110701-093000/") + stem + QStringLiteral(".jpg"))};
        if (preview)
            list.push_back(ImageFile::current(QStringLiteral("Previews/2011/07/01/20110701-093000/") + stem + QStringLiteral(".jpg")));
        return list;
    };
    Photo unedited{.id = 10, .name = QStringLiteral("Dunes"), .date = utcDate(2011, 7, 1, 9, 30), .rating = 4, .event = 1,
                   .keywords = {1, 2}, .faces = {{.faceKey = 8}, {.faceKey = 7}, {.faceKey = 9}},
                   .files = files(QStringLiteral("IMG_0001"), QStringLiteral(".JPG"), true)};
    unedited.version9.places = {100, 101};
    Photo edited{.id = 11, .name = QStringLiteral("Edited"), .date = utcDate(2011, 7, 1, 10), .editState = 1, .event = 1,
                 .files = files(QStringLiteral("IMG_0002"), QStringLiteral(".JPG"), true)};
    Photo movie{.id = 12, .name = QStringLiteral("Movie"), .date = utcDate(2011, 8, 1, 10), .event = 2,
                .files = files(QStringLiteral("MOV_0003"), QStringLiteral(".MOV"), true)};
    movie.files[0].content.kind = ContentKind::Movie;
    Photo raw{.id = 13, .name = QStringLiteral("Raw"), .date = utcDate(2011, 8, 1, 11), .event = 2,
              .files = files(QStringLiteral("IMG_0004"), QStringLiteral(".CR2"), true)};
    raw.files[0].content.kind = ContentKind::Placeholder;
    raw.files[0].content.size = 300;
    Photo referenced{.id = 14, .name = QStringLiteral("Far"), .date = utcDate(2011, 7, 2), .event = 1,
                     .files = {ImageFile::original(QStringLiteral("Users/x/far.jpg"))}};
    referenced.version9.volume = 1;
    Photo referencedFull{.id = 15, .name = QStringLiteral("Far 2"), .date = utcDate(2011, 7, 3), .event = 1,
                         .files = {ImageFile::original(QStringLiteral("/Volumes/Photos/a.jpg"))}};
    referencedFull.version9.volume = 1;
    Photo referencedNoName{.id = 16, .name = QStringLiteral("Far 3"), .date = utcDate(2011, 7, 4), .event = 1,
                           .files = {ImageFile::original(QStringLiteral("Users/x/b.jpg"))}};
    referencedNoName.version9.volume = 2;
    Photo equalSizes{.id = 17, .name = QStringLiteral("Same size"), .date = utcDate(2011, 7, 5), .editState = 4, .event = 1,
                     .files = files(QStringLiteral("IMG_0005"), QStringLiteral(".JPG"), true)};
    equalSizes.files[0].recordedSize = 999;
    equalSizes.files[2].recordedSize = 999;
    Photo hidden{.id = 18, .name = QStringLiteral("Hidden"), .date = utcDate(2011, 9, 1), .showInLibrary = false, .event = 3,
                 .files = files(QStringLiteral("IMG_0006"), QStringLiteral(".JPG"), false)};
    library.photos = {unedited, edited, movie, raw, referenced, referencedFull, referencedNoName, equalSizes, hidden};
    library.albums = {{.id = SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos")}};
    return library;
}

// The image files each photo of richLibrary() must have (sizes: -1 for the
// size of the file on disk).
std::map<std::int64_t, std::vector<FileRow>> expectedFiles(bool loadUneditedPreviews)
{
    const QString masters = QStringLiteral("Masters/2011/07/01/20110701-093000/");
    const QString previews = QStringLiteral("Previews/2011/07/01/20110701-093000/");
    const QString thumbnails = QStringLiteral("Thumbnails/2011/07/01/20110701-093000/");
    std::map<std::int64_t, std::vector<FileRow>> rows;
    if (loadUneditedPreviews)
        rows[10] = {{1, masters + QStringLiteral("IMG_0001.JPG"), -1}, {5, thumbnails + QStringLiteral("IMG_0001.jpg"), {}},
                    {6, previews + QStringLiteral("IMG_0001.jpg"), -1}};
    else
        rows[10] = {{5, thumbnails + QStringLiteral("IMG_0001.jpg"), {}}, {6, masters + QStringLiteral("IMG_0001.JPG"), -1}};
    rows[11] = {{1, masters + QStringLiteral("IMG_0002.JPG"), -1}, {5, thumbnails + QStringLiteral("IMG_0002.jpg"), {}},
                {6, previews + QStringLiteral("IMG_0002.jpg"), -1}};
    rows[12] = {{1, masters + QStringLiteral("MOV_0003.MOV"), -1}, {5, thumbnails + QStringLiteral("MOV_0003.jpg"), {}},
                {6, previews + QStringLiteral("MOV_0003.jpg"), -1}};
    rows[13] = {{1, masters + QStringLiteral("IMG_0004.CR2"), -1}, {5, thumbnails + QStringLiteral("IMG_0004.jpg"), {}},
                {6, previews + QStringLiteral("IMG_0004.jpg"), -1}};
    rows[14] = {{6, QStringLiteral("/Volumes/Photos/Users/x/far.jpg"), -2}};
    rows[15] = {{6, QStringLiteral("/Volumes/Photos/a.jpg"), -2}};
    rows[16] = {{6, QStringLiteral("/Users/x/b.jpg"), -2}};
    // The recorded preview size equals the master's: the preview's is read from the file.
    rows[17] = {{1, masters + QStringLiteral("IMG_0005.JPG"), 999}, {5, thumbnails + QStringLiteral("IMG_0005.jpg"), {}},
                {6, previews + QStringLiteral("IMG_0005.jpg"), -1}};
    rows[18] = {{5, thumbnails + QStringLiteral("IMG_0006.jpg"), {}}, {6, masters + QStringLiteral("IMG_0006.JPG"), -1}};
    return rows;
}

class RedRockReaderTest : public ReaderTest
{
protected:
    void checkReadsKilledWhileSaving(
        const LibraryDescription& description,
        const std::function<std::vector<std::pair<int, bool>>(const std::vector<int>& insertsPerSave)>& killPoints);

    struct Result
    {
        std::shared_ptr<VLRedRockLoadOperation> reader;
        platform::ErrorPtr error;
        Snapshot snapshot;
    };

    // Reads the built library with a new reader configured by `configure`,
    // into a transfer snapshot, and checks that the library is unchanged.
    Result read(const BuiltLibrary& built, const std::function<void(VLRedRockLoadOperation&)>& configure = {},
                bool withLogger = true)
    {
        const LibraryFingerprint before = LibraryFingerprint::of(built.path);
        auto library = makeLibrary(built.path);
        library->setLibraryType(VLLibraryTypeAtPath(built.path));
        auto archive = makeArchive(library);
        Result result;
        result.reader = std::make_shared<VLRedRockLoadOperation>();
        result.reader->setArchive(archive);
        if (withLogger)
            result.reader->setLogger(recordingLogger(m_log));
        if (configure)
            configure(*result.reader);
        result.reader->start();
        result.error = result.reader->operationError();
        if (!result.error && result.reader->persistentStore())
            result.snapshot = readStore(result.reader->persistentStore()->path(), built.path);
        const LibraryFingerprint after = LibraryFingerprint::of(built.path);
        EXPECT_TRUE(after == before) << "the read wrote into the library:\n" << after.differencesFrom(before).toStdString();
        return result;
    }

    std::shared_ptr<LineRecorder> m_log = std::make_shared<LineRecorder>();
};

// ---- counts and image files by version

TEST_F(RedRockReaderTest, EveryVersionReadsItsPhotosFilesKeywordsFacesPlacesAndEvents)
{
    const LibraryKindVersion versions[] = {{LibraryKind::IPhoto9, "9.2.3"}, {LibraryKind::IPhoto9, "9.3.2"},
                                           {LibraryKind::IPhoto9, "9.4.3"}, {LibraryKind::IPhoto9, "9.6.1"},
                                           {LibraryKind::Aperture, "3.4.5"}};
    for (const LibraryKindVersion& version : versions) {
        for (const bool uneditedPreviews : {false, true}) {
            SCOPED_TRACE(std::string(version.version) + (uneditedPreviews ? " with unedited previews" : ""));
            LibraryDescription description = richLibrary(version.kind, QString::fromLatin1(version.version));
            description.name = QStringLiteral("Library %1 %2").arg(QString::fromLatin1(version.version)).arg(uneditedPreviews);
            const BuiltLibrary built = buildLibrary(description);
            const Result result = read(built, [&](VLRedRockLoadOperation& reader) {
                reader.setLoadUneditedPreviews(uneditedPreviews);
            });
            ASSERT_FALSE(result.error) << result.error;
            const Snapshot& snapshot = result.snapshot;

            EXPECT_EQ(snapshot.photos.size(), 9u);
            EXPECT_EQ(snapshot.keywordCount, 3u);
            EXPECT_EQ(snapshot.namedFaceCount, 3u);
            EXPECT_EQ(snapshot.placeCount, 2u);
            // Event 3's only photo is hidden from the library: no event.
            EXPECT_EQ(snapshot.events.size(), 2u);
            EXPECT_FALSE(snapshot.events.count(3));

            for (const auto& [photoID, files] : expectedFiles(uneditedPreviews)) {
                SCOPED_TRACE(photoID);
                ASSERT_TRUE(snapshot.photos.count(photoID));
                std::vector<FileRow> expected = files;
                for (FileRow& row : expected) {
                    if (row.size == std::optional<std::int64_t>(-1))
                        row.size = QFileInfo(built.path + u'/' + row.path).size();
                    else if (row.size == std::optional<std::int64_t>(-2))
                        row.size = snapshot.photos.at(photoID).files.empty() ? std::nullopt
                                                                             : snapshot.photos.at(photoID).files[0].size;
                }
                EXPECT_EQ(snapshot.photos.at(photoID).files, expected);
                // The photo's size is its current image's (its original's for a movie).
                const PhotoRow& row = snapshot.photos.at(photoID);
                std::optional<std::int64_t> imageSize;
                for (const FileRow& file : row.files)
                    if (file.type == (row.movie ? VLImageFileKindOriginal : VLImageFileKindCurrent))
                        imageSize = file.size;
                EXPECT_EQ(row.fileSize, imageSize);
            }
            // Dunes' current image is its master as written.
            EXPECT_TRUE(snapshot.photos.at(10).fileSize.has_value());

            const PhotoRow& dunes = snapshot.photos.at(10);
            EXPECT_EQ(dunes.name, QStringLiteral("Dunes"));
            EXPECT_EQ(dunes.keywords, QStringList({QStringLiteral("Beach"), QStringLiteral("Family")}));
            EXPECT_EQ(dunes.facesString, QStringLiteral("ann, Bob"));
            // A transfer snapshot reads every detected face that is neither rejected nor ignored.
            EXPECT_EQ(dunes.faceCount, 3u);
            EXPECT_EQ(dunes.places, QStringList({QStringLiteral("France"), QStringLiteral("Nice")}));
            EXPECT_EQ(dunes.rating, std::optional<std::int64_t>(4));
            EXPECT_EQ(dunes.eventID, 1);
            EXPECT_TRUE(dunes.eventName.contains(QStringLiteral("Summer"))) << dunes.eventName.toStdString();
            EXPECT_TRUE(dunes.visible);

            // isEdited: from editState below 9.3 (and in Aperture 3), from enabled adjustments from 9.3 on.
            const bool fromEditState = version.kind == LibraryKind::Aperture || QString::fromLatin1(version.version) < QStringLiteral("9.3");
            EXPECT_EQ(snapshot.photos.at(11).isEdited, fromEditState);
            EXPECT_EQ(snapshot.photos.at(17).isEdited, fromEditState);
            EXPECT_FALSE(snapshot.photos.at(10).isEdited);

            const EventRow& summer = snapshot.events.at(1);
            EXPECT_EQ(summer.name, QStringLiteral("Summer"));
            std::vector<std::int64_t> summerPhotos = summer.photos;
            std::sort(summerPhotos.begin(), summerPhotos.end());
            EXPECT_EQ(summerPhotos, std::vector<std::int64_t>({10, 11, 14, 15, 16, 17}));
            EXPECT_EQ(summer.displayOrder, 2);
            // Default sort of the fixture: by date ascending.
            EXPECT_EQ(snapshot.eventGroupOrder, std::vector<std::int64_t>({1, 2}));
        }
    }
}

// ---- mends

TEST_F(RedRockReaderTest, AnEventWithoutANameLeavesItsPhotosTheDateAsEventName)
{
    const BuiltLibrary built = buildLibrary(richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3")));
    const Result result = read(built);
    ASSERT_FALSE(result.error) << result.error;
    const PhotoRow& movie = result.snapshot.photos.at(12);
    EXPECT_EQ(movie.eventID, 2);
    EXPECT_FALSE(movie.eventName.isEmpty());
    EXPECT_TRUE(movie.eventName.contains(QStringLiteral("2011"))) << movie.eventName.toStdString();
}

TEST_F(RedRockReaderTest, VersionsWithoutProxyStateAreCountedInTheLog)
{
    LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
    description.damage.versionsWithoutProxyState = {11, 13};
    const Result result = read(buildLibrary(description));
    ASSERT_FALSE(result.error) << result.error;
    EXPECT_EQ(result.snapshot.photos.size(), 7u);
    EXPECT_FALSE(result.snapshot.photos.count(11));
    const QStringList lines = m_log->linesContaining(QStringLiteral("have no image proxy state"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("2 photos"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("ids 11, 13"))) << lines[0].toStdString();
}

// A reader cancelled as its event stage begins.
class CancellingEventsReader : public VLRedRockLoadOperation
{
public:
    platform::ErrorPtr loadEvents() override
    {
        cancel();
        platform::ErrorPtr error = VLRedRockLoadOperation::loadEvents();
        eventsMade = objectMapForEntityName(QStringLiteral("VLEvent")).size();
        return error;
    }
    std::size_t eventsMade = 0;
};

TEST_F(RedRockReaderTest, TheEventStageStopsAtACancellation)
{
    LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
    description.photos[2].event = 1;  // every event has a visible photo
    description.photos[3].event = 1;
    description.events[1].name = QStringLiteral("Autumn");
    description.photos.push_back({.id = 19, .date = utcDate(2011, 8, 2), .event = 2,
                                  .files = {ImageFile::original(QStringLiteral("Masters/late.jpg"))}});
    const BuiltLibrary built = buildLibrary(description);
    auto library = makeLibrary(built.path);
    auto archive = makeArchive(library);
    auto reader = std::make_shared<CancellingEventsReader>();
    reader->setArchive(archive);
    reader->start();
    ASSERT_TRUE(reader->operationError());
    EXPECT_TRUE(isUserCancelledError(reader->operationError())) << reader->operationError()->description().toStdString();
    EXPECT_EQ(reader->eventsMade, 1u);
}

// ---- score, batch size, event order

TEST_F(RedRockReaderTest, ScoresNineForEitherDatabaseFolderOnly)
{
    struct Case
    {
        const char* version;
        LibraryKind kind;
        std::int64_t score;
    };
    const Case cases[] = {{"9.1.4", LibraryKind::IPhoto9, 9},   // Database/Library.apdb
                          {"9.4.3", LibraryKind::IPhoto9, 9},   // Database/apdb/Library.apdb
                          {"3.1.3", LibraryKind::Aperture, 9},  // Database/Library.apdb
                          {"8.1.2", LibraryKind::IPhoto8, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        LibraryDescription description;
        description.kind = c.kind;
        description.version = QString::fromLatin1(c.version);
        description.name = QStringLiteral("Score %1").arg(QString::fromLatin1(c.version));
        const BuiltLibrary built = buildLibrary(description);
        EXPECT_EQ(VLRedRockLoadOperation::scoreForLoadingArchive(makeArchive(makeLibrary(built.path))), c.score);
    }
    // Database/apdb alone: the other folder holds nothing.
    LibraryDescription apdb;
    apdb.kind = LibraryKind::IPhoto9;
    apdb.version = QStringLiteral("9.2");
    apdb.name = QStringLiteral("Apdb only");
    const BuiltLibrary built = buildLibrary(apdb);
    ASSERT_FALSE(QFileInfo::exists(built.path + QStringLiteral("/Database/Library.apdb")));
    EXPECT_EQ(VLRedRockLoadOperation::scoreForLoadingArchive(makeArchive(makeLibrary(built.path))), 9);
}

TEST_F(RedRockReaderTest, ThePhotoQueryNeedsTheOpenDatabases)
{
    LibraryDescription description;
    description.kind = LibraryKind::IPhoto9;
    description.version = QStringLiteral("9.4.3");
    description.name = QStringLiteral("Query");
    const BuiltLibrary built = buildLibrary(description);
    auto library = makeLibrary(built.path);
    auto archive = makeArchive(library);
    auto reader = std::make_shared<VLRedRockLoadOperation>();
    reader->setArchive(archive);
    reader->setVersionNumber(ZRVersionNumber::versionWithString(description.version));
    // Without a snapshot being filled, so without the model's face entity.
    reader->setLoadAllDetectedFaceAttributes(false);
    // Before the read opens them there is no query, and no crash.
    EXPECT_TRUE(reader->photosQueryString().isNull());
    const platform::ErrorPtr openError = reader->archiveWillLoad();
    ASSERT_FALSE(openError) << openError->localizedDescription().toStdString();
    EXPECT_TRUE(reader->photosQueryString().startsWith(QStringLiteral("SELECT ")));
    reader->closeDatabases();
    EXPECT_TRUE(reader->photosQueryString().isNull());
}

TEST(RedRockReaderRules, BatchSizeFollowsTheMasterCount)
{
    const std::pair<std::int64_t, std::uint64_t> cases[] = {{0, 100},     {1999, 100},   {2000, 100},  {2040, 102},
                                                            {19999, 999}, {20000, 1000}, {50000, 1000}};
    for (const auto& [masters, batch] : cases)
        EXPECT_EQ(VLRedRockLoadOperation::photoFlushBatchSizeForMasterCount(masters), batch) << masters;
}

TEST_F(RedRockReaderTest, EventOrderFollowsTheLibraryAlbumListSort)
{
    // Events: 1 "Beta" (display order 3, 2011), 2 "alpha" (1, 2013), 3 "Gamma" (2, 2012).
    struct Case
    {
        const char* keyPath;
        bool ascending;
        std::vector<std::int64_t> order;
    };
    const Case cases[] = {{"basicProperties.ProjectName", true, {2, 1, 3}},
                          {"basicProperties.ProjectName", false, {3, 1, 2}},
                          {"basicProperties.projectDate&exifProperties.ImageDate", true, {1, 3, 2}},
                          {"basicProperties.projectDate&exifProperties.ImageDate", false, {2, 3, 1}},
                          {"somethingElse", true, {2, 3, 1}},
                          {"somethingElse", false, {1, 3, 2}}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyPath) + (c.ascending ? " ascending" : " descending"));
        LibraryDescription description;
        description.kind = LibraryKind::IPhoto9;
        description.version = QStringLiteral("9.4.3");
        description.name = QStringLiteral("Order %1").arg(index++);
        description.iPhoto9.projectSortKeyPath = QString::fromLatin1(c.keyPath);
        description.iPhoto9.projectSortAscending = c.ascending;
        description.events = {{.id = 1, .name = QStringLiteral("Beta"), .date = utcDate(2011, 1, 1), .displayOrder = 3},
                              {.id = 2, .name = QStringLiteral("alpha"), .date = utcDate(2013, 1, 1), .displayOrder = 1},
                              {.id = 3, .name = QStringLiteral("Gamma"), .date = utcDate(2012, 1, 1), .displayOrder = 2}};
        for (Id id = 1; id <= 3; ++id)
            description.photos.push_back({.id = 10 + id, .date = description.events[static_cast<std::size_t>(id - 1)].date, .event = id,
                                          .files = {ImageFile::original(QStringLiteral("Masters/p%1.jpg").arg(id))}});
        const Result result = read(buildLibrary(description));
        ASSERT_FALSE(result.error) << result.error;
        EXPECT_EQ(result.snapshot.eventGroupOrder, c.order);
    }
}

TEST_F(RedRockReaderTest, AnEventWithoutASortRowTakesItsIdAsDisplayOrder)
{
    LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
    description.events[1].displayOrder = 0;  // no sort-order row
    const Result result = read(buildLibrary(description));
    ASSERT_FALSE(result.error) << result.error;
    EXPECT_EQ(result.snapshot.events.at(2).displayOrder, 2);
    EXPECT_EQ(result.snapshot.events.at(1).displayOrder, 2);
}

// ---- keyword links under a restriction

TEST_F(RedRockReaderTest, KeywordLinksUseAnInListOnlyForSmallRestrictions)
{
    const BuiltLibrary built = buildLibrary(richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3")));
    for (const int restricted : {1000, 1001}) {
        SCOPED_TRACE(restricted);
        m_log->clear();
        VLObjectIDSet ids;
        ids.insert(10);
        for (int i = 0; static_cast<int>(ids.size()) < restricted; ++i)
            ids.insert(100000 + i);
        const Result result = read(built, [&](VLRedRockLoadOperation& reader) {
            reader.setObjectIDsToLoad(ids, QStringLiteral("VLPhoto"));
        });
        ASSERT_FALSE(result.error) << result.error;
        EXPECT_EQ(result.snapshot.photos.size(), 1u);
        EXPECT_EQ(result.snapshot.photos.at(10).keywords, QStringList({QStringLiteral("Beach"), QStringLiteral("Family")}));
        EXPECT_EQ(m_log->linesContaining(QStringLiteral("FROM RKKeywordForVersion WHERE versionId IN (")).size(),
                  restricted <= 1000 ? 1 : 0);
    }
}

// ---- faces

TEST_F(RedRockReaderTest, DetectedFacesWithAndWithoutAllAttributes)
{
    LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
    // The model's columns that RKDetectedFace lacks read as no value.
    description.photos[0].faces.push_back({.faceKey = 7, .rejected = true});
    const BuiltLibrary built = buildLibrary(description);

    for (const bool all : {false, true}) {
        SCOPED_TRACE(all);
        const Result result = read(built, [&](VLRedRockLoadOperation& reader) { reader.setLoadAllDetectedFaceAttributes(all); });
        ASSERT_FALSE(result.error) << result.error;
        const PhotoRow& dunes = result.snapshot.photos.at(10);
        EXPECT_EQ(dunes.facesString, QStringLiteral("ann, Bob"));
        // All attributes: one face per detected face that is neither rejected nor ignored.
        EXPECT_EQ(dunes.faceCount, all ? 3u : 0u);
        EXPECT_TRUE(result.snapshot.photos.at(11).facesString.isEmpty());
    }
}

// ---- image adjustments and History.apdb

TEST_F(RedRockReaderTest, ImageAdjustmentsComeWithTheirChangesFromHistory)
{
    LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
    description.photos[1].version9.adjustments = {
        {.id = 3, .adjIndex = 1, .data = QByteArray("crop"), .changes = {{.changeType = 2, .changeDate = 100}, {.changeType = 3}}},
        {.id = 4, .name = QStringLiteral("RKStraightenCropOperation"), .adjIndex = 0}};
    const BuiltLibrary built = buildLibrary(description);

    const Result off = read(built);
    ASSERT_FALSE(off.error) << off.error;
    EXPECT_EQ(off.snapshot.photos.at(11).adjustmentCount, 0u);
    EXPECT_TRUE(off.snapshot.photos.at(11).isEdited);

    const Result on = read(built, [](VLRedRockLoadOperation& reader) { reader.setLoadImageAdjustments(true); });
    ASSERT_FALSE(on.error) << on.error;
    EXPECT_EQ(on.snapshot.photos.at(11).adjustmentCount, 2u);
    EXPECT_EQ(on.snapshot.photos.at(11).changeCount, 2u);

    // Below 9.3 nothing is read even with the option.
    LibraryDescription older = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.2.3"));
    older.name = QStringLiteral("Older");
    const BuiltLibrary olderBuilt = buildLibrary(older);
    const auto historyLines = m_log->linesContaining(QStringLiteral("History.apdb")).size();
    const Result old = read(olderBuilt, [](VLRedRockLoadOperation& reader) { reader.setLoadImageAdjustments(true); });
    ASSERT_FALSE(old.error) << old.error;
    EXPECT_EQ(old.snapshot.photos.at(11).adjustmentCount, 0u);
    // Such a library has no History.apdb to miss: nothing is logged of it,
    // and a read without a log (a duplicate search's, a comparison's) does
    // not fail for it.
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("History.apdb")).size(), historyLines);
    const Result unlogged = read(olderBuilt, [](VLRedRockLoadOperation& reader) { reader.setLoadImageAdjustments(true); },
                                 /*withLogger=*/false);
    ASSERT_FALSE(unlogged.error) << unlogged.error;
    EXPECT_EQ(unlogged.snapshot.photos.size(), old.snapshot.photos.size());
}

TEST_F(RedRockReaderTest, AnUnattachableHistoryIsLoggedWithALoggerAndFailsWithout)
{
    LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
    description.damage.missingDatabases = {Database::History};
    const BuiltLibrary built = buildLibrary(description);

    const Result logged = read(built, [](VLRedRockLoadOperation& reader) { reader.setLoadImageAdjustments(true); });
    ASSERT_FALSE(logged.error) << logged.error;
    EXPECT_FALSE(logged.reader->loadImageAdjustments());
    EXPECT_EQ(logged.snapshot.photos.size(), 9u);
    EXPECT_FALSE(m_log->linesContaining(QStringLiteral("History.apdb")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(built.path + u'/' + version9DatabasePath(description, Database::History)));

    const Result failed = read(built, [](VLRedRockLoadOperation& reader) { reader.setLoadImageAdjustments(true); },
                               /*withLogger=*/false);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(platform::sqlitePrimaryResultCode(failed.error), SQLITE_CANTOPEN);
    EXPECT_FALSE(QFileInfo::exists(built.path + u'/' + version9DatabasePath(description, Database::History)));
}

// ---- hostile and damaged data

TEST_F(RedRockReaderTest, UnsafePathsAndBadIdsAreRefusedAndTheRestIsRead)
{
    LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
    const BuiltLibrary built = buildLibrary(description);
    const QString libraryDatabase = built.path + u'/' + version9DatabasePath(description, Database::Library);
    const QString proxies = built.path + u'/' + version9DatabasePath(description, Database::ImageProxies);
    changeDatabase(libraryDatabase,
                   QStringLiteral("UPDATE RKMaster SET imagePath='../../outside.jpg' WHERE modelId=10;"
                                  "UPDATE RKVolume SET name='../etc' WHERE name='Photos';"
                                  "UPDATE RKVersion SET modelId=-5 WHERE modelId=12;"
                                  "UPDATE RKVersion SET modelId=0 WHERE modelId=13;"
                                  "UPDATE RKVersion SET mainRating='five' WHERE modelId=11;"
                                  "UPDATE RKFolder SET modelId=0 WHERE modelId=2 AND folderType=2;"));
    changeDatabase(proxies, QStringLiteral("UPDATE RKImageProxyState SET versionId=-5 WHERE versionId=12;"
                                           "UPDATE RKImageProxyState SET versionId=0 WHERE versionId=13;"
                                           "UPDATE RKImageProxyState SET thumbnailPath='/etc/passwd' WHERE versionId=11;"));

    const Result result = read(built);
    ASSERT_FALSE(result.error) << result.error;
    const Snapshot& snapshot = result.snapshot;
    EXPECT_FALSE(snapshot.photos.count(-5));
    EXPECT_FALSE(snapshot.photos.count(12));
    EXPECT_EQ(snapshot.photos.size(), 7u);
    EXPECT_FALSE(snapshot.events.count(2));
    EXPECT_FALSE(snapshot.events.count(0));
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("without a valid id")).size(), 3);

    // The master of 10 is refused; its thumbnail stays, and no preview is read for an unedited photo.
    ASSERT_EQ(snapshot.photos.at(10).files.size(), 1u);
    EXPECT_EQ(snapshot.photos.at(10).files[0].type, 5);
    // The thumbnail of 11 is refused, its master and preview stay.
    EXPECT_EQ(snapshot.photos.at(11).files.size(), 2u);
    EXPECT_FALSE(snapshot.photos.at(11).rating);
    // A volume name that is no file name resolves to nothing.
    EXPECT_TRUE(snapshot.photos.at(14).files.empty());
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Refusing the unsafe")).size(), 4);
}

// Recorded paths with doubled or trailing slashes read as their plain form,
// and a master's kind still comes from its extension.
TEST_F(RedRockReaderTest, RecordedPathsWithDoubledOrTrailingSlashesReadInTheirPlainForm)
{
    LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
    const BuiltLibrary built = buildLibrary(description);
    const QString libraryDatabase = built.path + u'/' + version9DatabasePath(description, Database::Library);
    const QString proxies = built.path + u'/' + version9DatabasePath(description, Database::ImageProxies);
    changeDatabase(libraryDatabase, QStringLiteral("UPDATE RKMaster SET imagePath=replace(imagePath, '/', '//') WHERE modelId=11;"
                                                   "UPDATE RKMaster SET imagePath=imagePath || '/' WHERE modelId=12;"
                                                   "UPDATE RKMaster SET imagePath=imagePath || '//' WHERE modelId=13;"));
    changeDatabase(proxies, QStringLiteral("UPDATE RKImageProxyState SET thumbnailPath=replace(thumbnailPath, '/07/', '/07//') "
                                           "WHERE versionId=11;"
                                           "UPDATE RKImageProxyState SET fullSizePreviewPath=fullSizePreviewPath || '/' "
                                           "WHERE versionId=12;"));

    const Result result = read(built);
    ASSERT_FALSE(result.error) << result.error;
    const std::map<std::int64_t, std::vector<FileRow>> expected = expectedFiles(false);
    for (const std::int64_t photoID : {11, 12, 13}) {
        SCOPED_TRACE(photoID);
        ASSERT_TRUE(result.snapshot.photos.count(photoID));
        const std::vector<FileRow>& files = result.snapshot.photos.at(photoID).files;
        // The movie (12) and the raw file (13) still read their previews.
        ASSERT_EQ(files.size(), expected.at(photoID).size());
        for (std::size_t at = 0; at < files.size(); ++at) {
            EXPECT_EQ(files[at].type, expected.at(photoID)[at].type);
            EXPECT_EQ(files[at].path, expected.at(photoID)[at].path);
        }
    }
}

// A pipe or an endless device where the library keeps a property list never
// blocks the read: the file counts as absent and the databases are read.
TEST_F(RedRockReaderTest, SpecialFilesInPlaceOfPropertyListsCountAsAbsent)
{
    using fixtures::SpecialFile;
    int n = 0;
    for (const char* file : {"Info.plist", "AlbumData.xml", "Database/DataModelVersion.plist"}) {
        for (const SpecialFile kind : {SpecialFile::Pipe, SpecialFile::EndlessDevice}) {
            SCOPED_TRACE(std::string(file) + (kind == SpecialFile::Pipe ? " as a pipe" : " as a device"));
            LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
            description.name = QStringLiteral("Special %1").arg(++n);
            description.damage.specialFiles = {{QString::fromLatin1(file), kind}};
            const BuiltLibrary built = buildLibrary(description);
            const Result result = read(built);
            ASSERT_FALSE(result.error) << result.error;
            EXPECT_EQ(result.snapshot.photos.size(), 9u);
        }
    }
}

// Keys beyond 2^31-1 are skipped with one line: the visibility vectors would
// grow to them.
TEST_F(RedRockReaderTest, KeysBeyondThirtyOneBitsAreSkipped)
{
    for (const std::int64_t key : {std::int64_t{2147483647}, std::int64_t{2147483648},
                                   std::int64_t{9223372036854775807}, std::int64_t{4294967296}}) {
        SCOPED_TRACE(key);
        LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
        description.name = QStringLiteral("Key %1").arg(key);
        ASSERT_EQ(description.photos[8].name, QStringLiteral("Hidden"));
        description.photos[8].id = key;
        const BuiltLibrary built = buildLibrary(description);
        m_log->clear();
        const Result result = read(built);
        ASSERT_FALSE(result.error) << result.error;
        const bool usable = key <= 2147483647;
        EXPECT_EQ(result.snapshot.photos.count(key), usable ? 1u : 0u);
        EXPECT_EQ(result.snapshot.photos.size(), usable ? 9u : 8u);
        EXPECT_EQ(m_log->linesContaining(QStringLiteral("Skipping a photo row")).size(), usable ? 0 : 1);
    }
}

TEST_F(RedRockReaderTest, BrokenDatabasesEndTheReadWithSQLitesErrorAndTheChainFallsBack)
{
    struct Case
    {
        const char* what;
        std::function<void(LibraryDescription&)> damage;
        QString statement;  // run on Library.apdb after the build
    };
    const Case cases[] = {
        {"truncated library database", [](LibraryDescription& d) { d.damage.databaseSizes = {{Database::Library, 3000}}; }, {}},
        {"missing properties database", [](LibraryDescription& d) { d.damage.missingDatabases = {Database::Properties}; }, {}},
        {"missing faces database", [](LibraryDescription& d) { d.damage.missingDatabases = {Database::Faces}; }, {}},
        {"missing table", {}, QStringLiteral("DROP TABLE RKKeyword")},
        // A column the rows cannot be used without; others read as no value.
        {"missing identifying column", {}, QStringLiteral("ALTER TABLE RKFolder DROP COLUMN folderType")},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
        description.name = QStringLiteral("Broken %1").arg(index++);
        if (c.damage)
            c.damage(description);
        const BuiltLibrary built = buildLibrary(description);
        if (!c.statement.isEmpty())
            changeDatabase(built.path + u'/' + version9DatabasePath(description, Database::Library), c.statement);

        const Result alone = read(built);
        ASSERT_TRUE(alone.error);
        EXPECT_EQ(alone.error->domain(), platform::SqliteErrorDomain) << alone.error;

        // In a chain, the next reader takes over.
        const LibraryFingerprint before = LibraryFingerprint::of(built.path);
        auto archive = makeArchive(makeLibrary(built.path));
        auto chain = std::make_shared<VLMultiLoadOperation>();
        chain->setLoadMode(0);
        chain->addLoadOperation(std::make_shared<VLRedRockLoadOperation>());
        ScriptedReader::Script script;
        script.photoCount = 1;
        auto fallback = ScriptedReader::make(script);
        chain->addLoadOperation(fallback);
        chain->setArchive(archive);
        chain->setLogger(recordingLogger(m_log));
        m_log->clear();
        chain->start();
        EXPECT_FALSE(chain->operationError()) << chain->operationError();
        EXPECT_EQ(m_log->linesContaining(QStringLiteral("using VLRedRockLoadOperation failed, falling back")).size(), 1);
        EXPECT_TRUE(LibraryFingerprint::of(built.path) == before);
    }
}

TEST_F(RedRockReaderTest, TheDefaultChainFallsBackToTheAlbumDataFileOfADamagedLibrary)
{
    LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
    description.name = QStringLiteral("Damaged database");
    description.damage.databaseSizes = {{Database::Library, 3000}};
    const BuiltLibrary built = buildLibrary(description);
    const LibraryFingerprint before = LibraryFingerprint::of(built.path);

    auto library = makeLibrary(built.path);
    library->setLibraryType(VLLibraryTypeAtPath(built.path));
    auto archive = makeArchive(library);
    const auto reader = VLReaderRegistry::sharedRegistry().defaultLoadOperationForArchive(archive);
    ASSERT_TRUE(std::dynamic_pointer_cast<VLMultiLoadOperation>(reader));
    reader->setArchive(archive);
    reader->setLogger(recordingLogger(m_log));
    reader->start();

    ASSERT_FALSE(reader->operationError()) << reader->operationError();
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("using VLRedRockLoadOperation failed, falling back")).size(), 1);
    ASSERT_TRUE(reader->persistentStore());
    const Snapshot snapshot = readStore(reader->persistentStore()->path(), built.path);
    // Every photo the library's AlbumData.xml lists is still there for the user.
    ASSERT_FALSE(description.photos.empty());
    EXPECT_EQ(snapshot.photos.size(), description.photos.size());
    EXPECT_TRUE(LibraryFingerprint::of(built.path) == before);
}

TEST_F(RedRockReaderTest, ALibraryLeftWithAJournalIsReadFromAPrivateCopy)
{
    LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
    const BuiltLibrary built = buildLibrary(description);
    const QString libraryDatabase = built.path + u'/' + version9DatabasePath(description, Database::Library);
    // The database left in write-ahead-log mode with its last change only in the log.
    {
        platform::SqliteDatabase database(libraryDatabase);
        platform::ErrorPtr error;
        ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << error;
        ASSERT_TRUE(database.setJournalMode(platform::SqliteDatabase::JournalMode::Wal, &error)) << error;
        ASSERT_TRUE(database.executeUpdate(QStringLiteral("PRAGMA wal_autocheckpoint=0"), {}, &error));
        ASSERT_TRUE(database.executeUpdate(QStringLiteral("UPDATE RKVersion SET name='Logged' WHERE modelId=10"), {}, &error));
        ASSERT_TRUE(QFile::copy(libraryDatabase + QStringLiteral("-wal"), libraryDatabase + QStringLiteral(".kept-wal")));
    }
    // Closing checkpointed the log; put the log back as a crash would have left it.
    ASSERT_TRUE(QFile::rename(libraryDatabase + QStringLiteral(".kept-wal"), libraryDatabase + QStringLiteral("-wal")));

    const Result result = read(built);
    ASSERT_FALSE(result.error) << result.error;
    EXPECT_EQ(result.snapshot.photos.size(), 9u);
    EXPECT_FALSE(QFileInfo::exists(libraryDatabase + QStringLiteral("-shm")));
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Reading a private copy of")).size(), 1);
}

// ---- a read killed while it saves

// A reader of the library that kills its process before the n-th row its
// saves insert, or counts the rows of each save when n is 0.
class KilledRedRockReader : public VLRedRockLoadOperation
{
public:
    int killBeforeInsert = 0;
    std::vector<int> insertsPerSave;

    platform::ErrorPtr archiveWillLoad() override
    {
        // The store exists by now; its connection opens with the first save and takes the trace then.
        persistentStoreCoordinator()->setTraceCallback([this](const QString& sql, const platform::ValueArray&) {
            if (sql.startsWith(QStringLiteral("BEGIN"))) {
                m_inSave = false;
            } else if (sql.startsWith(QStringLiteral("INSERT"))) {
                if (!m_inSave)
                    insertsPerSave.push_back(0);
                m_inSave = true;
                ++insertsPerSave.back();
                if (++m_inserts == killBeforeInsert)
                    std::raise(SIGKILL);
            }
        });
        return VLRedRockLoadOperation::archiveWillLoad();
    }

private:
    bool m_inSave = false;
    int m_inserts = 0;
};

// A read killed in any of its saves leaves a file that no library names: the
// library keeps the store of its last complete read, untouched, and the
// catalogue's start deletes the killed read's file (and anything beside it)
// without opening it. The saves before the final one keep their journal in
// memory, so that a kill there leaves no journal file either. `killPoints`
// chooses the rows before which a read is killed from the rows each save of
// a whole read inserts; each with whether it is in the final save.
void RedRockReaderTest::checkReadsKilledWhileSaving(
    const LibraryDescription& description,
    const std::function<std::vector<std::pair<int, bool>>(const std::vector<int>& insertsPerSave)>& killPoints)
{
    const BuiltLibrary built = buildLibrary(description);
    auto library = makeLibrary(built.path);
    library->setLibraryType(VLLibraryTypeAtPath(built.path));

    // The last complete read, which the library names.
    auto complete = makeArchive(library, 0);
    auto counting = std::make_shared<KilledRedRockReader>();
    complete->loadWithOperation(counting, nullptr, 0.0f, false, false, false);
    ASSERT_FALSE(counting->operationError()) << counting->operationError();
    ASSERT_TRUE(complete->isLoaded());
    const QString store = library->sqlStoreURL().toLocalFile();
    ASSERT_TRUE(QFileInfo::exists(store));
    ASSERT_GE(counting->insertsPerSave.size(), 2u) << "a flush and the final save";
    const auto fingerprint = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                              : QByteArray();
    };
    const QByteArray storeBytes = fingerprint(store);
    const QString folder = QFileInfo(store).path();
    const auto filesInFolder = [&folder] {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.sort();
        return names;
    };
    const QStringList before = filesInFolder();
    ASSERT_EQ(before, QStringList{QFileInfo(store).fileName()});

    int total = 0;
    for (const int count : counting->insertsPerSave)
        total += count;
    for (const auto& [killBeforeInsert, inFinalSave] : killPoints(counting->insertsPerSave)) {
        SCOPED_TRACE(testing::Message() << "killed before row " << killBeforeInsert << " of " << total);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto reader = std::make_shared<KilledRedRockReader>();
            reader->killBeforeInsert = killBeforeInsert;
            const auto archive = makeArchive(library, 0);  // the reader does not keep its snapshot
            reader->setArchive(archive);
            reader->start();
            // Not killed: the kill point was never reached.
            if (const platform::ErrorPtr error = reader->operationError())
                std::fprintf(stderr, "the read failed: %s\n", qPrintable(error->description()));
            std::fprintf(stderr, "rows inserted: %d\n", int(reader->insertsPerSave.size()));
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

        const QStringList left = filesInFolder();
        ASSERT_GT(left.size(), 1) << "the killed read's file";
        const bool journalLeft = left.filter(QStringLiteral("-journal")).size() > 0;
        if (!inFinalSave) {
            EXPECT_FALSE(journalLeft) << left.join(u' ').toStdString();
        }
        EXPECT_EQ(library->sqlStoreURL().toLocalFile(), store);

        // The next start of the catalogue.
        auto manager = std::make_shared<VLLibraryManager>();
        manager->addLibrary(library);
        manager->cleanUnusedSQLStores();
        EXPECT_EQ(filesInFolder(), before);
        EXPECT_EQ(fingerprint(store), storeBytes) << "the complete store is untouched";
    }
}

// Kill points: the first row, the middle of the first save, the first row of
// the final save and its last.
TEST_F(RedRockReaderTest, AReadKilledWhileSavingLeavesAFileTheCatalogueDeletes)
{
    checkReadsKilledWhileSaving(
        richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3")), [](const std::vector<int>& insertsPerSave) {
            int total = 0;
            for (const int count : insertsPerSave)
                total += count;
            const int finalSave = insertsPerSave.back();
            return std::vector<std::pair<int, bool>>{
                {1, false}, {insertsPerSave.front() / 2 + 1, false}, {total - finalSave + 1, true}, {total, true}};
        });
}

// A library of a few batches, whose later batch saves hand their rows over
// to be written after the save returned: killed before the first row of the
// second save and in its middle, as those rows are written. (In the forked
// reader the pool has no workers, so the reader writes them itself when it
// next needs the store.)
TEST_F(RedRockReaderTest, AReadKilledWhileAWorkerWritesABatchLeavesAFileTheCatalogueDeletes)
{
    fixtures::LargeLibrarySize size;
    size.photos = 350;
    size.events = 7;
    size.albums = 10;
    size.keywords = 20;
    size.namedFaces = 5;
    checkReadsKilledWhileSaving(fixtures::largeIPhoto9Library(size), [](const std::vector<int>& insertsPerSave) {
        EXPECT_GE(insertsPerSave.size(), 4u) << "batches of 100 photos, the events and the final save";
        if (insertsPerSave.size() < 4)
            return std::vector<std::pair<int, bool>>{};
        const int secondStart = insertsPerSave[0] + 1;
        return std::vector<std::pair<int, bool>>{{secondStart, false}, {secondStart + insertsPerSave[1] / 2, false}};
    });
}

// Damage from the shared mutator: every read ends in success or an error,
// never a crash or a caught exception, within the bounds of one input, and
// never changes the library; a successful read keeps the photos and events
// whose tables the mutation did not touch.
TEST_F(RedRockReaderTest, FuzzedDatabasesEndInSuccessOrAnError)
{
    const LibraryDescription description = richLibrary(LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
    const BuiltLibrary built = buildLibrary(description);
    const QString relativeDatabase = version9DatabasePath(description, Database::Library);
    const Result whole = read(built, [](VLRedRockLoadOperation& reader) { reader.setLoadImageAdjustments(true); });
    ASSERT_FALSE(whole.error) << whole.error;
    const auto keysOf = [](const auto& map) {
        std::vector<std::int64_t> keys;
        for (const auto& [key, value] : map)
            keys.push_back(key);
        return keys;
    };
    // First a page in the middle of each main table.
    const QStringList pageDamage{QStringLiteral("RKVersion"), QStringLiteral("RKMaster"), QStringLiteral("RKFolder"),
                                 QStringLiteral("RKAlbum"), QStringLiteral("RKKeyword")};
    const int count = fuzzInputCount(150);
    InputBudget budget;
    int failures = 0;
    for (int input = 0; input < count; ++input) {
        testsupport::TemporaryFolder folder;
        const QString copy = folder.filePath(QStringLiteral("Fuzzed.photolibrary"));
        ASSERT_TRUE(copyLibraryFolder(built.path, copy));
        LibraryMutator mutator(static_cast<std::uint64_t>(input) * 7919u + 17u);
        const QString what = input < pageDamage.size()
                                 ? mutator.damagePage(copy + u'/' + relativeDatabase, pageDamage.at(input))
                                 : mutator.mutateLibrary(copy);
        SCOPED_TRACE(what.toStdString());
        m_log->clear();
        BuiltLibrary fuzzed;
        fuzzed.path = copy;
        budget.start();
        const Result result = read(fuzzed, [](VLRedRockLoadOperation& reader) { reader.setLoadImageAdjustments(true); });
        const QString over = budget.exceeded();
        EXPECT_TRUE(over.isEmpty()) << over.toStdString();
        EXPECT_FALSE(isCaughtException(result.error)) << result.error;
        if (result.error) {
            ++failures;
            continue;
        }
        const QString library = QStringLiteral("Library.apdb");
        // A version is a photo only with its master and its proxy state.
        if (!mutator.mayHaveTouched(library, QStringLiteral("RKVersion"))
            && !mutator.mayHaveTouched(library, QStringLiteral("RKMaster"))
            && !mutator.mayHaveTouched(QStringLiteral("ImageProxies.apdb"), QStringLiteral("RKImageProxyState"))) {
            EXPECT_EQ(keysOf(result.snapshot.photos), keysOf(whole.snapshot.photos)) << "photos lost";
        }
        if (!mutator.mayHaveTouched(library, QStringLiteral("RKFolder"))) {
            EXPECT_EQ(keysOf(result.snapshot.events), keysOf(whole.snapshot.events)) << "events lost";
        }
    }
    RecordProperty("failures", failures);
}

} // namespace
