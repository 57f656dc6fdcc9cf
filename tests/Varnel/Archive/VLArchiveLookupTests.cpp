// What a loaded snapshot answers: objects by identifier, the special albums,
// album paths, collections in identifier order, caching on and off,
// temporary identifiers and the relationships fetched with an entity.

#include "Varnel/Archive/ArchiveTestSupport.h"

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLManagedObjectContextAdditions.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/Value.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <gtest/gtest.h>

using archivetest::LibraryDescription;
using ArchiveLookups = archivetest::ArchiveTest;

namespace vlarchivelookuptests {

template <class T>
std::vector<std::int64_t> idsOf(const std::optional<std::vector<T*>>& objects)
{
    std::vector<std::int64_t> ids;
    if (objects) {
        for (T* object : *objects)
            ids.push_back(object->valueForKey(QStringLiteral("id")).toInt64());
    }
    return ids;
}

std::int64_t idOf(const platform::ManagedObject* object)
{
    return object ? object->valueForKey(QStringLiteral("id")).toInt64() : 0;
}

} // namespace vlarchivelookuptests

TEST_F(ArchiveLookups, NothingIsAnsweredBeforeALoad)
{
    auto archive = std::make_shared<VLArchive>();
    EXPECT_FALSE(archive->photos());
    EXPECT_FALSE(archive->albums());
    EXPECT_FALSE(archive->albumGroups());
    EXPECT_FALSE(archive->namedFaces());
    EXPECT_FALSE(archive->photoWithID(10));
    EXPECT_FALSE(archive->libraryAlbum());
    EXPECT_FALSE(archive->albumForPath({platform::Value(4)}));
    EXPECT_FALSE(archive->keywordForName(QStringLiteral("travel"))) << "no context at all";
    EXPECT_FALSE(archive->cachedObjectsForEntityName(QStringLiteral("VLPhoto")));
    EXPECT_TRUE(archive->isContentDiscarded());
}

TEST_F(ArchiveLookups, ObjectsByIdentifierCollectionsAndSpecialAlbums)
{
    using vlarchivelookuptests::idOf;
    using vlarchivelookuptests::idsOf;
    const auto archive = loadedTransferArchive(archivetest::sampleLibrary());

    EXPECT_EQ(idsOf(archive->photos()), (std::vector<std::int64_t>{10, 11, 12})) << "ascending id";
    EXPECT_EQ(idsOf(archive->albums()), (std::vector<std::int64_t>{1, 2, 3, 5, 6, 7, 8}))
        << "every album kind, smart albums included";
    EXPECT_EQ(idsOf(archive->events()), (std::vector<std::int64_t>{30, 31}));
    EXPECT_EQ(idsOf(archive->albumGroups()), (std::vector<std::int64_t>{0, 1, 2, 4}));
    EXPECT_EQ(idsOf(archive->children()), idsOf(archive->albumGroups()));
    EXPECT_FALSE(archive->isLeaf());
    EXPECT_EQ(idsOf(archive->keywords()), (std::vector<std::int64_t>{40}));
    EXPECT_EQ(idsOf(archive->namedFaces()), (std::vector<std::int64_t>{50}));

    EXPECT_EQ(idOf(archive->photoWithID(11)), 11);
    EXPECT_FALSE(archive->photoWithID(13));
    EXPECT_EQ(idOf(archive->albumWithID(7)), 7) << "a smart album through the album entity";
    EXPECT_FALSE(archive->albumWithID(30)) << "events are no albums";
    EXPECT_EQ(idOf(archive->eventWithID(30)), 30);
    EXPECT_EQ(idOf(archive->objectWithEntityName(QStringLiteral("VLKeyword"), 40)), 40);
    EXPECT_EQ(idOf(archive->libraryAlbum()), 1);
    EXPECT_EQ(idOf(archive->trashAlbum()), 2);
    EXPECT_EQ(idOf(archive->flaggedAlbum()), 3);
    EXPECT_EQ(idOf(archive->keywordForName(QStringLiteral("travel"))), 40);
    EXPECT_FALSE(archive->keywordForName(QStringLiteral("Travel")));
    EXPECT_EQ(idOf(archive->namedFaceWithName(QStringLiteral("Ada"))), 50);
    EXPECT_FALSE(archive->namedFaceWithName(QStringLiteral("Bob")));

    // Scripting's unique identifiers: the text's 32-bit value.
    const struct {
        const char* text;
        std::int64_t expected;
    } idStrings[] = {{"12", 12}, {"4294967308", 12}, {"no number", 0}, {"13", 0}};
    LibraryDescription withZero = archivetest::sampleLibrary();
    withZero.photoIDs.push_back(0);
    const auto zeroArchive = loadedTransferArchive(withZero);
    for (const auto& row : idStrings) {
        VLPhoto* found = zeroArchive->objectInPhotosMatchingValueForIdString(QString::fromLatin1(row.text));
        if (row.expected == 0 && QString::fromLatin1(row.text) == QStringLiteral("13"))
            EXPECT_FALSE(found) << row.text;
        else
            EXPECT_TRUE(found && idOf(found) == row.expected) << row.text;
    }

    // Without the special albums there are none.
    LibraryDescription bare = archivetest::sampleLibrary();
    bare.albums.erase(bare.albums.begin(), bare.albums.begin() + 3);
    const auto bareArchive = loadedTransferArchive(bare);
    EXPECT_FALSE(bareArchive->libraryAlbum());
    EXPECT_FALSE(bareArchive->trashAlbum());
    EXPECT_FALSE(bareArchive->flaggedAlbum());
}

