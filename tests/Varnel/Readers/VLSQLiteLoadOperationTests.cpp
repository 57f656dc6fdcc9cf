// The iPhoto 8 reader over fixture libraries: a whole library, the score, the
// event order, the photo batch size, keyword links under restrictions, places
// and user places, image files, faces, edit data, event names and photos whose
// event row is gone.

#include "Varnel/Readers/IPhoto8ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"
#include "tests/fixtures/ExampleLibraries.h"

#include "Platform/Foundation/OvalPath.h"
#include "Platform/Foundation/SqliteDatabase.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace ip8test;
using fixtures::ImageFile;
using fixtures::Photo;
using platform::Value;

namespace {

class IPhoto8ReaderPhotosTest : public IPhoto8ReaderTest
{
};

template <class Objects>
std::set<std::int64_t> idSet(const Objects& objects)
{
    std::set<std::int64_t> ids;
    for (const auto* object : objects)
        ids.insert(object->idValue());
    return ids;
}

std::size_t countOf(const auto& objects)
{
    return objects ? objects->size() : 0;
}

// ---- a whole library

TEST_F(IPhoto8ReaderPhotosTest, TheSampleLibraryReadsWithExactCountsAndTrees)
{
    fixtures::LibraryDescription library = fixtures::sampleIPhoto8Library();
    library.places = {{.id = 5, .defaultName = 51, .type = 2, .latitude = 46, .longitude = 2,
                       .names = {{.id = 51, .string = QStringLiteral("France")}}},
                      {.id = 17, .defaultName = 171, .type = 16, .latitude = 48.85, .longitude = 2.35, .parent = 5,
                       .names = {{.id = 171, .string = QStringLiteral("Paris")}}}};
    library.userPlaces = {{.id = 3, .name = QStringLiteral("Home"), .longitude = 2.3, .latitude = 48.8, .radius = 0.5,
                           .places = {.country = 5, .city = 17}}};
    library.photos[0].places = {.country = 5, .city = 17, .namedPlace = 3};
    library.albums.push_back({.id = 200, .className = QStringLiteral("FolderAlbum"), .name = QStringLiteral("Trips"),
                              .siblingOrder = 0});
    library.albums.push_back({.id = 201, .name = QStringLiteral("Coast walk"), .siblingOrder = 0, .parent = 200,
                              .photos = {1, 2}});

    const Read read = readLibrary(library);
    ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
    VLArchive& archive = *read.archive;
    EXPECT_EQ(countOf(archive.photos()), 3u);
    EXPECT_EQ(countOf(archive.events()), 2u);
    EXPECT_EQ(countOf(archive.keywords()), 1u);
    EXPECT_EQ(countOf(archive.namedFaces()), 1u);
    const auto places = archive.places();
    EXPECT_EQ(idSet(places.value_or(std::vector<VLPlace*>{})), (std::set<std::int64_t>{5, 17, 268435459}));

    EXPECT_EQ(groupOutline(archive, 0), QStringList{"Photos"});
    EXPECT_EQ(groupOutline(archive, 1), (QStringList{"Flagged", "Last 12 Months"}));
    EXPECT_EQ(groupOutline(archive, 2), (QStringList{"Coast", "Dec 24, 2011"}));
    EXPECT_EQ(groupOutline(archive, 4), (QStringList{"Trips[Coast walk]", "Favourites", "Five stars"}));
    for (int group : {3, 5, 6, 7, 8, 9})
        EXPECT_TRUE(groupOutline(archive, group).isEmpty()) << group;

    VLPhoto* cliffs = archive.photoWithID(1);
    ASSERT_TRUE(cliffs);
    EXPECT_EQ(cliffs->name(), QStringLiteral("Cliffs"));
    EXPECT_EQ(cliffs->ratingValue(), 5);
    EXPECT_EQ(cliffs->date(), fixtures::utcDate(2011, 5, 12, 10));
    EXPECT_EQ(idSet(cliffs->keywords()), std::set<std::int64_t>{1});
    EXPECT_EQ(idSet(cliffs->places()), (std::set<std::int64_t>{5, 17, 268435459}));
    // The user place (type 45) is the most precise of the photo's places.
    EXPECT_EQ(cliffs->placeName(), QStringLiteral("Home"));
    EXPECT_EQ(cliffs->valueForKey("facesString"), Value(QStringLiteral("Ann")));
    EXPECT_EQ(cliffs->valueForKey("editListData"), Value(QByteArray("edit list")));
    EXPECT_EQ(cliffs->valueForKey("eventName"), Value(QStringLiteral("Coast")));
    EXPECT_EQ(archive.photoWithID(2)->valueForKey("flagged"), Value(true));
    EXPECT_EQ(cliffs->valueForKey("flagged"), Value(false));
    EXPECT_EQ(archive.photoWithID(3)->valueForKey("hidden"), Value(true));

    ASSERT_TRUE(archive.eventWithID(1));
    EXPECT_EQ(ip8IDs(archive.eventWithID(1)->photoIDList()), (std::vector<std::int64_t>{1, 2}));
    VLPlace* home = dynamic_cast<VLPlace*>(archive.objectWithEntityName(QStringLiteral("VLPlace"), 268435459));
    ASSERT_TRUE(home);
    ASSERT_TRUE(home->parent());
    EXPECT_EQ(home->parent()->idValue(), 17);
    EXPECT_EQ(home->parent()->parent()->idValue(), 5);
    EXPECT_TRUE(read.reader->didLoadNewData());
}

TEST_F(IPhoto8ReaderPhotosTest, TheRegistryChoosesTheReaderForAnIPhoto8Library)
{
    const fixtures::BuiltLibrary built = build(fixtures::sampleIPhoto8Library());
    const auto archive = makeArchive(makeLibrary(built.path));
    EXPECT_EQ(VLReaderRegistry::sharedRegistry().bestLoadOperationClassForArchive(archive),
              &VLSQLiteLoadOperation::staticClass());
}

// ---- score

TEST_F(IPhoto8ReaderPhotosTest, ScoreNeedsAMainDatabaseAboveOnePageAndNoNewerFaceDatabase)
{
    const struct {
        const char* why;
        std::optional<std::int64_t> mainDatabaseSize;  // none: the database as written
        bool missingMainDatabase;
        bool newerFaceDatabase;
        std::int64_t score;
    } rows[] = {
        {"a real library", std::nullopt, false, false, 8},
        {"iPhotoMain.db of 8192 bytes (a stub)", 8192, false, false, -1},
        {"iPhotoMain.db of 8193 bytes", 8193, false, false, 8},
        {"no iPhotoMain.db", std::nullopt, true, false, -1},
        {"a library upgraded to iPhoto 9 (Faces.db beside)", std::nullopt, false, true, -1},
    };
    for (const auto& row : rows) {
        fixtures::LibraryDescription library = oneEventLibrary({{.id = 1}});
        if (row.mainDatabaseSize)
            library.damage.databaseSizes = {{fixtures::Database::Main, *row.mainDatabaseSize}};
        if (row.missingMainDatabase)
            library.damage.missingDatabases = {fixtures::Database::Main};
        const fixtures::BuiltLibrary built = build(library);
        const auto vlLibrary = makeLibrary(built.path);
        if (row.newerFaceDatabase) {
            const QString faces = vlLibrary->currentIPhoto9FacesDatabasePath();
            QDir().mkpath(QFileInfo(faces).path());
            testsupport::writeFile(faces, QByteArray("faces"));
        }
        EXPECT_EQ(VLSQLiteLoadOperation::scoreForLoadingArchive(makeArchive(vlLibrary)), row.score) << row.why;
    }
}

// ---- opening: event order and batch size

TEST_F(IPhoto8ReaderPhotosTest, EventSortHonorRollsChoosesTheEventOrder)
{
    using Keys = std::vector<std::pair<QString, bool>>;
    const Keys byOrderThenName{{"displayOrder", true}, {"displayName", true}};
    const struct {
        std::optional<int> honorRolls;  // none: SqGlobals without a row
        Keys keys;
    } rows[] = {
        {0, byOrderThenName},
        {1, {{"date", true}}},
        {2, {{"date", true}}},
        {3, {{"displayName", true}}},
        {4, byOrderThenName},
        {5, {{"date", false}}},
        {6, {{"displayName", false}}},
        {7, byOrderThenName},
        {std::nullopt, {}},
    };
    for (const auto& row : rows) {
        fixtures::LibraryDescription library = oneEventLibrary({{.id = 1}});
        library.iPhoto8.eventSortHonorRolls = row.honorRolls;
        const Read read = readLibrary(library);
        ASSERT_FALSE(read.error);
        Keys keys;
        for (const platform::SortDescriptor& descriptor : read.reader->eventSortDescriptors()) {
            keys.emplace_back(descriptor.key(), descriptor.ascending());
            EXPECT_EQ(descriptor.selector(), QStringLiteral("varnStandardCompare:"));
        }
        EXPECT_EQ(keys, row.keys) << (row.honorRolls ? *row.honorRolls : -1);
    }
}

TEST_F(IPhoto8ReaderPhotosTest, AMissingSqGlobalsTableLeavesTheOrderAndTheReadGoesOn)
{
    const fixtures::BuiltLibrary built = build(oneEventLibrary({{.id = 1}}));
    executeSql(built.filePath("iPhotoMain.db"), QStringLiteral("DROP TABLE SqGlobals"));
    const Read read = readFolder(built.path);
    EXPECT_FALSE(read.error);
    EXPECT_TRUE(read.reader->eventSortDescriptors().empty());
    EXPECT_TRUE(read.archive->photoWithID(1));
}

TEST_F(IPhoto8ReaderPhotosTest, TheBatchSizeIsATwentiethOfThePhotosAndNeverBelow1000)
{
    const struct {
        const char* why;
        int photoRows;  // rows of SqPhotoInfo; -1: the table is gone
        std::uint64_t batchSize;
    } rows[] = {
        {"19,999 photos", 19999, 1000},
        {"40,000 photos", 40000, 2000},
        {"a failing count keeps the value", -1, 777},
    };
    for (const auto& row : rows) {
        const fixtures::BuiltLibrary built = build(oneEventLibrary({{.id = 1}}));
        const QString main = built.filePath("iPhotoMain.db");
        if (row.photoRows < 0) {
            executeSql(main, QStringLiteral("DROP TABLE SqPhotoInfo"));
        } else {
            executeSql(main, QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 2 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
                                         "INSERT INTO SqPhotoInfo (primaryKey, event) SELECT k, 1 FROM n")
                              .arg(row.photoRows));
        }
        const auto archive = makeArchive(makeLibrary(built.path));
        auto reader = std::make_shared<VLSQLiteLoadOperation>();
        reader->setArchive(archive);
        reader->setPhotoFlushBatchSize(777);
        EXPECT_FALSE(reader->archiveWillLoad()) << row.why;
        EXPECT_EQ(reader->photoFlushBatchSize(), row.batchSize) << row.why;
        reader->closeDatabases();
    }
}

