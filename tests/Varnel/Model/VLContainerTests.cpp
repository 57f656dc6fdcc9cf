// Containers: the entity of each container type, the photo-id lists and the
// ordered photos fetched from them, visible photos, and copies into another
// snapshot.

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "VLContainerTestSupport.h"
#include "Varnel/Shared/VarnTestSnapshot.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using platform::fourCC;

namespace vlcontainertests {

std::vector<std::int64_t> containerIDsOf(const std::vector<VLPhoto*>& photos)
{
    std::vector<std::int64_t> ids;
    for (const VLPhoto* photo : photos)
        ids.push_back(photo->idValue());
    return ids;
}

std::vector<std::int64_t> containerIDsOf(const std::shared_ptr<VLIDList>& list)
{
    return list ? list->ids() : std::vector<std::int64_t>{};
}

// The container with `id` as another context reads it from the store.
VLContainer* rereadContainer(platform::ManagedObjectContext& context, std::int64_t id)
{
    platform::FetchRequest request(QStringLiteral("VLContainer"));
    request.setPredicate(platform::predicateWithFormat(QStringLiteral("id == %@"), platform::Value(id)));
    const auto found = context.executeFetchRequest(request);
    return found && found->size() == 1 ? dynamic_cast<VLContainer*>(found->front()) : nullptr;
}

} // namespace vlcontainertests

using namespace vlcontainertests;

TEST(VLContainer, insertsEachTypeAsTheEntityThatHoldsIt)
{
    struct Case {
        platform::FourCharCode type;
        const char* entity;
    };
    const Case cases[] = {
        {fourCC("aral"), "VLAlbum"},          {fourCC("tral"), "VLAlbum"},
        {fourCC("flag"), "VLSmartAlbum"},     {fourCC("lstM"), "VLSmartAlbum"},
        {fourCC("lstR"), "VLAlbum"},          {fourCC("sevt"), "VLAlbum"},
        {fourCC("roll"), "VLEvent"},          {fourCC("subs"), "VLPublishedAlbum"},
        {fourCC("albm"), "VLAlbum"},          {fourCC("fldr"), "VLAlbum"},
        {fourCC("smrt"), "VLSmartAlbum"},     {fourCC("pubs"), "VLPublishedAlbum"},
        {fourCC("book"), "VLBookAlbum"},      {fourCC("slds"), "VLAlbum"},
        {fourCC("subc"), "VLAlbum"},          {fourCC("zzzz"), "VLAlbum"},
        {platform::FourCharCode(0), "VLAlbum"},
    };
    VarnTestSnapshot snapshot;
    std::int64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.description().toStdString());
        EXPECT_EQ(VLContainer::entityNameForAlbumType(c.type), c.entity);
        // The snapshot's insertions go through it and come back from a store.
        VLContainer* container = snapshot.insertContainer(id++, c.type);
        ASSERT_TRUE(container);
        EXPECT_EQ(container->objectClass().name(), c.entity);
    }
    EXPECT_TRUE(snapshot.save());
}

