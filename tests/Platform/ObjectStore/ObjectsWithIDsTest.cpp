#include "ObjectStoreTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "support/TestSupport.h"
#include "tests/Platform/ObjectStore/TestModel/TestKeyword.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"
#include "tests/Platform/ObjectStore/TestModel/TestSmartAlbum.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using ostest::describe;
using platform::ErrorPtr;
using platform::ManagedObject;
using platform::ManagedObjectID;

namespace {

class ObjectsWithIDsTest : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
    QString path = folder.filePath("Library.varndb");

    // URIs of the saved objects, written by one stack and read by fresh ones.
    std::vector<QUrl> photoURIs;
    QUrl smartAlbumURI;
    QString storeIdentifier;

    void SetUp() override
    {
        auto stack = ostest::openStore(path);
        std::vector<TestPhoto*> photos;
        for (int i = 0; i < 300; ++i) {
            auto* photo = TestPhoto::insertInManagedObjectContext(stack.context.get());
            photo->setName(QStringLiteral("Photo %1").arg(i));
            photos.push_back(photo);
        }
        auto* album = TestSmartAlbum::insertInManagedObjectContext(stack.context.get());
        album->setQuery("rating > 3");
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
        for (TestPhoto* photo : photos)
            photoURIs.push_back(photo->objectID().URIRepresentation());
        smartAlbumURI = album->objectID().URIRepresentation();
        storeIdentifier = stack.store->identifier();
    }

    static ManagedObjectID idFor(platform::ManagedObjectContext& context, const QUrl& uri)
    {
        return context.managedObjectIDForURIRepresentation(uri);
    }
};

} // namespace

// Each ID answers what objectWithID() answers for it, in order, with no
// statement run for entities without subentities.
TEST_F(ObjectsWithIDsTest, answersAsObjectWithIDForEveryKindOfID)
{
    auto stack = ostest::openStore(path);
    int statements = 0;
    stack.coordinator->setTraceCallback([&](const QString&, const platform::ValueArray&) { ++statements; });
    auto context = platform::ManagedObjectContext::create(stack.coordinator);
    auto* inserted = TestKeyword::insertInManagedObjectContext(context.get());
    auto* registered = static_cast<TestPhoto*>(context->objectWithID(idFor(*context, photoURIs[1])));
    ASSERT_TRUE(registered);
    registered->setName("Changed here");
    statements = 0;

    struct Case {
        const char* what;
        ManagedObjectID id;
        const char* entity;  // of the answer; null when there is none
    };
    const QString superURI =
        QString("x-objectstore://%1/TestContainer/p%2").arg(storeIdentifier).arg(idFor(*context, smartAlbumURI).key());
    const std::vector<Case> cases = {
        {"saved photo", idFor(*context, photoURIs[0]), "TestPhoto"},
        {"photo registered with changes", idFor(*context, photoURIs[1]), "TestPhoto"},
        {"same photo twice", idFor(*context, photoURIs[0]), "TestPhoto"},
        {"inserted object's temporary ID", inserted->objectID(), "TestKeyword"},
        {"smart album through its abstract superentity", idFor(*context, QUrl(superURI)), "TestSmartAlbum"},
        {"smart album by its own entity", idFor(*context, smartAlbumURI), "TestSmartAlbum"},
        {"missing key", idFor(*context, QUrl(QString("x-objectstore://%1/TestPhoto/p999999").arg(storeIdentifier))),
         "TestPhoto"},
        {"another store",
         idFor(*context, QUrl("x-objectstore://00000000-0000-0000-0000-000000000000/TestPhoto/p1")), nullptr},
        {"null ID", ManagedObjectID(), nullptr},
    };
    std::vector<ManagedObjectID> ids;
    for (const Case& c : cases)
        ids.push_back(c.id);

    const std::vector<ManagedObject*> objects = context->objectsWithIDs(ids);
    ASSERT_EQ(objects.size(), cases.size());
    int superentityReads = statements;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        if (!cases[i].entity) {
            EXPECT_EQ(objects[i], nullptr);
            continue;
        }
        ASSERT_TRUE(objects[i]);
        EXPECT_EQ(objects[i]->entity()->name(), cases[i].entity);
        EXPECT_EQ(objects[i]->managedObjectContext(), context.get());
        // One object per ID: asking again (either way) finds the same one.
        EXPECT_EQ(context->objectWithID(cases[i].id), objects[i]);
    }
    EXPECT_EQ(objects[0], objects[2]);
    EXPECT_EQ(objects[1], registered);
    EXPECT_EQ(registered->name(), "Changed here");
    EXPECT_EQ(objects[3], inserted);
    EXPECT_EQ(objects[4], objects[5]);
    // Only the superentity's ID needed a read (which entity the row is); the
    // album's own ID then finds the object it made.
    EXPECT_EQ(superentityReads, 1);
    EXPECT_EQ(context->objectsWithIDs(ids), objects);

    // Faults load their row on first use; a missing one says it is inaccessible.
    EXPECT_TRUE(objects[0]->isFault());
    EXPECT_EQ(static_cast<TestPhoto*>(objects[0])->name(), "Photo 0");
    EXPECT_EQ(dynamic_cast<TestSmartAlbum*>(objects[5])->query(), "rating > 3");
    try {
        (void)static_cast<TestPhoto*>(objects[6])->name();
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::ObjectInaccessibleException);
    }
}