// ---- keywords

TEST_F(IPhoto8ReaderPhotosTest, KeywordLinksUseAnInListOnlyForUpTo1000RestrictedPhotos)
{
    fixtures::LibraryDescription library = oneEventLibrary({{.id = 1, .keywords = {1, 2}}, {.id = 2, .keywords = {2}}});
    library.keywords = {{.id = 1, .title = QStringLiteral("Sea")}, {.id = 2, .title = QStringLiteral("Sun")}};
    for (const std::int64_t restricted : {1000, 1001}) {
        m_log->clear();
        const Read read = readLibrary(library, [&](VLSQLiteLoadOperation& reader) {
            VLObjectIDSet ids;
            for (std::int64_t id = 1; id <= restricted; ++id)
                ids.insert(id == 2 ? 5000 : id);  // photo 2 is left out
            reader.setObjectIDsToLoad(ids, QStringLiteral("VLPhoto"));
        });
        ASSERT_FALSE(read.error);
        EXPECT_EQ(logLines(QStringLiteral("FROM KeywordsPhotosJoin WHERE sqPhotoInfo IN (")).size(),
                  restricted <= 1000 ? 1 : 0)
            << restricted;
        ASSERT_TRUE(read.archive->photoWithID(1));
        EXPECT_EQ(idSet(read.archive->photoWithID(1)->keywords()), (std::set<std::int64_t>{1, 2})) << restricted;
        EXPECT_FALSE(read.archive->photoWithID(2)) << restricted;
    }
}

