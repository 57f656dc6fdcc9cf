// Album groups: which group each container belongs to, where a newcomer
// goes, the stored order of the members and the groups' default names.

#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/Range.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "SharedParts/CoreData/ZROrderedValueProxy.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPublishedAlbum.h"
#include "VLContainerTestSupport.h"
#include "Varnel/Shared/VarnTestSnapshot.h"

#include <gtest/gtest.h>

using platform::fourCC;

namespace vlalbumgrouptests {

platform::FourCharCode groupTestCode(const char* text)
{
    return *platform::FourCharCode::fromString(QString::fromLatin1(text));
}

std::vector<std::int64_t> groupMemberIDs(const std::vector<VLContainer*>& members)
{
    std::vector<std::int64_t> ids;
    for (const VLContainer* member : members)
        ids.push_back(member->idValue());
    return ids;
}

std::vector<std::int64_t> groupAlbumIDs(const std::vector<VLAlbum*>& albums)
{
    return groupMemberIDs(std::vector<VLContainer*>(albums.begin(), albums.end()));
}

} // namespace vlalbumgrouptests

using namespace vlalbumgrouptests;

TEST(VLAlbumGroup, eachContainerTypeBelongsToItsGroup)
{
    struct Case {
        platform::FourCharCode type;
        const char* publishService;  // null: none set
        std::int32_t group;
    };
    const Case cases[] = {
        {fourCC("aral"), nullptr, 0},
        {fourCC("tral"), nullptr, 1},
        {fourCC("flag"), nullptr, 1},
        {fourCC("lstM"), nullptr, 1},
        {fourCC("lstR"), nullptr, 1},
        {fourCC("sevt"), nullptr, 1},
        {fourCC("roll"), nullptr, 2},
        {fourCC("subs"), nullptr, 3},
        // A subscription stays one whatever its service.
        {fourCC("subs"), "IPHPublishServiceFlickr", 3},
        {fourCC("albm"), nullptr, 4},
        {fourCC("fldr"), nullptr, 4},
        {fourCC("smrt"), nullptr, 4},
        {fourCC("pubs"), nullptr, 5},
        {fourCC("pubs"), "IPHPublishServiceMobileMe", 5},
        {fourCC("pubs"), "IPHPublishServiceFacebook", 6},
        {fourCC("pubs"), "IPHPublishServiceFlickr", 7},
        {fourCC("pubs"), "iphpublishserviceflickr", 5},  // exact names only
        {fourCC("book"), nullptr, 8},
        {fourCC("slds"), nullptr, 9},
        {fourCC("subc"), nullptr, -1},
        {fourCC("zzzz"), nullptr, -1},
    };
    VarnTestSnapshot snapshot;
    std::int64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.description().toStdString() + " " + (c.publishService ? c.publishService : "-"));
        VLContainer* container = snapshot.insertContainer(id++, c.type);
        ASSERT_TRUE(container);
        if (c.publishService)
            container->setValue(platform::Value(QString::fromLatin1(c.publishService)),
                                QStringLiteral("publishServiceKey"));
        EXPECT_EQ(VLAlbumGroup::groupTypeForContainer(container), c.group);
    }
    EXPECT_EQ(VLAlbumGroup::groupTypeForContainer(nullptr), -1);

    // A 'pubs' container of another class is no published album: group 5.
    VLAlbum* plain = snapshot.insertAlbum(id++, fourCC("albm"));
    plain->setTypeValue(static_cast<std::int32_t>(fourCC("pubs").value()));
    EXPECT_EQ(VLAlbumGroup::groupTypeForContainer(plain), 5);
}

