// The reader's object maps, photo visibility, face-name texts and the
// restrictions that limit a read to what is being copied.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Readers/ScriptedReader.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "tests/fixtures/ExampleLibraries.h"

#include "Platform/Foundation/FourCharCode.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <gtest/gtest.h>

using namespace readertest;

namespace {

class ReaderObjectMapsTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        m_built = buildLibrary(fixtures::sampleIPhoto8Library());
        m_library = makeLibrary(m_built.path, QStringLiteral("Sample"));
    }

    // A reader with its stack set up on this thread.
    std::shared_ptr<ScriptedReader> readerWithStack(std::shared_ptr<VLArchive> archive = nullptr)
    {
        auto reader = ScriptedReader::make({});
        reader->setArchive(archive ? archive : (m_archive = makeArchive(m_library)));
        platform::ErrorPtr error;
        EXPECT_TRUE(reader->setupCoreDataStack(&error));
        return reader;
    }

    fixtures::BuiltLibrary m_built;
    std::shared_ptr<VLLibrary> m_library;
    std::shared_ptr<VLArchive> m_archive;
};

TEST_F(ReaderObjectMapsTest, MapsFindWhatThisReadMadeOrRegistered)
{
    auto reader = readerWithStack();
    reader->setAssignOriginalLibraryPath(true);

    // Made on request, found again, never made without `create`.
    EXPECT_FALSE(reader->photoForID(7, false));
    VLPhoto* photo = reader->photoForID(7, true);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->idValue(), 7);
    EXPECT_EQ(photo->originalLibraryPath(), m_library->path());
    EXPECT_EQ(reader->photoForID(7, false), photo);
    EXPECT_EQ(reader->objectForID(7, QStringLiteral("VLPhoto"), false), photo);

    // One map per entity of the container type; the type is set on creation.
    VLContainer* album = reader->albumForID(5, platform::fourCC("albm"), true);
    VLContainer* smart = reader->albumForID(5, platform::fourCC("smrt"), true);
    VLContainer* event = reader->albumForID(5, platform::fourCC("roll"), true);
    ASSERT_TRUE(album && smart && event);
    EXPECT_NE(album, smart);
    EXPECT_NE(album, event);
    EXPECT_TRUE(dynamic_cast<VLEvent*>(event));
    EXPECT_EQ(album->containerType(), platform::fourCC("albm"));
    EXPECT_EQ(smart->containerType(), platform::fourCC("smrt"));
    EXPECT_EQ(album->originalLibraryPath(), m_library->path());
    EXPECT_EQ(reader->albumForID(5, platform::fourCC("fldr"), false), album) << "folders are albums";
    EXPECT_EQ(reader->eventForID(5, false), event);

    // Registered objects and removals.
    reader->removeObjectForID(7, QStringLiteral("VLPhoto"));
    EXPECT_FALSE(reader->photoForID(7, false));
    reader->setObject(photo, 8, QStringLiteral("VLPhoto"));
    EXPECT_EQ(reader->photoForID(8, false), photo);
}

TEST_F(ReaderObjectMapsTest, ObjectsAlreadyInTheStoreAreFoundOnlyThroughTheExistingObjectMap)
{
    auto archive = makeArchive(m_library);
    auto first = readerWithStack(archive);
    first->keywordForID(3, true)->setName(QStringLiteral("kept"));
    platform::ErrorPtr error;
    ASSERT_TRUE(first->managedObjectContext()->save(&error));

    auto second = ScriptedReader::make({});
    second->setArchive(archive);
    second->setLoadMode(2);
    second->setPersistentStoreCoordinator(first->persistentStoreCoordinator());
    second->setPersistentStore(first->persistentStore());
    ASSERT_TRUE(second->setupCoreDataStack(&error));
    EXPECT_FALSE(second->keywordForID(3, false));
    auto* existing = dynamic_cast<VLKeyword*>(second->existingObjectForID(3, QStringLiteral("VLKeyword")));
    ASSERT_TRUE(existing);
    EXPECT_EQ(existing->name(), QStringLiteral("kept"));
    EXPECT_EQ(second->existingObjectMapForEntityName(QStringLiteral("VLKeyword")).size(), 1);
    EXPECT_FALSE(second->keywordForID(3, false)) << "asking the existing map maps nothing";
}

TEST_F(ReaderObjectMapsTest, DetectedFacesAreMadeWhenAllAttributesAreReadOrANamedFaceIsGiven)
{
    const struct {
        bool loadAll;
        bool withNamedFace;
        bool made;
    } cases[] = {{true, false, true}, {true, true, true}, {false, true, true}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "loadAll " << c.loadAll << " named " << c.withNamedFace);
        auto reader = readerWithStack();
        reader->setLoadAllDetectedFaceAttributes(c.loadAll);
        VLNamedFace* named = c.withNamedFace ? reader->namedFaceForID(1, true) : nullptr;
        VLDetectedFace* face = reader->createDetectedFaceWithNamedFace(named);
        EXPECT_EQ(face != nullptr, c.made);
        if (face) {
            EXPECT_EQ(face->namedFace(), named);
        }
    }
}