// ---- places and user places

TEST_F(IPhoto8ReaderPhotosTest, UserPlacesTakeTheirIdParentAndBoundaryFromTheirRow)
{
    fixtures::LibraryDescription library = oneEventLibrary({{.id = 1}});
    library.places = {{.id = 12, .defaultName = 1, .type = 16, .names = {{.id = 1, .string = QStringLiteral("Lyon")}}},
                      {.id = 4, .defaultName = 2, .type = 2, .names = {{.id = 2, .string = QStringLiteral("France")}}}};
    library.userPlaces = {
        {.id = 3, .name = QStringLiteral("Garden"), .longitude = 4.8, .latitude = 45.75, .radius = 0,
         .places = {.country = 4, .city = 12}},
        {.id = 7, .name = QStringLiteral("Nowhere"), .longitude = -20, .latitude = 10, .radius = 2.5},
        {.id = 8, .name = QStringLiteral("Corner"), .longitude = 4.8, .latitude = 45.75, .radius = 1,
         .places = {.country = 4, .aoi = 12}},
    };
    const Read read = readLibrary(library);
    ASSERT_FALSE(read.error);
    const auto place = [&](std::int64_t id) {
        return dynamic_cast<VLPlace*>(read.archive->objectWithEntityName(QStringLiteral("VLPlace"), id));
    };

    VLPlace* garden = place(268435459);
    ASSERT_TRUE(garden);
    ASSERT_TRUE(garden->parent());
    EXPECT_EQ(garden->parent()->idValue(), 12);
    EXPECT_EQ(garden->valueForKey("userDefined"), Value(true));
    EXPECT_EQ(garden->typeValue(), 45);
    ASSERT_TRUE(garden->defaultName());
    EXPECT_EQ(garden->defaultName()->string(), QStringLiteral("Garden"));
    EXPECT_EQ(garden->defaultName()->language(), QStringLiteral("en"));
    EXPECT_EQ(garden->placeNames().size(), 1u);
    EXPECT_EQ(garden->adjustedIDValue(), 3);
    // Radius 0: an empty oval at the centre.
    platform::ErrorPtr error;
    const auto oval = platform::OvalPath::fromBoundaryData(garden->valueForKey("boundaryData").toData(), &error);
    ASSERT_TRUE(oval) << (error ? error->localizedDescription().toStdString() : std::string());
    EXPECT_TRUE(oval->isEmpty());
    EXPECT_FLOAT_EQ(static_cast<float>(oval->x()), 4.8f);
    EXPECT_FLOAT_EQ(static_cast<float>(oval->y()), 45.75f);

    VLPlace* nowhere = place(268435463);
    ASSERT_TRUE(nowhere);
    EXPECT_FALSE(nowhere->parent());
    // The boundary takes a twenty-fifth of the radius, the bounds all of it.
    const auto circle = platform::OvalPath::fromBoundaryData(nowhere->valueForKey("boundaryData").toData(), &error);
    ASSERT_TRUE(circle);
    EXPECT_FLOAT_EQ(static_cast<float>(circle->width()), 0.2f);
    EXPECT_FLOAT_EQ(static_cast<float>(circle->x()), -20.1f);
    EXPECT_FLOAT_EQ(nowhere->valueForKey("maxLatitude").toDouble(), 12.5f);
    EXPECT_FLOAT_EQ(nowhere->valueForKey("minLongitude").toDouble(), -22.5f);

    // The smallest place it lies in: aoi before city.
    ASSERT_TRUE(place(268435464));
    EXPECT_EQ(place(268435464)->parent()->idValue(), 12);
}

