// The reader toolkit driven by a fake reader whose stages feed it from
// tables: album groups, load modes, places, photos, events and albums.

#include "Varnel/Readers/VLReaderToolkitTestSupport.h"

#include "tests/fixtures/AlbumDataWriter.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/IPhoto8Writer.h"

#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLReaderToolkit.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPhotoAttributeFilter.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::Date;
using platform::Value;
using namespace toolkittest;

namespace vlreadertoolkittests {

std::vector<std::int64_t> sortedIDs(std::vector<std::int64_t> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<std::int64_t> listIDs(const std::shared_ptr<VLIDList>& list)
{
    return list ? list->ids() : std::vector<std::int64_t>{};
}

template <class Objects>
std::vector<std::int64_t> sortedIDsOf(const Objects& objects)
{
    std::vector<std::int64_t> ids;
    for (const auto* object : objects)
        ids.push_back(object->idValue());
    return sortedIDs(ids);
}

VLAlbumGroup* groupWithID(VLArchive& archive, std::int64_t groupID)
{
    for (VLAlbumGroup* group : archive.albumGroups().value_or(std::vector<VLAlbumGroup*>{})) {
        if (group->idValue() == groupID)
            return group;
    }
    return nullptr;
}

std::vector<std::int64_t> groupMemberIDs(VLArchive& archive, std::int64_t groupID)
{
    VLAlbumGroup* group = groupWithID(archive, groupID);
    return group ? idsOf(group->orderedAlbums()) : std::vector<std::int64_t>{};
}

// A small library with something of every kind.
ToolkitLibrary smallLibrary()
{
    ToolkitLibrary library;
    library.keywords = {{1, QStringLiteral("travel"), QStringLiteral("t")}, {2, QStringLiteral("family"), QString()}};
    library.faces = {{10, QStringLiteral("Ada")}};
    library.places = {{20, 0, 1, QStringLiteral("Italy")}, {21, 20, 4, QStringLiteral("Rome")}};
    library.photos = {
        {.id = 100, .imageFiles = {{QStringLiteral("/lib/Masters/a.jpg"), 1}}, .metaModDate = Date(10),
         .modDate = Date(10), .attributes = {{QStringLiteral("name"), Value(QStringLiteral("A"))}},
         .keywordIDs = {1, 2}, .placeIDs = {21}},
        {.id = 101, .imageFiles = {{QStringLiteral("/lib/Masters/b.jpg"), 1}}, .metaModDate = Date(10),
         .modDate = Date(10), .keywordIDs = {2}},
    };
    library.events = {{.id = 300, .photoIDs = {100, 101}, .siblingIndex = 1,
                       .attributes = {{QStringLiteral("name"), Value(QStringLiteral("Trip"))}}}};
    library.albums = {{.id = 400, .type = "fldr", .name = QStringLiteral("Folder")},
                      {.id = 401, .name = QStringLiteral("Inside"), .parentID = 400, .photoIDs = {100}}};
    return library;
}

} // namespace vlreadertoolkittests

using namespace vlreadertoolkittests;

class VLReaderToolkitRead : public ToolkitTest
{
};

// ---- album groups and load modes

TEST_F(VLReaderToolkitRead, everySnapshotHasTheTenAlbumGroupsOnce)
{
    read({});
    EXPECT_EQ(sortedIDsOf(*archive()->albumGroups()), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // A second read into the same store adds none.
    read({}, 2);
    EXPECT_EQ(archive()->albumGroups()->size(), 10u);

    // A store that lacks only group 7 gets only group 7.
    const auto context = archive()->managedObjectContext();
    VLAlbumGroup* seven = groupWithID(*archive(), 7);
    ASSERT_TRUE(seven);
    context->deleteObject(seven);
    ASSERT_TRUE(context->save());
    read({}, 2);
    EXPECT_EQ(sortedIDsOf(*archive()->albumGroups()), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(VLReaderToolkitRead, updatingInPlaceWithTheStoredValuesChangesNothing)
{
    const ToolkitLibrary library = smallLibrary();
    read(library);
    // Keywords handed in in another order are the same set.
    ToolkitLibrary again = library;
    std::reverse(again.photos[0].keywordIDs.begin(), again.photos[0].keywordIDs.end());
    auto reader = read(again, 1);
    for (const char* entity : {"VLKeyword", "VLNamedFace", "VLPlace", "VLPhoto", "VLImageFile", "VLEvent"})
        EXPECT_FALSE(reader->record.updatedEntities.contains(QLatin1String(entity))) << entity;
    EXPECT_TRUE(reader->record.imageLoaderCalls.isEmpty());

    // Newer metadata with the same keywords: only what differs is written.
    again.photos[0].metaModDate = Date(20);
    again.photos[0].attributes[QStringLiteral("name")] = Value(QStringLiteral("A2"));
    reader = read(again, 1);
    EXPECT_EQ(reader->record.changedPhotoKeys.value(100), (QStringList{"metaModDate", "name"}));
    EXPECT_EQ(archive()->photoWithID(100)->name(), QStringLiteral("A2"));
}

TEST_F(VLReaderToolkitRead, addingToAChainsStoreReusesAllButFacesAndPlaces)
{
    const ToolkitLibrary library = smallLibrary();
    read(library);
    auto reader = read(library, 2);
    EXPECT_EQ(archive()->keywords()->size(), 2u);
    EXPECT_EQ(archive()->photos()->size(), 2u);
    EXPECT_EQ(archive()->events()->size(), 1u);
    EXPECT_EQ(archive()->albums()->size(), 2u);
    EXPECT_EQ(archive()->namedFaces()->size(), 2u);
    EXPECT_EQ(archive()->places()->size(), 4u);
    // Reused photos with the same dates are not read again; faces still are.
    EXPECT_TRUE(reader->record.imageLoaderCalls.isEmpty());
    EXPECT_EQ(reader->record.faceLoaderCalls.value(100), 1);
    // Reused albums keep their photos; the tree is rebuilt from this read.
    VLAlbum* inside = archive()->albumWithID(401);
    ASSERT_TRUE(inside && inside->parentAlbum());
    EXPECT_EQ(inside->parentAlbum()->idValue(), 400);
    EXPECT_TRUE(reader->record.albumLoaderCalls.isEmpty());
}

// ---- places

TEST_F(VLReaderToolkitRead, placesAreLinkedOnceAllAreRead)
{
    ToolkitLibrary library;
    library.places = {
        {1, 3, 2, QStringLiteral("child read before its parent")},
        {2, 0, 1, QStringLiteral("top")},
        {3, 0, 1, QStringLiteral("parent")},
        {4, 99, 5, QStringLiteral("unknown parent")},
        {5, 6, 3, QStringLiteral("loop five")},
        {6, 5, 3, QStringLiteral("loop six")},
        {7, 7, 3, QStringLiteral("own parent")},
        {8, 2, 5, QStringLiteral("another of type 5")},
    };
    struct PhotoCase {
        std::int64_t photoID;
        std::vector<std::int64_t> placeIDs;
        QString placeName;  // of the chosen place
        std::vector<std::int64_t> places;
    };
    const PhotoCase cases[] = {
        {50, {0, 99}, QString(), {}},
        {51, {1, 4, 8, 2}, QStringLiteral("unknown parent"), {1, 2, 4, 8}},  // type 5 twice: the first
        {52, {8, 4}, QStringLiteral("another of type 5"), {4, 8}},
        {53, {}, QString(), {}},
    };
    for (const PhotoCase& photoCase : cases)
        library.photos.push_back({.id = photoCase.photoID, .placeIDs = photoCase.placeIDs});
    auto reader = read(library);

    std::map<std::int64_t, VLPlace*> places;
    const std::vector<VLPlace*> allPlaces = archive()->places().value_or(std::vector<VLPlace*>{});
    for (VLPlace* place : allPlaces)
        places[place->idValue()] = place;
    const auto parentID = [&](std::int64_t id) -> std::int64_t {
        return places.at(id)->parent() ? places.at(id)->parent()->idValue() : 0;
    };
    EXPECT_EQ(parentID(1), 3) << "a parent read after its child";
    EXPECT_EQ(parentID(2), 0) << "parent 0";
    EXPECT_EQ(parentID(4), 0) << "a parent that was not read";
    EXPECT_EQ(parentID(5), 0) << "a loop is broken at its lowest id";
    EXPECT_EQ(parentID(6), 5);
    EXPECT_EQ(parentID(7), 0) << "its own parent";
    EXPECT_EQ(m_log.linesContaining(QStringLiteral("inside its own parents")).size(), 2);

    for (const PhotoCase& photoCase : cases) {
        VLPhoto* photo = archive()->photoWithID(photoCase.photoID);
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->placeName(), photoCase.placeName) << photoCase.photoID;
        EXPECT_EQ(sortedIDsOf(photo->places().toVector()), photoCase.places) << photoCase.photoID;
    }
    EXPECT_EQ(places.at(2)->latitudeValue(), 1.5f);
}

TEST_F(VLReaderToolkitRead, withoutAllPlaceAttributesOnlyTypeAndUserDefinedAreRead)
{
    ToolkitLibrary library;
    library.places = {{1, 0, 6, QStringLiteral("Here")}};
    read(library, 0, [](ToolkitFakeReader& reader) { reader.setLoadAllPlaceAttributes(false); });
    VLPlace* place = archive()->places()->front();
    EXPECT_EQ(place->typeValue(), 6);
    EXPECT_FALSE(place->latitude().has_value());
    EXPECT_EQ(place->defaultName()->string(), QStringLiteral("Here"));
}

// ---- photos

TEST_F(VLReaderToolkitRead, theModificationDatesDecideWhatIsReadAgain)
{
    struct Row {
        const char* why;
        std::optional<Date> storedMeta, newMeta, storedMod, newMod;
        bool metadataRead, imagesRead;
    };
    const Row rows[] = {
        {"both newer", Date(10), Date(20), Date(10), Date(20), true, true},
        {"both equal", Date(10), Date(10), Date(10), Date(10), false, false},
        {"both older", Date(10), Date(5), Date(10), Date(5), false, false},
        {"only the images newer", Date(10), Date(10), Date(10), Date(20), false, true},
        {"only the metadata newer", Date(10), Date(20), Date(10), Date(10), true, false},
        {"no new dates", Date(10), std::nullopt, Date(10), std::nullopt, false, false},
        {"no stored dates", std::nullopt, Date(20), std::nullopt, Date(20), false, false},
    };
    ToolkitLibrary first;
    first.keywords = {{1, QStringLiteral("old"), {}}, {2, QStringLiteral("new"), {}}};
    first.places = {{1, 0, 1, QStringLiteral("Old place")}, {2, 0, 1, QStringLiteral("New place")}};
    ToolkitLibrary second = first;
    std::int64_t id = 1;
    for (const Row& row : rows) {
        const QString path = QStringLiteral("/lib/%1.jpg").arg(id);
        first.photos.push_back({.id = id, .imageFiles = {{path, 1}}, .metaModDate = row.storedMeta,
                                .modDate = row.storedMod,
                                .attributes = {{QStringLiteral("name"), Value(QStringLiteral("old"))}},
                                .keywordIDs = {1}, .placeIDs = {1}});
        second.photos.push_back({.id = id, .imageFiles = {{path + QStringLiteral("2"), 6}}, .metaModDate = row.newMeta,
                                 .modDate = row.newMod,
                                 .attributes = {{QStringLiteral("name"), Value(QStringLiteral("new"))}},
                                 .keywordIDs = {2}, .placeIDs = {2}});
        ++id;
    }
    read(first);
    auto reader = read(second, 2);
    id = 1;
    for (const Row& row : rows) {
        VLPhoto* photo = archive()->photoWithID(id);
        ASSERT_TRUE(photo) << row.why;
        EXPECT_EQ(photo->name(), row.metadataRead ? QStringLiteral("new") : QStringLiteral("old")) << row.why;
        ASSERT_EQ(photo->keywords().size(), 1u) << row.why;
        EXPECT_EQ((*photo->keywords().begin())->name(), row.metadataRead ? QStringLiteral("new") : QStringLiteral("old"))
            << row.why;
        EXPECT_EQ(photo->placeName(), row.metadataRead ? QStringLiteral("New place") : QStringLiteral("Old place"))
            << row.why;
        EXPECT_EQ(reader->record.imageLoaderCalls.value(id), row.imagesRead ? 1 : 0) << row.why;
        EXPECT_EQ(photo->imageFiles().size(), row.imagesRead ? 2u : 1u) << row.why;
        EXPECT_EQ(reader->record.faceLoaderCalls.value(id), 1) << row.why << ": faces always";
        ++id;
    }
    EXPECT_EQ(archive()->photos()->size(), std::size(rows));
}

TEST_F(VLReaderToolkitRead, photosAreFoundByTheirFullSizeImagePaths)
{
    // One read adding to a chain's store: photo 1's files enter the path
    // index as they are made, the thumbnail excepted.
    ToolkitLibrary library;
    library.photos = {
        {.id = 1, .imageFiles = {{QStringLiteral("/o.jpg"), 1}, {QStringLiteral("/c.jpg"), 6},
                                 {QStringLiteral("/e.jpg"), 8}, {QStringLiteral("/t.jpg"), 5}}},
        {.id = 11, .lookupPaths = QStringList{QStringLiteral("/nowhere.jpg"), QStringLiteral("/o.jpg")}},
        {.id = 12, .lookupPaths = QStringList{QStringLiteral("/c.jpg")}},
        {.id = 13, .lookupPaths = QStringList{QStringLiteral("/e.jpg")}},
        {.id = 14, .lookupPaths = QStringList{QStringLiteral("/t.jpg")}},
    };
    read(library, 2);
    EXPECT_EQ(sortedIDsOf(*archive()->photos()), (std::vector<std::int64_t>{1, 14}));

    // A later reader of the chain finds photo 1 by its original's path under another id.
    ToolkitLibrary later;
    later.photos = {{.id = 900, .imageFiles = {{QStringLiteral("/o.jpg"), 1}}}};
    later.events = {{.id = 7, .photoIDs = {1}}};
    read(later, 2);
    EXPECT_EQ(sortedIDsOf(*archive()->photos()), (std::vector<std::int64_t>{1, 14}));
}

TEST_F(VLReaderToolkitRead, aRestrictedPhotoIsNeitherMadeNorCounted)
{
    ToolkitLibrary library;
    library.photos = {{.id = 1}, {.id = 2}, {.id = 3}};
    auto reader = read(library, 0, [](ToolkitFakeReader& reader) {
        reader.setObjectIDsToLoad(VLObjectIDSet{1, 3}, QStringLiteral("VLPhoto"));
    });
    EXPECT_EQ(reader->record.skippedPhotos, (std::vector<std::int64_t>{2}));
    EXPECT_TRUE(reader->record.photoErrors.empty());
    EXPECT_EQ(reader->record.loadedPhotoCount, 2u);
    EXPECT_EQ(sortedIDsOf(*archive()->photos()), (std::vector<std::int64_t>{1, 3}));
}

TEST_F(VLReaderToolkitRead, photosAreReleasedInBatches)
{
    for (const std::size_t count : {std::size_t(1000), std::size_t(1001)}) {
        ToolkitLibrary library;
        for (std::size_t i = 1; i <= count; ++i)
            library.photos.push_back({.id = std::int64_t(i)});
        auto reader = read(library);
        const std::vector<bool>& mapped = reader->record.firstPhotoStillMapped;
        ASSERT_EQ(mapped.size(), count);
        EXPECT_TRUE(mapped[999]) << count << ": a full batch is flushed only before the next photo";
        if (count == 1001) {
            EXPECT_FALSE(mapped[1000]) << "the 1001st photo first saves and releases the first 1000";
        }
        EXPECT_EQ(reader->record.loadedPhotoCount, count);
        EXPECT_EQ(archive()->photos()->size(), count);
    }
}

TEST_F(VLReaderToolkitRead, trashedPhotosCanBeMadeVisible)
{
    ToolkitLibrary library;
    library.photos = {{.id = 1, .attributes = {{QStringLiteral("visible"), Value(false)}}}, {.id = 2}};
    library.events = {{.id = 5, .photoIDs = {1, 2}}};
    for (const bool makeVisible : {false, true}) {
        auto reader = read(library, 0, [&](ToolkitFakeReader& reader) { reader.setMakeTrashedPhotosVisible(makeVisible); });
        EXPECT_EQ(archive()->photoWithID(1)->visibleValue(), makeVisible);
        EXPECT_EQ(listIDs(archive()->eventWithID(5)->visiblePhotoIDList()),
                  makeVisible ? (std::vector<std::int64_t>{1, 2}) : (std::vector<std::int64_t>{2}));
    }
}

TEST_F(VLReaderToolkitRead, aValueOfTheWrongKindIsNoValueAndOneDebugLine)
{
    ToolkitLibrary library;
    library.photos = {
        {.id = 1, .attributes = {{QStringLiteral("date"), Value(QStringLiteral("yesterday"))},
                                 {QStringLiteral("name"), Value(QStringLiteral("kept"))}}},
        {.id = 2, .attributes = {{QStringLiteral("date"), Value(QStringLiteral("today"))},
                                 {QStringLiteral("rating"), Value(100000)}}},
    };
    read(library);
    EXPECT_FALSE(archive()->photoWithID(1)->date().has_value());
    EXPECT_EQ(archive()->photoWithID(1)->name(), QStringLiteral("kept"));
    EXPECT_FALSE(archive()->photoWithID(2)->rating().has_value());
    EXPECT_EQ(m_log.linesContaining(QStringLiteral("wrong kind for date")).size(), 1);
    EXPECT_EQ(m_log.linesContaining(QStringLiteral("wrong kind for rating")).size(), 1);
}

TEST_F(VLReaderToolkitRead, theBarMovesWithEachPhotoWhenTheCountIsKnown)
{
    ToolkitLibrary library;
    for (std::int64_t id = 1; id <= 4; ++id)
        library.photos.push_back({.id = id});
    library.expectedPhotoCount = 4;
    auto reader = read(library, 0, [](ToolkitFakeReader& reader) { reader.waitForProgressAfterEachPhoto = true; });
    const std::vector<float>& percent = reader->record.percentAfterPhoto;
    ASSERT_EQ(percent.size(), 4u);
    for (std::size_t i = 1; i < percent.size(); ++i)
        EXPECT_GT(percent[i], percent[i - 1]) << i;
}

// ---- events

TEST_F(VLReaderToolkitRead, eventsListTheirPhotosAndShowOnlyThoseWithVisiblePhotos)
{
    ToolkitLibrary library;
    library.photos = {{.id = 1}, {.id = 2, .attributes = {{QStringLiteral("visible"), Value(false)}}}, {.id = 3}};
    library.events = {
        {.id = 10, .photoIDs = {1, 2, 9, 1}, .siblingIndex = 3},   // 9 never handled
        {.id = 11, .photoIDs = {2}, .siblingIndex = 1},            // only a hidden photo
        {.id = 12, .photoIDs = {}, .siblingIndex = 0},             // no photos: not made
        {.id = 13, .photoIDs = {3}, .siblingIndex = 1, .attributes = {{QStringLiteral("date"), Value(Date(50))}}},
        {.id = 14, .photoIDs = {3}, .siblingIndex = 1, .attributes = {{QStringLiteral("date"), Value(Date(40))}}},
        {.id = 15, .photoIDs = {1}, .siblingIndex = 2},
    };
    read(library);
    VLEvent* ten = archive()->eventWithID(10);
    ASSERT_TRUE(ten);
    EXPECT_EQ(listIDs(ten->photoIDList()), (std::vector<std::int64_t>{1, 2, 9, 1}));
    EXPECT_EQ(listIDs(ten->visiblePhotoIDList()), (std::vector<std::int64_t>{1, 1}));
    VLEvent* eleven = archive()->eventWithID(11);
    ASSERT_TRUE(eleven);
    EXPECT_EQ(listIDs(eleven->visiblePhotoIDList()), std::vector<std::int64_t>{});
    EXPECT_EQ(archive()->eventWithID(12), nullptr);
    // Display orders 3, 1, 2 give 1, 2, 3; equal orders go by date.
    EXPECT_EQ(groupMemberIDs(*archive(), 2), (std::vector<std::int64_t>{14, 13, 15, 10}));
}

TEST_F(VLReaderToolkitRead, aRestrictedReadKeepsOnlyTheChosenPhotosInEvents)
{
    ToolkitLibrary library;
    library.photos = {{.id = 1}, {.id = 2}, {.id = 3}};
    library.events = {{.id = 10, .photoIDs = {1, 2, 3}}, {.id = 11, .photoIDs = {2}}};
    read(library, 0, [](ToolkitFakeReader& reader) {
        reader.setObjectIDsToLoad(VLObjectIDSet{1, 3}, QStringLiteral("VLPhoto"));
    });
    EXPECT_EQ(listIDs(archive()->eventWithID(10)->photoIDList()), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(archive()->eventWithID(11), nullptr);
}

TEST_F(VLReaderToolkitRead, aReadersOwnEventOrderAppliesToItsNewEventsAfterTheEarlierOnes)
{
    ToolkitLibrary first;
    first.photos = {{.id = 1}};
    first.events = {{.id = 10, .photoIDs = {1}, .siblingIndex = 2}, {.id = 11, .photoIDs = {1}, .siblingIndex = 1}};
    read(first);
    ToolkitLibrary second = first;
    second.events = {
        {.id = 20, .photoIDs = {1}, .attributes = {{QStringLiteral("date"), Value(Date(100))}}},
        {.id = 21, .photoIDs = {1}, .attributes = {{QStringLiteral("date"), Value(Date(300))}}},
        {.id = 22, .photoIDs = {1}, .attributes = {{QStringLiteral("date"), Value(Date(200))}}},
        {.id = 10, .photoIDs = {1}},  // already there: kept as it is
    };
    read(second, 2, [](ToolkitFakeReader& reader) {
        reader.setEventSortDescriptors({platform::SortDescriptor(QStringLiteral("date"), false)});
    });
    EXPECT_EQ(groupMemberIDs(*archive(), 2), (std::vector<std::int64_t>{11, 10, 21, 22, 20}));
    EXPECT_EQ(archive()->eventWithID(10)->displayOrderValue(), 2);
}

// ---- albums

TEST_F(VLReaderToolkitRead, theAlbumTreeFollowsParentsAndSiblingIndexes)
{
    ToolkitLibrary library;
    library.photos = {{.id = 1}, {.id = 2}};
    library.albums = {
        // Sibling order in group 4 whatever the call order; equal indexes keep theirs.
        {.id = 3, .name = QStringLiteral("third"), .siblingIndex = 2},
        {.id = 1, .name = QStringLiteral("first"), .siblingIndex = 0},
        {.id = 2, .name = QStringLiteral("second"), .siblingIndex = 1},
        // A folder read after its children.
        {.id = 11, .name = QStringLiteral("b"), .parentID = 10, .siblingIndex = 1, .photoIDs = {1}},
        {.id = 12, .name = QStringLiteral("a"), .parentID = 10, .siblingIndex = 0, .photoIDs = {2}},
        {.id = 10, .type = "fldr", .name = QStringLiteral("folder"), .siblingIndex = 3},
        // Its parent was never read: left out, with a line.
        {.id = 20, .name = QStringLiteral("Lost"), .parentID = 999, .siblingIndex = 0},
        {.id = 21, .name = QStringLiteral("Inside lost"), .parentID = 20},
        // A type without a group.
        {.id = 30, .type = "zzzz", .name = QStringLiteral("nowhere")},
        // The same id twice, one entity: one album, the second call wins.
        {.id = 40, .name = QStringLiteral("once"), .siblingIndex = 9},
        {.id = 40, .name = QStringLiteral("twice"), .parentID = 10, .siblingIndex = 5},
        // The same id, two entities: only the smart album is placed.
        {.id = 41, .name = QStringLiteral("plain"), .siblingIndex = 4},
        {.id = 41, .type = "smrt", .name = QStringLiteral("smart"), .siblingIndex = 4},
        // Its own parent; and a loop of three entered from 63.
        {.id = 50, .name = QStringLiteral("self"), .parentID = 50, .siblingIndex = 6},
        {.id = 61, .type = "fldr", .name = QStringLiteral("l61"), .parentID = 60},
        {.id = 62, .type = "fldr", .name = QStringLiteral("l62"), .parentID = 61},
        {.id = 60, .type = "fldr", .name = QStringLiteral("l60"), .parentID = 62, .siblingIndex = 7},
        {.id = 63, .name = QStringLiteral("below the loop"), .parentID = 62, .photoIDs = {2}},
        // Group 1 and group 5 get their own.
        {.id = 70, .type = "tral", .name = QStringLiteral("Trash")},
        {.id = 71, .type = "pubs", .name = QStringLiteral("Published")},
    };
    read(library);

    EXPECT_EQ(groupMemberIDs(*archive(), 4), (std::vector<std::int64_t>{1, 2, 3, 10, 41, 50, 60}));
    VLAlbum* folder = archive()->albumWithID(10);
    ASSERT_TRUE(folder);
    EXPECT_EQ(idsOf(folder->orderedChildAlbums()), (std::vector<std::int64_t>{12, 11, 40}));
    EXPECT_EQ(sortedIDs(listIDs(folder->photoIDList())), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(archive()->albumWithID(40)->name(), QStringLiteral("twice"));

    for (std::int64_t gone : {20, 21}) {
        EXPECT_EQ(archive()->albumWithID(gone), nullptr) << gone;
    }
    const QStringList orphanLines = m_log.linesContaining(QStringLiteral("(ID 999) was not read"));
    ASSERT_EQ(orphanLines.size(), 1);
    EXPECT_TRUE(orphanLines.front().contains(QStringLiteral("“Lost” (ID 20)")));
    EXPECT_EQ(m_log.linesContaining(QStringLiteral("“Inside lost” (ID 21)")).size(), 1);

    VLAlbum* nowhere = archive()->albumWithID(30);
    ASSERT_TRUE(nowhere);
    EXPECT_EQ(nowhere->albumGroup(), nullptr);
    EXPECT_EQ(nowhere->parentAlbum(), nullptr);

    // Loops become top-level at their lowest id, each with a line; every
    // walk of the tree ends.
    EXPECT_EQ(idsOf(archive()->albumWithID(60)->orderedChildAlbums()), (std::vector<std::int64_t>{61}));
    EXPECT_EQ(idsOf(archive()->albumWithID(62)->orderedChildAlbums()), (std::vector<std::int64_t>{63}));
    EXPECT_EQ(sortedIDs(listIDs(archive()->albumWithID(60)->photoIDList())), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(m_log.linesContaining(QStringLiteral("inside its own folders")).size(), 2);
    EXPECT_EQ(groupWithID(*archive(), 4)->orderedRecursiveChildAlbums().size(), 13u);

    EXPECT_EQ(groupMemberIDs(*archive(), 1), (std::vector<std::int64_t>{70}));
    EXPECT_EQ(groupMemberIDs(*archive(), 5), (std::vector<std::int64_t>{71}));
}

TEST_F(VLReaderToolkitRead, aRestrictedReadMakesAChosenAlbumTopLevel)
{
    ToolkitLibrary library;
    library.albums = {
        {.id = 5, .name = QStringLiteral("chosen"), .parentID = 1},
        {.id = 6, .type = "smrt", .name = QStringLiteral("smart, chosen under VLAlbum"), .parentID = 1},
        {.id = 7, .name = QStringLiteral("not chosen")},
    };
    read(library, 0, [](ToolkitFakeReader& reader) {
        reader.setObjectIDsToLoad(VLObjectIDSet{5, 6}, QStringLiteral("VLAlbum"));
    });
    EXPECT_EQ(groupMemberIDs(*archive(), 4), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(archive()->albumWithID(7), nullptr);
    EXPECT_EQ(archive()->albumWithID(6), nullptr);
    EXPECT_EQ(m_log.linesContaining(QStringLiteral("(ID 6) is left out")).size(), 1);
}

TEST_F(VLReaderToolkitRead, aChainOfAHundredThousandFoldersDoesNotOverflowTheStack)
{
    ToolkitLibrary library;
    library.photos = {{.id = 1}};
    constexpr std::int64_t depth = 100000;
    for (std::int64_t id = 1; id <= depth; ++id) {
        library.albums.push_back({.id = id, .type = id < depth ? "fldr" : "albm", .parentID = id - 1,
                                  .photoIDs = id < depth ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{1}});
    }
    // The same chain closed into one loop at the top.
    library.albums.front().parentID = depth;
    auto reader = std::make_shared<ToolkitFakeReader>();
    reader->library = library;
    m_log.setKeepsDebugLines(false);
    bool looked = false;
    // The tree is looked at in the reader, and the read then cancelled: saving
    // 100,000 folders would only measure the store.
    reader->afterStages = [&](ToolkitFakeReader& reader) {
        looked = true;
        auto* top = dynamic_cast<VLAlbum*>(reader.albumForID(1, platform::fourCC("fldr"), false));
        auto* bottom = dynamic_cast<VLAlbum*>(reader.albumForID(depth, platform::fourCC("albm"), false));
        ASSERT_TRUE(top && bottom);
        ASSERT_TRUE(top->albumGroup());
        EXPECT_EQ(top->albumGroup()->idValue(), 4);
        EXPECT_EQ(top->parentAlbum(), nullptr);
        EXPECT_EQ(listIDs(top->photoIDList()), (std::vector<std::int64_t>{1}));
        EXPECT_EQ(bottom->rootAlbumGroup(), top->albumGroup());
        EXPECT_EQ(top->orderedRecursiveChildAlbums().size(), std::size_t(depth - 1));
        reader.cancel();
    };
    const platform::ErrorPtr error = readWithError(reader, 0);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(error && error->code() == 1002);
    EXPECT_EQ(m_log.linesContaining(QStringLiteral("inside its own folders")).size(), 1);
}

TEST_F(VLReaderToolkitRead, foldersUniteTheirChildrenBeforeSmartAlbumsAreRefreshed)
{
    ToolkitLibrary library;
    library.photos = {{.id = 1}, {.id = 2}, {.id = 3, .attributes = {{QStringLiteral("showInLibrary"), Value(false)}}}};
    library.albums = {
        {.id = 10, .type = "fldr", .name = QStringLiteral("folder")},
        {.id = 11, .type = "smrt", .name = QStringLiteral("smart"), .parentID = 10, .photoIDs = {1}},
        {.id = 12, .type = "smrt", .name = QStringLiteral("no conditions"), .parentID = 10, .photoIDs = {3}},
    };
    const auto prepare = [](ToolkitFakeReader& reader) {
        reader.setLoadSmartAlbumFilters(true);
        reader.albumLoaded = [](ToolkitFakeReader& reader, VLContainer* album) {
            if (album->idValue() != 11)
                return;
            auto* filter = VLPhotoAttributeFilter::insertInManagedObjectContext(reader.managedObjectContext().get());
            filter->setAlbum(static_cast<VLSmartAlbum*>(album));
        };
        // The reader answers each condition's predicate itself.
        reader.customPredicate = [](VLFilter*) { return platform::predicateWithFormat(QStringLiteral("id >= 2")); };
    };
    auto reader = read(library, 0, prepare);
    EXPECT_EQ(reader->customPredicateCalls, 1);
    EXPECT_EQ(sortedIDs(listIDs(archive()->albumWithID(10)->photoIDList())), (std::vector<std::int64_t>{1, 3}));
    // Shown in the library and matching: photo 2 only. No conditions: as loaded.
    EXPECT_EQ(listIDs(archive()->albumWithID(11)->photoIDList()), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(listIDs(archive()->albumWithID(12)->photoIDList()), (std::vector<std::int64_t>{3}));

    // Without smart-album filters the loader's photos stay.
    reader = read(library, 0, [&](ToolkitFakeReader& reader) {
        prepare(reader);
        reader.setLoadSmartAlbumFilters(false);
    });
    EXPECT_EQ(reader->customPredicateCalls, 0);
    EXPECT_EQ(listIDs(archive()->albumWithID(11)->photoIDList()), (std::vector<std::int64_t>{1}));
}

// ---- AlbumData dictionaries

TEST_F(VLReaderToolkitRead, albumDataFilesAreReadOnceAndTheirPhotoListsFollowTheFiles)
{
    const QString libraryPath = m_library->path();
    fixtures::LibraryDescription description = fixtures::sampleIPhoto8Library();
    fixtures::writeAlbumDataXml(description, libraryPath, m_library->albumXMLPath());
    const fixtures::Album* listed = nullptr;
    for (const fixtures::Album& album : description.albums) {
        if (!album.photos.empty() && album.id != 0)
            listed = &album;
    }
    ASSERT_TRUE(listed);
    const std::vector<std::int64_t> listedPhotos(listed->photos.begin(), listed->photos.end());
    const QString albumData2 = libraryPath + QStringLiteral("/AlbumData2.xml");

    ToolkitLibrary library;
    library.photos = {{.id = 3}, {.id = 1}};
    bool looked = false;
    read(library, 0, [&](ToolkitFakeReader& reader) {
        reader.albumData2File = albumData2;
        reader.beforeAlbums = [&](ToolkitFakeReader& reader) {
            looked = true;
            EXPECT_EQ(listIDs(reader.photoIDListFromAlbumDataDictForAlbumID(listed->id)), listedPhotos);
            EXPECT_EQ(reader.photoIDListFromAlbumDataDictForAlbumID(987654), nullptr);
            // Missing AlbumData2.xml: no list, and the file is not read again
            // by this reader once it appears.
            EXPECT_EQ(reader.photoIDListFromAlbumData2DictForAlbumID(5), nullptr);
            fixtures::writeAlbumData2File({{.id = 5, .photos = {3, 2, 1}}}, fixtures::AlbumData2Location::Top,
                                          QStringLiteral("8.1.2"), libraryPath);
            ASSERT_TRUE(QFile::exists(albumData2));
            EXPECT_EQ(reader.photoIDListFromAlbumData2DictForAlbumID(5), nullptr);
            EXPECT_FALSE(reader.photoListFromAlbumData2DictForAlbumID(5).has_value());
        };
    });
    EXPECT_TRUE(looked);

    // A new reader reads it; photos that this read did not make are skipped.
    looked = false;
    read(library, 0, [&](ToolkitFakeReader& reader) {
        reader.albumData2File = albumData2;
        reader.beforeAlbums = [&](ToolkitFakeReader& reader) {
            looked = true;
            EXPECT_EQ(listIDs(reader.photoIDListFromAlbumData2DictForAlbumID(5)), (std::vector<std::int64_t>{3, 2, 1}));
            const std::optional<std::vector<VLPhoto*>> photos = reader.photoListFromAlbumData2DictForAlbumID(5);
            ASSERT_TRUE(photos.has_value());
            EXPECT_EQ(idsOf(*photos), (std::vector<std::int64_t>{3, 1}));
        };
    });
    EXPECT_TRUE(looked);

    // The base reader names no AlbumData2.xml.
    EXPECT_TRUE(ToolkitFakeReader().VLArchiveLoadOperation::albumData2Path().isEmpty());
}

TEST_F(VLReaderToolkitRead, albumPhotoListsReadWithoutThePhotoDictionariesFollowTheWholeRead)
{
    const QString libraryPath = m_library->path();
    const QString path = m_library->albumXMLPath();
    fixtures::LibraryDescription description = fixtures::sampleIPhoto8Library();
    fixtures::writeAlbumDataXml(description, libraryPath, path);
    const QByteArray written = testsupport::readFile(path);
    const qsizetype photos = written.indexOf("<key>Master Image List</key>");
    ASSERT_GT(photos, written.indexOf("<key>List of Albums</key>"));
    const qsizetype integer = written.indexOf("<integer>", photos);
    ASSERT_GT(integer, photos);
    QByteArray badInteger = written;
    badInteger.insert(integer + qsizetype(qstrlen("<integer>")), "x");
    QByteArray secondList = written;
    // A later "List of Albums" replaces the first, as in the whole read.
    secondList.insert(photos, "<key>List of Albums</key><array><dict><key>AlbumId</key><integer>"
                                  + QByteArray::number(description.albums.back().id)
                                  + "</integer><key>KeyList</key><array><string>77</string></array></dict></array>");

    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"as written", written},
        {"a bad integer among the photos", badInteger},
        {"two album lists", secondList},
        {"cut short among the photos", written.left(photos + 200)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        testsupport::writeFile(path, row.data);
        platform::ErrorPtr error;
        const platform::Value whole = platform::readPropertyListFile(path, nullptr, &error);
        const platform::ValueDictionary wholeDictionary = whole.isDictionary() ? whole.dictionary() : platform::ValueDictionary();
        std::vector<std::int64_t> ids{987654};
        for (const fixtures::Album& album : description.albums)
            ids.push_back(album.id);
        bool looked = false;
        read(ToolkitLibrary{}, 0, [&](ToolkitFakeReader& reader) {
            reader.beforeAlbums = [&](ToolkitFakeReader& reader) {
                looked = true;
                for (const std::int64_t id : ids) {
                    const platform::ValueDictionary* album = VLReaderToolkit::albumDictionaryWithID(wholeDictionary, id);
                    const auto keyList = album ? album->find(QStringLiteral("KeyList")) : platform::ValueDictionary::const_iterator();
                    const std::shared_ptr<VLIDList> expected =
                        album && keyList != album->end() ? VLReaderToolkit::idListFromKeyList(keyList->second) : nullptr;
                    const std::shared_ptr<VLIDList> got = reader.photoIDListFromAlbumDataDictForAlbumID(id);
                    EXPECT_EQ(bool(got), bool(expected)) << id;
                    if (got && expected) {
                        EXPECT_EQ(listIDs(got), listIDs(expected)) << id;
                    }
                }
            };
        });
        EXPECT_TRUE(looked);
    }
}

TEST_F(VLReaderToolkitRead, aContainerAddedToItsGroupTakesTheGroupsDefaultPlace)
{
    ToolkitLibrary library;
    library.albums = {{.id = 1, .type = "fldr", .name = QStringLiteral("folder"), .siblingIndex = 0},
                      {.id = 2, .name = QStringLiteral("album"), .siblingIndex = 1}};
    auto reader = std::make_shared<ToolkitFakeReader>();
    reader->library = library;
    reader->afterStages = [](ToolkitFakeReader& reader) {
        // A smart album goes after the leading folders, a folder before the smart albums.
        reader.addContainerToGroup(reader.albumForID(3, platform::fourCC("smrt"), true));
        reader.addContainerToGroup(reader.albumForID(4, platform::fourCC("fldr"), true));
        // A type without a group is only written to the system log.
        reader.addContainerToGroup(reader.albumForID(5, platform::fourCC("zzzz"), true));
    };
    EXPECT_FALSE(readWithError(reader, 0));
    EXPECT_EQ(groupMemberIDs(*archive(), 4), (std::vector<std::int64_t>{1, 4, 3, 2}));
    ASSERT_TRUE(archive()->albumWithID(5));
    EXPECT_EQ(archive()->albumWithID(5)->albumGroup(), nullptr);
}