TEST_F(ReaderObjectMapsTest, VisibilityIsKeptOverNegativeAndPositiveIds)
{
    auto reader = readerWithStack();
    for (const std::int64_t id : {5, -3, 0, 12, -40})
        reader->setPhotoWithId(id, true);
    for (const std::int64_t id : {7, -8, 12})
        reader->setPhotoWithId(id, false);  // 12 was visible first: it stays visible

    EXPECT_TRUE(reader->isPhotoWithIdVisible(12));
    EXPECT_TRUE(reader->isPhotoWithIdVisible(-40));
    EXPECT_FALSE(reader->isPhotoWithIdVisible(7));
    EXPECT_FALSE(reader->isPhotoWithIdVisible(1000000));
    EXPECT_EQ(reader->allPhotoIDsWithVisibleValue(true)->ids(), (std::vector<std::int64_t>{-40, -3, 0, 5, 12}));
    EXPECT_EQ(reader->allPhotoIDsWithVisibleValue(false)->ids(), (std::vector<std::int64_t>{-8, 7, 12}));

    const VLIDList album(std::vector<std::int64_t>{12, 7, -40, 99, 5}.data(), 5);
    EXPECT_EQ(reader->visibleIDListForIDList(album)->ids(), (std::vector<std::int64_t>{12, -40, 5}));
    EXPECT_EQ(reader->visibleIDListForIDList(VLIDList())->count(), 0u);
}

TEST_F(ReaderObjectMapsTest, KeywordListsKeepWhatWasAdded)
{
    auto reader = readerWithStack();
    EXPECT_FALSE(reader->keywordIDsForPhotoID(1));
    reader->addKeywordID(4, 1);
    reader->addKeywordID(4, 1);
    reader->addKeywordID(2, 1);
    EXPECT_EQ(reader->keywordIDsForPhotoID(1)->ids(), (std::vector<std::int64_t>{4, 4, 2}));
    reader->setKeywordIDs(std::make_shared<VLIDList>(), 1);
    EXPECT_EQ(reader->keywordIDsForPhotoID(1)->count(), 0u);
}

TEST_F(ReaderObjectMapsTest, FaceNamesOfAnIndexSetAreSortedJoinedAndKept)
{
    auto reader = readerWithStack();
    reader->namedFaceForID(1, true)->setName(QStringLiteral("bob"));
    reader->namedFaceForID(2, true)->setName(QStringLiteral("Alice"));
    reader->namedFaceForID(3, true)->setName(QStringLiteral("carol"));
    reader->namedFaceForID(4, true);  // no name

    EXPECT_EQ(reader->facesStringForIndexSet(platform::IndexSet{1, 2, 3, 4, 99}), QStringLiteral("Alice, bob, carol"));
    EXPECT_EQ(reader->facesStringForIndexSet(platform::IndexSet{4}), QString()) << "nameless: empty, not none";
    EXPECT_EQ(reader->facesStringForIndexSet(platform::IndexSet{4})->isNull(), false);
    EXPECT_FALSE(reader->facesStringForIndexSet(platform::IndexSet{}));

    // Kept for the rest of the read.
    EXPECT_EQ(reader->facesStringForIndexSet(platform::IndexSet{1, 2}), QStringLiteral("Alice, bob"));
    reader->namedFaceForID(2, false)->setName(QStringLiteral("Zed"));
    EXPECT_EQ(reader->facesStringForIndexSet(platform::IndexSet{1, 2}), QStringLiteral("Alice, bob"));
    EXPECT_EQ(reader->facesStringForIndexSet(platform::IndexSet{2, 3}), QStringLiteral("carol, Zed"));
}

// A source snapshot: photos 1-6; events 101 (photos 1, 2), 102 (3, 4), 103
// (5, 6); albums 201 (photos 1, 3) and 202 (6); keyword 301 on photo 1.
class ReaderRestrictionsTest : public ReaderObjectMapsTest
{
protected:
    void SetUp() override
    {
        ReaderObjectMapsTest::SetUp();
        ScriptedReader::Script script;
        script.fill = [](ScriptedReader& reader) {
            const std::map<std::int64_t, std::vector<std::int64_t>> events = {
                {101, {1, 2}}, {102, {3, 4}}, {103, {5, 6}}};
            for (const auto& [eventID, photos] : events) {
                VLContainer* event = reader.albumForID(eventID, platform::fourCC("roll"), true);
                for (const std::int64_t photoID : photos) {
                    VLPhoto* photo = reader.photoForID(photoID, true);
                    photo->setEventIDValue(eventID);
                    event->addPhotoWithID(photoID, true);
                }
            }
            const std::map<std::int64_t, std::vector<std::int64_t>> albums = {{201, {1, 3}}, {202, {6}}};
            for (const auto& [albumID, photos] : albums) {
                VLContainer* album = reader.albumForID(albumID, platform::fourCC("albm"), true);
                for (const std::int64_t photoID : photos)
                    album->addPhotoWithID(photoID, true);
            }
            VLKeyword* keyword = reader.keywordForID(301, true);
            reader.photoForID(1, false)->addKeywordsObject(keyword);
        };
        m_source = makeArchive(m_library);
        m_source->loadWithOperation(ScriptedReader::make(script), nullptr, 0.0f, false, false, false);
        ASSERT_TRUE(m_source->isLoaded());
    }