TEST_F(IPhoto8ReaderPhotosTest, APlaceWhoseNamesLackItsDefaultNameHasNamesButNoDefault)
{
    fixtures::LibraryDescription library = oneEventLibrary({{.id = 1, .places = {.city = 9}}});
    library.places = {{.id = 9, .defaultName = 99, .type = 16,
                       .names = {{.id = 1, .string = QStringLiteral("Wien")},
                                 {.id = 2, .string = QStringLiteral("Vienna"), .language = QStringLiteral("en")}}}};
    const Read read = readLibrary(library);
    ASSERT_FALSE(read.error);
    auto* place = dynamic_cast<VLPlace*>(read.archive->objectWithEntityName(QStringLiteral("VLPlace"), 9));
    ASSERT_TRUE(place);
    EXPECT_FALSE(place->defaultName());
    EXPECT_EQ(place->placeNames().size(), 2u);
    EXPECT_TRUE(read.archive->photoWithID(1)->placeName().isNull());
}

TEST_F(IPhoto8ReaderPhotosTest, PhotosAndEventsHandOverTheirPlacesInColumnOrder)
{
    fixtures::LibraryDescription library = oneEventLibrary({{.id = 1, .places = {.country = 5, .city = 17, .namedPlace = 2}}});
    library.places = {{.id = 5, .type = 2}, {.id = 17, .type = 16}};
    library.userPlaces = {{.id = 2, .name = QStringLiteral("Flat")}};
    library.events[0].places = {.country = 5};
    const Read read = readLibrary(library);
    ASSERT_FALSE(read.error);
    // The user place (type 45) is the photo's most precise place.
    EXPECT_EQ(idSet(read.archive->photoWithID(1)->places()), (std::set<std::int64_t>{5, 17, 268435458}));
    EXPECT_EQ(read.archive->photoWithID(1)->placeName(), QStringLiteral("Flat"));
    EXPECT_EQ(idSet(read.archive->eventWithID(1)->places()), std::set<std::int64_t>{5});
}