TEST_F(ArchiveLookups, IdentifierLookupsInTheContextMatchTheExactEntityOnly)
{
    const auto archive = loadedTransferArchive(archivetest::sampleLibrary());
    platform::ManagedObjectContext& context = *archive->managedObjectContext();
    struct Row {
        const char* entity;
        std::int64_t identifier;
        bool found;
        const char* why;
    };
    const Row rows[] = {
        {"VLAlbum", 6, true, "a plain album"},
        {"VLAlbum", 7, false, "a smart album is stored as its subentity"},
        {"VLSmartAlbum", 7, true, "the subentity finds it"},
        {"VLContainer", 30, false, "the abstract superentity reaches no event"},
        {"VLEvent", 30, true, "the event's own entity"},
        {"VLAlbumGroup", 2, true, "album groups by id"},
    };
    for (const Row& row : rows) {
        platform::ErrorPtr error;
        platform::ManagedObject* found =
            objectForEntityName(context, QString::fromLatin1(row.entity), platform::Value(row.identifier), &error);
        EXPECT_EQ(found != nullptr, row.found) << row.why;
        EXPECT_FALSE(error) << row.why;
    }
}

TEST_F(ArchiveLookups, AlbumPaths)
{
    const auto archive = loadedTransferArchive(archivetest::sampleLibrary());
    using platform::Value;
    struct Row {
        platform::ValueArray path;
        std::int64_t expected;  // 0: none; groups are told by `group`
        bool group;
        const char* why;
    };
    const Row rows[] = {
        {{Value(4)}, 4, true, "one element: the album group"},
        {{Value(4), Value("Pets")}, 8, false, "a top-level album"},
        {{Value(4), Value("Trips"), Value("Rome")}, 6, false, "an album inside a folder"},
        {{Value(4), Value("Trips"), Value("Best")}, 7, false, "a smart album inside a folder"},
        {{Value(2), Value("Summer")}, 30, false, "an event in its group"},
        {{Value(4), Value("Trips"), Value("Paris")}, 0, false, "a name that matches nothing"},
        {{Value(4), Value("Rome")}, 0, false, "names are looked up level by level"},
        {{Value(9), Value("Pets")}, 0, false, "a group the library lacks"},
        {{}, 0, false, "an empty path"},
    };
    for (const Row& row : rows) {
        platform::ManagedObject* found = archive->albumForPath(row.path);
        EXPECT_EQ(vlarchivelookuptests::idOf(found), row.expected) << row.why;
        if (found) {
            EXPECT_EQ(dynamic_cast<VLAlbumGroup*>(found) != nullptr, row.group) << row.why;
        }
    }
}

TEST_F(ArchiveLookups, CachesHoldTheObjectsOfTheirMomentUnlessCachingIsOff)
{
    const auto archive = loadedTransferArchive(archivetest::sampleLibrary());
    ASSERT_TRUE(archive->photoWithID(10));
    VLPhoto* inserted = VLPhoto::insertInManagedObjectContext(archive->managedObjectContext().get());
    inserted->setIdValue(archive->createTemporaryObjectID());
    EXPECT_EQ(inserted->idValue(), -1);
    EXPECT_FALSE(archive->photoWithID(-1)) << "the cache is a snapshot of the moment it was filled";
    EXPECT_TRUE(archive->objectCache().contains(QStringLiteral("VLPhoto")));

    archive->setObjectCachingEnabled(false);
    EXPECT_TRUE(archive->objectCache().isEmpty()) << "switching caching off empties the caches";
    EXPECT_EQ(archive->photoWithID(-1), inserted) << "without caching every lookup fetches";
    EXPECT_EQ(archive->photos()->size(), 4u);
    EXPECT_TRUE(archive->objectCache().isEmpty()) << "nothing is kept";

    archive->setObjectCachingEnabled(true);
    EXPECT_EQ(archive->photoWithID(-1), inserted) << "filled afresh";
    EXPECT_EQ(vlarchivelookuptests::idsOf(archive->photos()), (std::vector<std::int64_t>{-1, 10, 11, 12}));
}