    static std::optional<VLObjectIDSet> restriction(const VLArchiveLoadOperation& reader, const char* entity)
    {
        return reader.objectIDsToLoadForEntityName(QString::fromLatin1(entity));
    }

    std::shared_ptr<VLArchive> m_source;
};

TEST_F(ReaderRestrictionsTest, CopyingRestrictsPhotosEventsAndAlbums)
{
    using Set = std::optional<VLObjectIDSet>;
    const Set none;
    const struct {
        const char* name;
        std::function<void(VLArchiveLoadOperation&, const std::shared_ptr<VLArchive>&)> restrict;
        Set photos;
        Set events;
        Set albums;
    } cases[] = {
        {"photos, one unknown to the source",
         [](auto& reader, const auto& source) { reader.restrictToCopyPhotoIDs({1, 4, 99}, source); },
         VLObjectIDSet{1, 4, 99}, VLObjectIDSet{101, 102}, VLObjectIDSet{}},
        {"albums",
         [](auto& reader, const auto& source) { reader.restrictToCopyAlbumIDs({201}, {}, source); },
         VLObjectIDSet{1, 3}, VLObjectIDSet{101, 102}, VLObjectIDSet{201}},
        {"events",
         [](auto& reader, const auto& source) { reader.restrictToCopyAlbumIDs({}, {103}, source); },
         VLObjectIDSet{5, 6}, VLObjectIDSet{103}, VLObjectIDSet{}},
        {"neither albums nor events", [](auto& reader, const auto& source) { reader.restrictToCopyAlbumIDs({}, {}, source); },
         none, none, VLObjectIDSet{}},
        {"albums and events: album photos with their events, chosen events with all their photos",
         [](auto& reader, const auto& source) { reader.restrictToCopyAlbumIDs({201}, {103}, source); },
         VLObjectIDSet{1, 3, 5, 6}, VLObjectIDSet{101, 102, 103}, VLObjectIDSet{201}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = ScriptedReader::make({});
        c.restrict(*reader, m_source);
        EXPECT_EQ(restriction(*reader, "VLPhoto"), c.photos);
        EXPECT_EQ(restriction(*reader, "VLEvent"), c.events);
        EXPECT_EQ(restriction(*reader, "VLAlbum"), c.albums);
    }
}

TEST_F(ReaderRestrictionsTest, RestrictionsFollowKeyPathsAndAnUnrestrictedBaseGivesNothing)
{
    auto reader = ScriptedReader::make({});
    // No restriction of the base: the target is restricted to nothing.
    reader->restrictObjectIDsForEntityName(QStringLiteral("VLEvent"), QStringLiteral("VLPhoto"), QStringLiteral("event.id"),
                                           false, m_source);
    EXPECT_EQ(restriction(*reader, "VLEvent"), VLObjectIDSet{});
    EXPECT_FALSE(reader->shouldLoadObjectWithID(101, QStringLiteral("VLEvent")));
    EXPECT_TRUE(reader->shouldLoadObjectWithID(101, QStringLiteral("VLAlbum"))) << "no restriction";

    // A set value is united, a union keeps what was there.
    reader->setObjectIDsToLoad({1, 2}, QStringLiteral("VLPhoto"));
    reader->restrictObjectIDsForEntityName(QStringLiteral("VLKeyword"), QStringLiteral("VLPhoto"),
                                           QStringLiteral("keywords.id"), false, m_source);
    EXPECT_EQ(restriction(*reader, "VLKeyword"), VLObjectIDSet{301});
    reader->setObjectIDsToLoad({7}, QStringLiteral("VLEvent"));
    reader->restrictObjectIDsForEntityName(QStringLiteral("VLEvent"), QStringLiteral("VLPhoto"), QStringLiteral("event.id"),
                                           true, m_source);
    EXPECT_EQ(restriction(*reader, "VLEvent"), (VLObjectIDSet{7, 101}));
    reader->addObjectIDsToLoad({8}, QStringLiteral("VLEvent"));
    EXPECT_EQ(restriction(*reader, "VLEvent"), (VLObjectIDSet{7, 8, 101}));
    reader->addObjectIDsToLoad({9}, QStringLiteral("VLPlace"));
    EXPECT_EQ(restriction(*reader, "VLPlace"), VLObjectIDSet{9}) << "from no restriction: the set itself";
}

} // namespace