// Group 4 keeps folders first, then smart albums, then albums, each
// newcomer at the end of its run; other groups add at the end.
TEST(VLAlbumGroup, newcomersOfGroupFourGoToTheEndOfTheirRun)
{
    VarnTestSnapshot snapshot;
    VLAlbumGroup* albums = snapshot.insertGroup(4);
    for (auto [id, type] : {std::pair{1, "fldr"}, {2, "fldr"}, {3, "smrt"}, {4, "albm"}}) {
        albums->mutableOrderedValueForKey(QStringLiteral("childAlbums"))
            .addObject(snapshot.insertAlbum(id, groupTestCode(type)));
    }
    struct Case {
        const char* type;
        std::size_t index;
    };
    const Case cases[] = {
        {"fldr", 2}, {"smrt", 3}, {"albm", 4}, {"slds", platform::NotFound}, {"aral", platform::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(albums->defaultInsertionIndexForContainerType(groupTestCode(c.type)), c.index);
    }
    // Through a container, only members of this group have a place.
    EXPECT_EQ(albums->defaultInsertionIndexForContainer(snapshot.insertAlbum(20, fourCC("smrt"))), 3u);
    EXPECT_EQ(albums->defaultInsertionIndexForContainer(snapshot.insertContainer(21, fourCC("book"))),
              platform::NotFound);

    // Inserting a mixed stream at those indexes sorts it into the runs.
    VLAlbumGroup* fresh = snapshot.insertGroup(4);
    std::int64_t id = 100;
    for (const char* type : {"albm", "smrt", "fldr", "albm", "fldr", "smrt"}) {
        VLContainer* container = snapshot.insertContainer(id++, groupTestCode(type));
        const std::size_t index = fresh->defaultInsertionIndexForContainer(container);
        ASSERT_NE(index, platform::NotFound);
        fresh->mutableOrderedValueForKey(QStringLiteral("childAlbums")).insertObject(container, index);
    }
    EXPECT_EQ(groupMemberIDs(fresh->orderedAlbums()), (std::vector<std::int64_t>{102, 104, 101, 105, 100, 103}));

    // Any other group adds at the end.
    VLAlbumGroup* books = snapshot.insertGroup(8);
    books->mutableOrderedValueForKey(QStringLiteral("childAlbums"))
        .addObject(snapshot.insertContainer(30, fourCC("book")));
    EXPECT_EQ(books->defaultInsertionIndexForContainer(snapshot.insertContainer(31, fourCC("book"))), 1u);
    EXPECT_TRUE(snapshot.save());
}

// The order names members by id, survives the store (as 32-bit values) and
// reads the same in another context.
TEST(VLAlbumGroup, orderedAlbumsFollowTheStoredOrderOfIDs)
{
    VarnTestSnapshot snapshot;
    VLAlbumGroup* events = snapshot.insertGroup(2);
    std::vector<VLContainer*> members;
    for (std::int64_t id : {30, 10, 20})
        members.push_back(snapshot.insertEvent(id));
    events->setOrderedAlbums(members);
    EXPECT_EQ(groupMemberIDs(events->orderedAlbums()), (std::vector<std::int64_t>{30, 10, 20}));
    ASSERT_TRUE(snapshot.save());

    auto reader = snapshot.makeContext();
    platform::FetchRequest request(QStringLiteral("VLAlbumGroup"));
    const auto groups = reader->executeFetchRequest(request);
    ASSERT_TRUE(groups && groups->size() == 1);
    auto* stored = dynamic_cast<VLAlbumGroup*>(groups->front());
    ASSERT_TRUE(stored);
    EXPECT_EQ(groupMemberIDs(stored->orderedAlbums()), (std::vector<std::int64_t>{30, 10, 20}));
    const platform::Value ordering = stored->childAlbumsOrdering();
    ASSERT_TRUE(ordering.isArray());
    EXPECT_EQ(ordering.array(), (platform::ValueArray{platform::Value(30), platform::Value(10), platform::Value(20)}));

    // A member missing from the order is not listed; an id without a member
    // is skipped.
    stored->setChildAlbumsOrdering(platform::Value(platform::ValueArray{platform::Value(20), platform::Value(99),
                                                                        platform::Value(30)}));
    stored->setCachedOrderedAlbums(std::nullopt);
    EXPECT_EQ(groupMemberIDs(stored->orderedAlbums()), (std::vector<std::int64_t>{20, 30}));
}

TEST(VLAlbumGroup, theKeptOrderGoesWhenMembersChange)
{
    VarnTestSnapshot snapshot;
    VLAlbumGroup* group = snapshot.insertGroup(4);
    ZROrderedValueProxy members = group->mutableOrderedValueForKey(QStringLiteral("childAlbums"));
    members.addObject(snapshot.insertAlbum(1));
    EXPECT_EQ(groupMemberIDs(group->orderedAlbums()), (std::vector<std::int64_t>{1}));

    members.insertObject(snapshot.insertAlbum(2), 0);
    EXPECT_EQ(groupMemberIDs(group->orderedAlbums()), (std::vector<std::int64_t>{2, 1}));
    members.removeObjectAtIndex(1);
    EXPECT_EQ(groupMemberIDs(group->orderedAlbums()), (std::vector<std::int64_t>{2}));
    // Joining from the container's side.
    snapshot.insertAlbum(3)->setAlbumGroup(group);
    EXPECT_EQ(groupMemberIDs(group->orderedAlbums()), (std::vector<std::int64_t>{2, 3}));
}

TEST(VLAlbumGroup, recursiveChildAlbumsAreDepthFirst)
{
    VarnTestSnapshot snapshot;
    VLAlbumGroup* group = snapshot.insertGroup(4);
    VLAlbum* trips = snapshot.insertAlbum(1, fourCC("fldr"), QStringLiteral("Trips"));
    VLAlbum* summer = snapshot.insertAlbum(2, fourCC("fldr"), QStringLiteral("Summer"));
    VLAlbum* beach = snapshot.insertAlbum(3, fourCC("albm"), QStringLiteral("Beach"));
    VLAlbum* winter = snapshot.insertAlbum(4, fourCC("albm"), QStringLiteral("Winter"));
    VLAlbum* family = snapshot.insertAlbum(5, fourCC("albm"), QStringLiteral("Family"));
    group->setOrderedAlbums({trips, family});
    trips->setOrderedAlbums({summer, winter});
    summer->setOrderedAlbums({beach});
    EXPECT_EQ(groupAlbumIDs(group->orderedRecursiveChildAlbums()), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));

    // The outline shows a group by its name and never as a leaf.
    group->setName(QStringLiteral("Albums"));
    EXPECT_EQ(group->displayTitle(), "Albums");
    EXPECT_FALSE(group->isLeaf());
    EXPECT_EQ(groupMemberIDs(group->children()), (std::vector<std::int64_t>{1, 5}));
}