TEST_F(ArchiveLookups, TemporaryIdentifiersCountDownAndSurviveLoads)
{
    auto archive = std::make_shared<VLArchive>();
    EXPECT_EQ(archive->uniqueTemporaryObjectID(), -1);
    EXPECT_EQ(archive->createTemporaryObjectID(), -1);
    EXPECT_EQ(archive->createTemporaryObjectID(), -2);
    archive->loadWithOperation(archivetest::ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr, 0.0f,
                               false, false, false);
    EXPECT_EQ(archive->createTemporaryObjectID(), -3) << "a load does not reset the counter";
    archive->setUniqueTemporaryObjectID(-100);
    EXPECT_EQ(archive->createTemporaryObjectID(), -100);
    EXPECT_EQ(archive->uniqueTemporaryObjectID(), -101);
}

TEST_F(ArchiveLookups, OnlyRelationshipsTheModelHasArePrefetchedAndTheRestLoggedOnce)
{
    const auto archive = loadedTransferArchive(archivetest::sampleLibrary());
    archivetest::LogCapture log;
    EXPECT_EQ(archive->relationshipKeyPathsToPrefetchForEntityName(QStringLiteral("VLAlbumGroup")),
              QStringList{QStringLiteral("childAlbums")})
        << "albums do not relate to photos: the path is cut back to what the model has";
    EXPECT_EQ(archive->relationshipKeyPathsToPrefetchForEntityName(QStringLiteral("VLAlbum")), QStringList());
    EXPECT_EQ(archive->relationshipKeyPathsToPrefetchForEntityName(QStringLiteral("VLPhoto")), QStringList());
    // Each missing key path is logged the first time the process meets it (ctest runs this test alone).
    const QStringList first = log.messages();
    EXPECT_LE(first.filter(QStringLiteral("childAlbums.photos")).size(), 1);
    EXPECT_LE(first.filter(QStringLiteral("\"photos\"")).size(), 1);
    (void)archive->relationshipKeyPathsToPrefetchForEntityName(QStringLiteral("VLAlbumGroup"));
    (void)archive->relationshipKeyPathsToPrefetchForEntityName(QStringLiteral("VLAlbum"));
    (void)archive->albumGroups();
    EXPECT_EQ(log.messages(), first) << "and never again";
    const auto groups = archive->albumGroups();
    ASSERT_TRUE(groups);
    EXPECT_EQ((*groups)[3]->childAlbums().size(), 2u) << "group 4 holds the folder and one album";
}

TEST_F(ArchiveLookups, EventOrderAlbumPathsAndNewContainersInTheirGroups)
{
    using vlarchivelookuptests::idOf;
    const auto archive = loadedTransferArchive(archivetest::sampleLibrary());
    // Objects find their snapshot through their store's coordinator.
    EXPECT_EQ(archive->photoWithID(10)->archive(), archive);

    // The events in the group's stored order (the order the reader added them), not by id.
    const auto events = archive->orderedEvents();
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ(idOf((*events)[0]), 31);
    EXPECT_EQ(idOf((*events)[1]), 30);

    // An album's path finds the album again.
    VLAlbum* rome = archive->albumWithID(6);
    const platform::ValueArray path = archive->pathForAlbum(*rome);
    EXPECT_EQ(path, (platform::ValueArray{platform::Value(4), platform::Value("Trips"), platform::Value("Rome")}));
    EXPECT_EQ(archive->albumForPath(path), rome);

    // A new event goes into group 2, a new folder into group 4 before the albums.
    platform::ManagedObjectContext* context = archive->managedObjectContext().get();
    VLEvent* event = VLEvent::insertInManagedObjectContext(context);
    event->setIdValue(archive->createTemporaryObjectID());
    event->setTypeValue(static_cast<std::int32_t>(platform::fourCC("roll").value()));
    archive->addContainerToGroup(*event);
    EXPECT_EQ(idOf(event->albumGroup()), 2);
    VLAlbum* folder = VLAlbum::insertInManagedObjectContext(context);
    folder->setIdValue(archive->createTemporaryObjectID());
    folder->setTypeValue(static_cast<std::int32_t>(platform::fourCC("fldr").value()));
    archive->addContainerToGroup(*folder, context);
    VLAlbumGroup* albums = folder->albumGroup();
    ASSERT_TRUE(albums);
    EXPECT_EQ(albums->idValue(), 4);
    const std::vector<VLContainer*>& members = albums->orderedAlbums();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(idOf(members[0]), 5) << "the existing folder first";
    EXPECT_EQ(members[1], folder) << "then the new folder, ahead of the albums";
    EXPECT_EQ(idOf(members[2]), 8);

    // A container of a group the snapshot lacks stays outside, with a log line.
    archivetest::LogCapture log;
    VLAlbum* book = VLAlbum::insertInManagedObjectContext(context);
    book->setTypeValue(static_cast<std::int32_t>(platform::fourCC("book").value()));
    archive->addContainerToGroup(*book);
    EXPECT_FALSE(book->albumGroup());
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().startsWith(QStringLiteral("Couldn't find album group for ")));

    // Without group 2 there is no event order.
    LibraryDescription noEvents = archivetest::sampleLibrary();
    noEvents.groupIDs = {0, 1, 4};
    noEvents.events.clear();
    EXPECT_FALSE(loadedTransferArchive(noEvents)->orderedEvents());
}