// Many faults at once, some registered already: one object each, usable like
// any other (read, fetched, deleted and saved, reset).
TEST_F(ObjectsWithIDsTest, manyFaultsJoinTheContextLikeOthers)
{
    auto stack = ostest::openStore(path);
    auto& context = *stack.context;
    // Some photos registered first, by fetch and one by one.
    ErrorPtr error;
    auto* early = static_cast<TestPhoto*>(context.existingObjectWithID(idFor(context, photoURIs[10]), &error));
    ASSERT_TRUE(early) << describe(error);
    ManagedObject* single = context.objectWithID(idFor(context, photoURIs[20]));

    // Several batches, the later ones overlapping the earlier.
    std::vector<ManagedObject*> all;
    for (const auto& [first, last] : std::vector<std::pair<int, int>>{{0, 50}, {40, 41}, {30, 300}}) {
        std::vector<ManagedObjectID> ids;
        for (int i = first; i < last; ++i)
            ids.push_back(idFor(context, photoURIs[std::size_t(i)]));
        const std::vector<ManagedObject*> batch = context.objectsWithIDs(ids);
        ASSERT_EQ(batch.size(), ids.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            ASSERT_TRUE(batch[i]);
            EXPECT_EQ(batch[i]->objectID(), ids[i]);
        }
        all.insert(all.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(all[10], early);
    EXPECT_EQ(all[20], single);
    EXPECT_EQ(context.registeredObjectCount(), photoURIs.size());
    EXPECT_EQ(std::set<ManagedObject*>(all.begin(), all.end()).size(), photoURIs.size());

    // A fetch answers the same objects, filled.
    const std::vector<ManagedObject*> fetched = ostest::fetchAll(context, "TestPhoto");
    EXPECT_EQ(std::set<ManagedObject*>(fetched.begin(), fetched.end()),
              std::set<ManagedObject*>(all.begin(), all.end()));
    EXPECT_EQ(static_cast<TestPhoto*>(all.back())->name(), "Photo 299");

    // Deleting batch-made objects and saving takes them out of the context.
    context.deleteObject(all[0]);
    context.deleteObject(all.back());
    ASSERT_TRUE(ostest::saveOrFail(context));
    EXPECT_EQ(context.registeredObjectCount(), photoURIs.size() - 2);
    auto reopened = ostest::openStore(path);
    EXPECT_EQ(ostest::fetchAll(*reopened.context, "TestPhoto").size(), photoURIs.size() - 2);

    context.reset();
    EXPECT_EQ(context.registeredObjectCount(), 0u);
    const std::vector<ManagedObject*> again = context.objectsWithIDs({idFor(context, photoURIs[5])});
    ASSERT_TRUE(again[0]);
    EXPECT_EQ(static_cast<TestPhoto*>(again[0])->name(), "Photo 5");
}

// With room for the batch prepared on another thread (as a search does),
// some of the photos held already: the batch answers what objectWithID()
// answers one by one in a context of its own, values and all.
TEST_F(ObjectsWithIDsTest, batchInPreparedRoomAnswersAsOneByOne)
{
    auto batchStack = ostest::openStore(path);
    auto singleStack = ostest::openStore(path);
    auto& context = *batchStack.context;
    const platform::EntityDescription& photoEntity =
        *context.managedObjectModel()->entityForName(QStringLiteral("TestPhoto"));
    ManagedObject* held = context.objectWithID(idFor(context, photoURIs[7]));
    std::vector<QUrl> uris = photoURIs;
    uris.push_back(photoURIs[3]);
    std::vector<ManagedObjectID> ids;
    for (const QUrl& uri : uris)
        ids.push_back(idFor(context, uri));

    std::thread preparing([&] { context.prepareRoomForObjects(photoEntity, ids.size()); });
    preparing.join();
    const std::vector<ManagedObject*> batch = context.objectsWithIDs(ids);
    ASSERT_EQ(batch.size(), ids.size());
    EXPECT_EQ(batch[7], held);
    EXPECT_EQ(batch.back(), batch[3]);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        ManagedObject* single = singleStack.context->objectWithID(idFor(*singleStack.context, uris[i]));
        ASSERT_TRUE(batch[i] && single);
        EXPECT_EQ(batch[i]->objectID().URIRepresentation(), single->objectID().URIRepresentation());
        EXPECT_EQ(batch[i]->entity(), single->entity());
        EXPECT_EQ(static_cast<TestPhoto*>(batch[i])->name(), static_cast<TestPhoto*>(single)->name());
    }
}

// A context without store holds only the objects inserted in it.
TEST_F(ObjectsWithIDsTest, contextWithoutStoreAnswersItsOwnObjects)
{
    auto context = ostest::makeContext();
    auto* keyword = TestKeyword::insertInManagedObjectContext(context.get());
    auto stack = ostest::openStore(path);
    const std::vector<ManagedObject*> objects =
        context->objectsWithIDs({keyword->objectID(), idFor(*stack.context, photoURIs[0])});
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], keyword);
    EXPECT_EQ(objects[1], nullptr);
}