// A saved id list is shared with the store: the first append after a save
// stores a new list and leaves the saved one as it was.
TEST(VLContainer, firstAppendAfterASaveStoresANewList)
{
    VarnTestSnapshot snapshot;
    VLAlbum* album = snapshot.insertAlbum(10);
    album->setPhotoIDList(std::make_shared<VLIDList>(platform::ValueArray{platform::Value(1), platform::Value(2)}));
    album->setVisiblePhotoIDList(std::make_shared<VLIDList>(platform::ValueArray{platform::Value(1)}));
    ASSERT_TRUE(snapshot.save());
    const std::shared_ptr<VLIDList> savedAll = album->photoIDList();
    const std::shared_ptr<VLIDList> savedVisible = album->visiblePhotoIDList();

    album->addPhotoWithID(3, true);
    EXPECT_NE(album->photoIDList(), savedAll);
    EXPECT_NE(album->visiblePhotoIDList(), savedVisible);
    EXPECT_EQ(containerIDsOf(savedAll), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(containerIDsOf(savedVisible), (std::vector<std::int64_t>{1}));

    // Later appends before the next save go to that new list; a hidden
    // photo only to the list of all photos.
    const std::shared_ptr<VLIDList> firstCopy = album->photoIDList();
    album->addPhotoWithID(4, false);
    EXPECT_EQ(album->photoIDList(), firstCopy);
    EXPECT_EQ(containerIDsOf(album->photoIDList()), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(containerIDsOf(album->visiblePhotoIDList()), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(album->visiblePhotoCount(), 2u);

    // The store sees the change.
    ASSERT_TRUE(snapshot.save());
    auto reader = snapshot.makeContext();
    VLContainer* stored = rereadContainer(*reader, 10);
    ASSERT_TRUE(stored);
    EXPECT_EQ(containerIDsOf(stored->photoIDList()), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(containerIDsOf(stored->visiblePhotoIDList()), (std::vector<std::int64_t>{1, 3}));

    // A list read back from the store is shared too.
    const std::shared_ptr<VLIDList> fetched = stored->photoIDList();
    stored->addPhotoWithID(5, false);
    EXPECT_EQ(containerIDsOf(fetched), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(containerIDsOf(stored->photoIDList()), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
}

TEST(VLContainer, appendingToAContainerWithoutListsStartsThem)
{
    VarnTestSnapshot snapshot;
    VLAlbum* album = snapshot.insertAlbum(1);
    album->addPhotoWithID(7, true);
    album->addPhotoWithID(8, false);
    EXPECT_EQ(containerIDsOf(album->photoIDList()), (std::vector<std::int64_t>{7, 8}));
    EXPECT_EQ(containerIDsOf(album->visiblePhotoIDList()), (std::vector<std::int64_t>{7}));
}

// Photos come in list order whether they are fetched by id (below 1000 ids)
// or all at once (from 1000 on); ids without a photo are left out.
TEST(VLContainer, orderedPhotosFollowTheListAcrossTheFetchLimit)
{
    for (const std::int64_t listed : {3, 999, 1000, 1500}) {
        SCOPED_TRACE(listed);
        VarnTestSnapshot snapshot;
        // Photos 1..listed, except every seventh, and some that no list names.
        for (std::int64_t id = 1; id <= listed + 5; ++id) {
            if (id % 7 != 0)
                snapshot.insertPhoto(id);
        }
        // Listed in descending order, so that no store order matches it.
        std::vector<std::int64_t> ids(static_cast<std::size_t>(listed));
        std::iota(ids.rbegin(), ids.rend(), 1);
        VLAlbum* album = snapshot.insertAlbum(100);
        album->setPhotoIDList(std::make_shared<VLIDList>(ids.data(), ids.size()));
        album->setVisiblePhotoIDList(std::make_shared<VLIDList>(ids.data(), ids.size()));
        ASSERT_TRUE(snapshot.save());

        auto reader = snapshot.makeContext();
        VLContainer* stored = rereadContainer(*reader, 100);
        ASSERT_TRUE(stored);
        std::vector<std::int64_t> expected;
        std::copy_if(ids.begin(), ids.end(), std::back_inserter(expected),
                     [](std::int64_t id) { return id % 7 != 0; });
        EXPECT_EQ(containerIDsOf(stored->orderedPhotos()), expected);
        // The count is the list's, photos or not.
        EXPECT_EQ(stored->visiblePhotoCount(), static_cast<std::uint64_t>(listed));
    }
}

TEST(VLContainer, orderedPhotosAreKeptUntilFlushedOrAppendedTo)
{
    VarnTestSnapshot snapshot;
    snapshot.insertPhoto(1);
    snapshot.insertPhoto(2);
    VLAlbum* album = snapshot.insertAlbum(1);
    EXPECT_TRUE(album->orderedPhotos().empty());  // no list, no photos

    album->setPhotoIDList(std::make_shared<VLIDList>(platform::ValueArray{platform::Value(1)}));
    // Setting a list directly keeps what was built before.
    EXPECT_TRUE(album->orderedPhotos().empty());
    album->flushCachedPhotos();
    EXPECT_EQ(containerIDsOf(album->orderedPhotos()), (std::vector<std::int64_t>{1}));
    album->addPhotoWithID(2, true);
    EXPECT_EQ(containerIDsOf(album->orderedPhotos()), (std::vector<std::int64_t>{1, 2}));
}

// A fetch that fails leaves the photos out, as before, and now says so.
TEST(VLContainer, aFailedPhotoFetchIsLogged)
{
    VarnTestSnapshot snapshot;
    snapshot.insertPhoto(1);
    ASSERT_TRUE(snapshot.save());
    {
        QFile store(snapshot.storePath());
        ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
        store.write(QByteArray(4096, 'x'));
    }
    auto broken = snapshot.makeContext();
    auto* album = dynamic_cast<VLAlbum*>(
        platform::EntityDescription::insertNewObjectForEntityForName(QStringLiteral("VLAlbum"), broken.get()));
    ASSERT_TRUE(album);
    album->setIdValue(5);
    album->setPhotoIDList(std::make_shared<VLIDList>(platform::ValueArray{platform::Value(1)}));

    vlcontainertest::WarningCollector warnings("varnel.model.containers");
    EXPECT_TRUE(album->orderedPhotos().empty());
    ASSERT_EQ(warnings.messages().size(), 1);
    EXPECT_TRUE(warnings.messages().front().startsWith(QStringLiteral("Could not fetch the photos of ")))
        << warnings.messages().front().toStdString();
}

TEST(VLContainer, visiblePhotosLeaveHiddenOnesOutExceptInTheTrash)
{
    VarnTestSnapshot snapshot;
    snapshot.insertPhoto(1, true)->setFileSizeValue(100);
    snapshot.insertPhoto(2, false)->setFileSizeValue(20);
    snapshot.insertPhoto(3, true)->setFileSizeValue(3);
    VLAlbum* library = snapshot.insertAlbum(1, fourCC("aral"));
    VLAlbum* trash = snapshot.insertAlbum(2, fourCC("tral"));
    for (VLAlbum* album : {library, trash}) {
        album->addPhotoWithID(3, true);
        album->addPhotoWithID(2, false);
        album->addPhotoWithID(1, true);
    }
    EXPECT_EQ(containerIDsOf(library->visiblePhotos()), (std::vector<std::int64_t>{3, 1}));
    EXPECT_EQ(library->totalSize(), 103);
    EXPECT_EQ(containerIDsOf(trash->visiblePhotos()), (std::vector<std::int64_t>{3, 2, 1}));
    EXPECT_EQ(trash->totalSize(), 123);
}

TEST(VLContainer, setOrderedPhotosRebuildsBothLists)
{
    VarnTestSnapshot snapshot;
    VLPhoto* shown = snapshot.insertPhoto(4, true);
    VLPhoto* hidden = snapshot.insertPhoto(9, false);
    VLAlbum* album = snapshot.insertAlbum(1);
    album->addPhotoWithID(1, true);
    album->setOrderedPhotos({hidden, shown});
    EXPECT_EQ(containerIDsOf(album->photoIDList()), (std::vector<std::int64_t>{9, 4}));
    EXPECT_EQ(containerIDsOf(album->visiblePhotoIDList()), (std::vector<std::int64_t>{4}));
    EXPECT_EQ(containerIDsOf(album->orderedPhotos()), (std::vector<std::int64_t>{9, 4}));
}

TEST(VLContainer, copiesIntoAnotherSnapshotAsTheGivenType)
{
    vlcontainertest::ScopedServices services;
    services->libraryPath = QStringLiteral("/Libraries/Source.photolibrary");
    VarnTestSnapshot source;
    VarnTestSnapshot destination;
    auto* smart = dynamic_cast<VLSmartAlbum*>(source.insertAlbum(12, fourCC("smrt"), QStringLiteral("Best")));
    ASSERT_TRUE(smart);
    smart->setComment(QStringLiteral("five stars"));
    smart->setGuid(QStringLiteral("GUID-12"));
    smart->addPhotoWithID(1, true);

    // Copied as a plain album: its own attributes, the new type, no id, empty
    // lists, and the source library's path.
    VLContainer* copy = smart->createCopyInManagedObjectContext(destination.context(), fourCC("albm"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->managedObjectContext(), destination.context());
    auto* album = dynamic_cast<VLAlbum*>(copy);
    ASSERT_TRUE(album);
    EXPECT_FALSE(dynamic_cast<VLSmartAlbum*>(copy));
    EXPECT_EQ(album->name(), "Best");
    EXPECT_EQ(album->comment(), "five stars");
    EXPECT_EQ(album->guid(), "GUID-12");
    EXPECT_EQ(album->containerType(), fourCC("albm"));
    EXPECT_FALSE(album->id().has_value());
    ASSERT_TRUE(album->photoIDList());
    EXPECT_EQ(album->photoIDList()->count(), 0u);
    ASSERT_TRUE(album->visiblePhotoIDList());
    EXPECT_EQ(album->visiblePhotoIDList()->count(), 0u);
    EXPECT_EQ(album->originalLibraryPath(), "/Libraries/Source.photolibrary");

    // A container that came from elsewhere keeps naming where it came from.
    smart->setOriginalLibraryPath(QStringLiteral("/Libraries/First.photolibrary"));
    EXPECT_EQ(smart->createCopyInManagedObjectContext(destination.context(), fourCC("albm"))->originalLibraryPath(),
              "/Libraries/First.photolibrary");

    // A plain album lacks what a smart album copies.
    VLAlbum* plain = source.insertAlbum(13, fourCC("albm"), QStringLiteral("Plain"));
    EXPECT_THROW(plain->createCopyInManagedObjectContext(destination.context(), fourCC("smrt")), platform::Exception);
    EXPECT_TRUE(destination.save());
}

TEST(VLContainer, originalLibraryIsLookedUpUntilFound)
{
    vlcontainertest::ScopedServices services;
    VarnTestSnapshot snapshot;
    VLAlbum* album = snapshot.insertAlbum(1);
    EXPECT_FALSE(album->originalLibrary());  // no path, no lookup
    EXPECT_TRUE(services->askedPaths.isEmpty());

    album->setOriginalLibraryPath(QStringLiteral("/Libraries/Old.photolibrary"));
    EXPECT_FALSE(album->originalLibrary());
    EXPECT_FALSE(album->originalLibrary());
    EXPECT_EQ(services->askedPaths.size(), 2);

    // The catalogue's record stands in as an opaque pointer: only its
    // identity matters here.
    auto owner = std::make_shared<int>(0);
    const std::shared_ptr<VLLibrary> library(owner, reinterpret_cast<VLLibrary*>(owner.get()));
    services->libraries[QStringLiteral("/Libraries/Old.photolibrary")] = library;
    EXPECT_EQ(album->originalLibrary(), library);
    EXPECT_EQ(album->originalLibrary(), library);
    EXPECT_EQ(services->askedPaths.size(), 3);
}