// ---- image files

TEST_F(IPhoto8ReaderPhotosTest, ImageRowsBecomeTheFilesOfTheirPhoto)
{
    ImageFile referenced = ImageFile::original(QStringLiteral("/Volumes/Disk/Pictures/far.jpg"));
    referenced.aliasPath = QStringLiteral("Originals/2011/Trip/far.jpg");
    referenced.present = false;
    ImageFile noFormat = ImageFile::withType(6, QStringLiteral("Modified/2011/Trip/odd.jpg"));
    noFormat.format = fixtures::UnknownFormat;
    ImageFile climbing = ImageFile::original(QStringLiteral("../outside.jpg"));
    climbing.present = false;
    ImageFile climbingAlias = ImageFile::original(QStringLiteral("/Volumes/Disk/x.jpg"));
    climbingAlias.aliasPath = QStringLiteral("../../etc/x.jpg");
    climbingAlias.present = false;
    ImageFile dottedReference = ImageFile::original(QStringLiteral("/Volumes/Disk/../../etc/y.jpg"));
    dottedReference.aliasPath = QStringLiteral("Originals/y.jpg");
    dottedReference.present = false;
    fixtures::LibraryDescription library = oneEventLibrary({
        {.id = 1, .files = {ImageFile::withType(8, QStringLiteral("Originals/2011/Trip/a.jpg")),
                            ImageFile::thumbnail(QStringLiteral("Data/2011/Trip/a.jpg"))}},
        {.id = 2, .files = {ImageFile::original(QStringLiteral("Originals/2011/Trip/b.jpg")),
                            ImageFile::current(QStringLiteral("Modified/2011/Trip/b.jpg")),
                            ImageFile::withType(3, QStringLiteral("Data/2011/Trip/b.other"))}},
        {.id = 3, .files = {referenced}},
        {.id = 4, .files = {ImageFile::original(QStringLiteral("Originals/2011/Trip/d.jpg")), noFormat}},
        {.id = 5, .files = {climbing, ImageFile::thumbnail(QStringLiteral("Data/2011/Trip/e.jpg")), climbingAlias,
                            dottedReference}},
    });
    const Read read = readLibrary(library);
    ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
    const QString folder = read.libraryPath;
    const auto files = [&](std::int64_t photoID) {
        std::map<std::int32_t, VLImageFile*> byType;
        for (VLImageFile* file : read.archive->photoWithID(photoID)->imageFiles())
            byType[file->imageTypeValue()] = file;
        return byType;
    };

    // 8 is an original; without a current file the original becomes it.
    auto one = files(1);
    EXPECT_EQ(one.size(), 2u);
    ASSERT_TRUE(one.count(6));
    EXPECT_EQ(one[6]->path(), folder + "/Originals/2011/Trip/a.jpg");
    ASSERT_TRUE(one.count(5));
    EXPECT_EQ(one[5]->path(), folder + "/Data/2011/Trip/a.jpg");
    EXPECT_EQ(one[6]->imageFormatValue(), static_cast<std::int32_t>(0x4A504547));
    EXPECT_GT(one[6]->fileSizeValue(), 0);

    // Types 1 and 6 both stay; type 3 is left out.
    auto two = files(2);
    EXPECT_EQ(two.size(), 2u);
    EXPECT_TRUE(two.count(1) && two.count(6));

    // A referenced file keeps its recorded path; the alias path joins the library.
    auto three = files(3);
    ASSERT_EQ(three.size(), 1u);
    VLImageFile* far = three.begin()->second;
    EXPECT_EQ(far->path(), QStringLiteral("/Volumes/Disk/Pictures/far.jpg"));
    EXPECT_EQ(far->aliasPath(), folder + "/Originals/2011/Trip/far.jpg");
    EXPECT_EQ(far->valueForKey("isAlias"), Value(true));

    // Format '????' is not read.
    auto four = files(4);
    EXPECT_EQ(four.size(), 1u);
    EXPECT_TRUE(four.count(6)) << "the original became the current file";

    // Paths that leave the library are refused; the photo keeps its other files.
    auto five = files(5);
    ASSERT_EQ(five.size(), 1u);
    EXPECT_TRUE(five.count(5));
    EXPECT_EQ(logLines(QStringLiteral("of photo 5")).size(), 3);
}

