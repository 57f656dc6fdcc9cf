// Albums: folders' photos as the union of their children's, album paths and
// finding an album by its path, the stored order of child albums, and the
// values the album outline shows.

#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "VLContainerTestSupport.h"
#include "Varnel/Shared/VarnTestSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::fourCC;
using platform::Value;
using platform::ValueArray;

namespace vlalbumtests {

std::shared_ptr<VLIDList> albumIDList(std::initializer_list<std::int64_t> ids)
{
    const std::vector<std::int64_t> values(ids);
    return std::make_shared<VLIDList>(values.data(), values.size());
}

std::vector<std::int64_t> sortedAlbumListIDs(const std::shared_ptr<VLIDList>& list)
{
    std::vector<std::int64_t> ids = list ? list->ids() : std::vector<std::int64_t>{};
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<std::int64_t> childAlbumIDs(const std::vector<VLAlbum*>& albums)
{
    std::vector<std::int64_t> ids;
    for (const VLAlbum* album : albums)
        ids.push_back(album->idValue());
    return ids;
}

// Group 4 with the folder Trips holding the album Summer and the folder
// Nested, which holds Deep; and the album Family at the top.
struct AlbumTree {
    VLAlbumGroup* group;
    VLAlbum* trips;
    VLAlbum* summer;
    VLAlbum* nested;
    VLAlbum* deep;
    VLAlbum* family;

    explicit AlbumTree(VarnTestSnapshot& snapshot)
    {
        group = snapshot.insertGroup(4, QStringLiteral("Albums"));
        trips = snapshot.insertAlbum(1, fourCC("fldr"), QStringLiteral("Trips"));
        summer = snapshot.insertAlbum(2, fourCC("albm"), QStringLiteral("Summer"));
        nested = snapshot.insertAlbum(3, fourCC("fldr"), QStringLiteral("Nested"));
        deep = snapshot.insertAlbum(4, fourCC("albm"), QStringLiteral("Deep"));
        family = snapshot.insertAlbum(5, fourCC("albm"), QStringLiteral("Family"));
        group->setOrderedAlbums({trips, family});
        trips->setOrderedAlbums({summer, nested});
        nested->setOrderedAlbums({deep});
    }
};

} // namespace vlalbumtests

using namespace vlalbumtests;

TEST(VLAlbum, aFolderHoldsTheUnionOfItsChildrensPhotos)
{
    VarnTestSnapshot snapshot;
    AlbumTree tree(snapshot);
    tree.summer->setPhotoIDList(albumIDList({1, 2}));
    tree.summer->setVisiblePhotoIDList(albumIDList({1}));
    tree.deep->setPhotoIDList(albumIDList({2, 3}));
    tree.deep->setVisiblePhotoIDList(albumIDList({2, 3}));
    // Stale lists of the nested folder are brought up to date first.
    tree.nested->setPhotoIDList(albumIDList({99}));
    tree.nested->setVisiblePhotoIDList(albumIDList({99}));

    tree.trips->refreshPhotosFromChildAlbums();
    EXPECT_EQ(sortedAlbumListIDs(tree.trips->photoIDList()), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(sortedAlbumListIDs(tree.trips->visiblePhotoIDList()), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(sortedAlbumListIDs(tree.nested->photoIDList()), (std::vector<std::int64_t>{2, 3}));

    // A plain album is left as it is; a folder without children gets two
    // empty lists.
    const std::shared_ptr<VLIDList> summerList = tree.summer->photoIDList();
    tree.summer->refreshPhotosFromChildAlbums();
    EXPECT_EQ(tree.summer->photoIDList(), summerList);
    VLAlbum* empty = snapshot.insertAlbum(9, fourCC("fldr"), QStringLiteral("Empty"));
    empty->refreshPhotosFromChildAlbums();
    ASSERT_TRUE(empty->photoIDList() && empty->visiblePhotoIDList());
    EXPECT_EQ(empty->photoIDList()->count(), 0u);
    EXPECT_EQ(empty->visiblePhotoIDList()->count(), 0u);
    EXPECT_TRUE(snapshot.save());
}

// Walks over the tree use a stack of their own: a damaged library may nest
// folders as deep as it has albums, and a loop of parents must not make a
// walk run without end.
TEST(VLAlbum, walksSurviveAChainAsLongAsALibraryAndALoopOfParents)
{
    VarnTestSnapshot snapshot;
    VLAlbumGroup* group = snapshot.insertGroup(4, QStringLiteral("Albums"));
    constexpr std::int64_t depth = 100000;
    std::vector<VLAlbum*> chain;
    chain.reserve(depth);
    for (std::int64_t id = 1; id <= depth; ++id) {
        chain.push_back(snapshot.insertAlbum(id, fourCC(id < depth ? "fldr" : "albm"), QStringLiteral("A")));
        if (id > 1)
            chain[id - 2]->setOrderedAlbums({chain[id - 1]});
    }
    group->setOrderedAlbums({chain.front()});
    chain.back()->setPhotoIDList(albumIDList({7, 8}));
    chain.back()->setVisiblePhotoIDList(albumIDList({8}));

    chain.front()->refreshPhotosFromChildAlbums();
    EXPECT_EQ(sortedAlbumListIDs(chain.front()->photoIDList()), (std::vector<std::int64_t>{7, 8}));
    EXPECT_EQ(sortedAlbumListIDs(chain[depth / 2]->visiblePhotoIDList()), (std::vector<std::int64_t>{8}));
    EXPECT_EQ(group->orderedRecursiveChildAlbums().size(), std::size_t(depth));
    EXPECT_EQ(chain.back()->rootAlbumGroup(), group);
    EXPECT_EQ(chain.back()->albumPath().size(), std::size_t(depth + 1));

    // Three folders whose parents go round: every walk ends.
    VLAlbum* a = snapshot.insertAlbum(depth + 1, fourCC("fldr"), QStringLiteral("A"));
    VLAlbum* b = snapshot.insertAlbum(depth + 2, fourCC("fldr"), QStringLiteral("B"));
    VLAlbum* c = snapshot.insertAlbum(depth + 3, fourCC("fldr"), QStringLiteral("C"));
    VLAlbum* leaf = snapshot.insertAlbum(depth + 4, fourCC("albm"), QStringLiteral("Leaf"));
    leaf->setPhotoIDList(albumIDList({5}));
    leaf->setVisiblePhotoIDList(albumIDList({5}));
    a->setOrderedAlbums({b});
    b->setOrderedAlbums({c});
    c->setOrderedAlbums({a, leaf});
    a->refreshPhotosFromChildAlbums();
    EXPECT_EQ(sortedAlbumListIDs(a->photoIDList()), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(childAlbumIDs(a->orderedRecursiveChildAlbums()),
              (std::vector<std::int64_t>{depth + 2, depth + 3, depth + 4}));
    EXPECT_EQ(a->rootAlbumGroup(), nullptr);
    EXPECT_TRUE(a->albumPath().empty());
}

TEST(VLAlbum, pathsLeadBackToTheAlbumInAnotherSnapshot)
{
    VarnTestSnapshot first;
    AlbumTree tree(first);
    EXPECT_EQ(tree.deep->albumPath(), (ValueArray{Value(4), Value("Trips"), Value("Nested"), Value("Deep")}));
    EXPECT_EQ(tree.family->albumPath(), (ValueArray{Value(4), Value("Family")}));
    EXPECT_EQ(tree.deep->rootAlbumGroup(), tree.group);
    // A top album without a group, or a step without a name, has no path.
    EXPECT_TRUE(first.insertAlbum(20, fourCC("subc"), QStringLiteral("Photocasts"))->albumPath().empty());
    tree.nested->setName(QString());
    EXPECT_TRUE(tree.deep->albumPath().empty());
    tree.nested->setName(QStringLiteral("Nested"));

    // The same tree in another library, with other ids and a decoy of the
    // same name in another group.
    VarnTestSnapshot second;
    VLAlbumGroup* other = second.insertGroup(1);
    other->setOrderedAlbums({second.insertAlbum(70, fourCC("albm"), QStringLiteral("Trips"))});
    VLAlbumGroup* albums = second.insertGroup(4);
    VLAlbum* trips = second.insertAlbum(71, fourCC("fldr"), QStringLiteral("Trips"));
    VLAlbum* nested = second.insertAlbum(72, fourCC("fldr"), QStringLiteral("Nested"));
    VLAlbum* deep = second.insertAlbum(73, fourCC("albm"), QStringLiteral("Deep"));
    albums->setOrderedAlbums({trips});
    trips->setOrderedAlbums({nested});
    nested->setOrderedAlbums({deep});
    const std::vector<VLAlbumGroup*> groups{other, albums};

    EXPECT_EQ(VLAlbum::albumForPath(groups, tree.deep->albumPath()), deep);
    EXPECT_EQ(VLAlbum::albumForPath(groups, tree.trips->albumPath()), trips);
    struct Miss {
        const char* why;
        ValueArray path;
    };
    const Miss misses[] = {
        {"no such group", {Value(9), Value("Trips")}},
        {"no such album", {Value(4), Value("Trips"), Value("Autumn")}},
        {"one level too deep", {Value(4), Value("Trips"), Value("Nested"), Value("Deep"), Value("Deep")}},
        {"a group alone", {Value(4)}},
        {"empty", {}},
    };
    for (const Miss& miss : misses) {
        SCOPED_TRACE(miss.why);
        EXPECT_EQ(VLAlbum::albumForPath(groups, miss.path), nullptr);
    }
}

// The order of child albums names them by id, so that it reads back in
// another context and as last saved.
TEST(VLAlbum, childOrderNamesChildrenByID)
{
    VarnTestSnapshot snapshot;
    AlbumTree tree(snapshot);
    const Value ordering = tree.trips->childAlbumsOrdering();
    ASSERT_TRUE(ordering.isArray());
    EXPECT_EQ(ordering.array(), (ValueArray{Value(2), Value(3)}));
    ASSERT_TRUE(snapshot.save());

    // Reordered and not yet saved: the saved order is still there.
    tree.trips->setOrderedAlbums({tree.nested, tree.summer});
    EXPECT_EQ(childAlbumIDs(tree.trips->orderedChildAlbums()), (std::vector<std::int64_t>{3, 2}));
    std::vector<std::int64_t> committed;
    for (platform::ManagedObject* object : tree.trips->committedOrderedValueForKey(QStringLiteral("childAlbums")))
        committed.push_back(dynamic_cast<VLAlbum*>(object)->idValue());
    EXPECT_EQ(committed, (std::vector<std::int64_t>{2, 3}));

    auto reader = snapshot.makeContext();
    platform::FetchRequest request(QStringLiteral("VLAlbum"));
    request.setPredicate(platform::predicateWithFormat(QStringLiteral("id == 1")));
    const auto found = reader->executeFetchRequest(request);
    ASSERT_TRUE(found && found->size() == 1);
    auto* stored = dynamic_cast<VLAlbum*>(found->front());
    EXPECT_EQ(childAlbumIDs(stored->orderedChildAlbums()), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(childAlbumIDs(stored->orderedRecursiveChildAlbums()), (std::vector<std::int64_t>{2, 3, 4}));
}

TEST(VLAlbum, outlineValuesDependOnTheAlbumType)
{
    struct Case {
        const char* type;
        bool leaf;
        bool copiable;
    };
    const Case cases[] = {
        {"albm", true, true},  {"fldr", false, true}, {"smrt", true, true},  {"flag", true, true},
        {"tral", true, true},  {"lstM", true, true},  {"lstR", true, true},  {"aral", true, true},
        {"sevt", true, false}, {"subs", true, false}, {"pubs", true, false}, {"book", true, false},
        {"slds", true, false}, {"subc", true, false},
    };
    VarnTestSnapshot snapshot;
    std::int64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        VLAlbum* album = snapshot.insertAlbum(id++, *platform::FourCharCode::fromString(QString::fromLatin1(c.type)));
        ASSERT_TRUE(album);
        EXPECT_EQ(album->isLeaf(), c.leaf);
        EXPECT_EQ(album->isCopiableAlbum(), c.copiable);
    }

    VLAlbum* trips = snapshot.insertAlbum(100, fourCC("albm"), QStringLiteral("Trips"));
    for (std::int64_t photo = 1; photo <= 14; ++photo)
        trips->addPhotoWithID(photo, photo <= 12);
    EXPECT_EQ(trips->displayTitle(), "Trips (12)");
}

TEST(VLAlbum, iconsComeFromTheVersionTable)
{
    vlcontainertest::ScopedServices services;
    services->icons[QStringLiteral("fldr")] = QStringLiteral("sl-folder");
    VarnTestSnapshot snapshot;
    EXPECT_EQ(snapshot.insertAlbum(1, fourCC("fldr"))->icon(), "sl-folder");
    EXPECT_TRUE(snapshot.insertAlbum(2, fourCC("albm"))->icon().isNull());
}