TEST(VLAlbumGroup, defaultNamesComeFromTheVersionTable)
{
    vlcontainertest::ScopedServices services;
    const auto version = ZRVersionNumber::versionWithString(QStringLiteral("9.4"));
    // Without a table there are no names.
    EXPECT_TRUE(VLAlbumGroup::defaultNameForAlbumGroupID(0, 0, version.get()).isNull());

    services->info[QStringLiteral("albumGroupNames")] =
        platform::Value(platform::ValueArray{platform::Value("LIBRARY"), platform::Value("RECENT"),
                                             platform::Value("EVENTS")});
    struct Case {
        std::int32_t group;
        const char* name;  // null: none
    };
    // No strings table is loaded here, so a key reads as itself.
    const Case cases[] = {{-1, nullptr}, {0, "LIBRARY"}, {2, "EVENTS"}, {3, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const QString name = VLAlbumGroup::defaultNameForAlbumGroupID(c.group, 1, version.get());
        if (c.name)
            EXPECT_EQ(name, c.name);
        else
            EXPECT_TRUE(name.isNull());
    }
    // Asked for the library's type and version, newer versions included.
    EXPECT_EQ(services->askedLibraryType, 1);
    EXPECT_EQ(services->askedVersion, "9.4");
    EXPECT_FALSE(services->askedKnownVersionsOnly);
}