// ---- faces

TEST_F(IPhoto8ReaderPhotosTest, FacesGiveTheNamesInRowOrderAndTheirAttributesWhenAllAreRead)
{
    fixtures::LibraryDescription library = oneEventLibrary(
        {{.id = 1, .faces = {{.faceKey = 2, .x = 0.1, .y = 0.1, .width = 0.2, .height = 0.2, .faceIndex = 0},
                             {.faceKey = 1, .x = 0.5, .y = 0.5, .width = 0.2, .height = 0.2, .faceIndex = 1},
                             {.faceKey = 77, .x = 0.3, .y = 0.3, .width = 0.1, .height = 0.1, .faceIndex = 2},
                             {.faceKey = 1, .x = 0.2, .y = 0.2, .width = 0.1, .height = 0.1, .rejected = true},
                             {.faceKey = 1, .x = 0.9, .y = 0.9, .width = 0.5, .height = 0.5}}}});
    library.namedFaces = {{.faceKey = 1, .name = QStringLiteral("Zoe")},
                          {.faceKey = 2, .name = QStringLiteral("Adam")},
                          {.faceKey = 3, .name = std::nullopt}};

    for (const bool allAttributes : {true, false}) {
        const Read read = readLibrary(library, [&](VLSQLiteLoadOperation& reader) {
            reader.setLoadAllDetectedFaceAttributes(allAttributes);
        });
        ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
        VLPhoto* photo = read.archive->photoWithID(1);
        // Row order, not name order; the face of key 77 names no one; the
        // rejected face and the one beyond the image are not read.
        EXPECT_EQ(photo->valueForKey("facesString"), Value(QStringLiteral("Adam, Zoe"))) << allAttributes;
        // A face_name row without a name is no person.
        EXPECT_EQ(countOf(read.archive->namedFaces()), 2u);
        const auto faces = photo->faces().toVector();
        if (!allAttributes) {
            EXPECT_TRUE(faces.empty());
            continue;
        }
        ASSERT_EQ(faces.size(), 3u);
        std::map<std::int32_t, VLDetectedFace*> byIndex;
        for (VLDetectedFace* face : faces)
            byIndex[face->faceIndexValue()] = face;
        ASSERT_EQ(byIndex.size(), 3u);
        ASSERT_TRUE(byIndex[0]->namedFace());
        EXPECT_EQ(byIndex[0]->namedFace()->name(), QStringLiteral("Adam"));
        EXPECT_EQ(byIndex[0]->faceKeyValue(), 2);
        EXPECT_EQ(byIndex[0]->imageKeyValue(), 1);
        EXPECT_FLOAT_EQ(byIndex[0]->topLeftXValue(), 0.1f);
        EXPECT_FALSE(byIndex[2]->namedFace()) << "a face_key that names no one";
        EXPECT_EQ(byIndex[2]->faceKeyValue(), 77);
    }
}

// ---- edit data

TEST_F(IPhoto8ReaderPhotosTest, EditDataReachesThePhotosReadAndNoOther)
{
    fixtures::LibraryDescription library = oneEventLibrary(
        {{.id = 1, .editState = 1, .editListDictionary = QByteArray("crop"), .rawMethodVersion = 3},
         {.id = 2, .editListDictionary = QByteArray("straighten")}});
    const Read read = readLibrary(library, [](VLSQLiteLoadOperation& reader) {
        reader.setObjectIDsToLoad({1}, QStringLiteral("VLPhoto"));
    });
    ASSERT_FALSE(read.error);
    VLPhoto* photo = read.archive->photoWithID(1);
    EXPECT_EQ(photo->valueForKey("editListData"), Value(QByteArray("crop")));
    EXPECT_EQ(photo->valueForKey("rawMethodVersion"), Value(QStringLiteral("3")));
    EXPECT_EQ(photo->valueForKey("isEdited"), Value(true));
    EXPECT_FALSE(read.archive->photoWithID(2));
    EXPECT_EQ(countOf(read.archive->photos()), 1u);
}

TEST_F(IPhoto8ReaderPhotosTest, EditDataReachesPhotosOfBatchesAlreadyFlushed)
{
    std::vector<Photo> photos;
    for (int id = 1; id <= 1003; ++id)
        photos.push_back({.id = id});
    photos.front().editListDictionary = QByteArray("first");
    photos.back().editListDictionary = QByteArray("last");
    const Read read = readLibrary(oneEventLibrary(std::move(photos)));
    ASSERT_FALSE(read.error);
    EXPECT_EQ(read.archive->photoWithID(1)->valueForKey("editListData"), Value(QByteArray("first")));
    EXPECT_EQ(read.archive->photoWithID(1003)->valueForKey("editListData"), Value(QByteArray("last")));
    EXPECT_EQ(logLines(QStringLiteral("Loaded 1000 photos")).size(), 1);
}

// ---- events

TEST_F(IPhoto8ReaderPhotosTest, AnEventWithoutANameIsShownByItsDate)
{
    fixtures::LibraryDescription library = oneEventLibrary({{.id = 1}});
    library.events[0].name = std::nullopt;
    library.events[0].date = fixtures::utcDate(2011, 12, 24, 12);
    const Read read = readLibrary(library);
    ASSERT_FALSE(read.error);
    EXPECT_EQ(read.archive->photoWithID(1)->valueForKey("eventName"), Value(QStringLiteral("Dec 24, 2011")));
    EXPECT_EQ(read.archive->eventWithID(1)->valueForKey("displayName"), Value(QStringLiteral("Dec 24, 2011")));
}

TEST_F(IPhoto8ReaderPhotosTest, APhotoWhoseEventRowIsGoneIsStillReadWithoutAnEvent)
{
    fixtures::LibraryDescription library = oneEventLibrary({{.id = 1}, {.id = 2, .event = 2}, {.id = 3, .event = 2}});
    library.events.push_back({.id = 2, .name = QStringLiteral("Lost"), .date = fixtures::utcDate(2011, 6, 1)});
    library.damage.eventsWithoutRow = {2};
    const Read read = readLibrary(library);
    ASSERT_FALSE(read.error);
    EXPECT_EQ(countOf(read.archive->photos()), 3u);
    VLPhoto* orphan = read.archive->photoWithID(2);
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->eventIDValue(), 2);
    EXPECT_TRUE(orphan->valueForKey("eventName").isNone());
    EXPECT_FALSE(read.archive->eventWithID(2));
    EXPECT_EQ(ip8ObjectIDs(read.archive->events().value_or(std::vector<VLEvent*>{})), std::vector<std::int64_t>{1});
    EXPECT_EQ(logLines(QStringLiteral("2 photos belong to an event that the library has no row for")).size(), 1);
    EXPECT_EQ(read.reader->photosWithoutEventRowCount(), 2u);
}

TEST_F(IPhoto8ReaderPhotosTest, EventsListTheirPhotosWithTheVisibleOnesApart)
{
    fixtures::LibraryDescription library =
        oneEventLibrary({{.id = 3}, {.id = 1, .visible = false}, {.id = 2}, {.id = 4, .visible = false, .event = 2}});
    library.events.push_back({.id = 2, .name = QStringLiteral("Hidden"), .date = fixtures::utcDate(2011, 6, 1),
                              .displayOrder = 2, .latitude = 1.5, .longitude = 2.5, .radius = 3});
    const Read read = readLibrary(library);
    ASSERT_FALSE(read.error);
    VLEvent* trip = read.archive->eventWithID(1);
    ASSERT_TRUE(trip);
    EXPECT_EQ(ip8IDs(trip->photoIDList()), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(ip8IDs(trip->visiblePhotoIDList()), (std::vector<std::int64_t>{2, 3}));
    VLEvent* hidden = read.archive->eventWithID(2);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->valueForKey("radius"), Value(3.0f));
    EXPECT_EQ(hidden->displayOrderValue(), 2);
    // Without a visible photo the event is not shown among the events.
    EXPECT_EQ(groupOutline(*read.archive, 2), QStringList{"Trip"});
}

} // namespace
