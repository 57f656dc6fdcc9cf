#include "ObjectStoreTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "support/TestSupport.h"
#include "tests/Platform/ObjectStore/TestModel/TestAlbum.h"
#include "tests/Platform/ObjectStore/TestModel/TestEvent.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"
#include "tests/Platform/ObjectStore/TestModel/TestSmartAlbum.h"

#include <gtest/gtest.h>

using ostest::objects;
using ostest::objectsOf;
using platform::FetchRequest;
using platform::ManagedObject;

namespace {

class Fetching : public ::testing::Test
{
protected:
    void SetUp() override
    {
        album = TestAlbum::insertInManagedObjectContext(context.get());
        smart = TestSmartAlbum::insertInManagedObjectContext(context.get());
        book = static_cast<TestAlbum*>(
            platform::EntityDescription::insertNewObjectForEntityForName("TestBookAlbum", context.get()));
        event = TestEvent::insertInManagedObjectContext(context.get());
        album->setIdValue(3);
        smart->setIdValue(1);
        book->setIdValue(2);
        event->setIdValue(4);
        for (int i = 0; i < 10; ++i) {
            auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
            photo->setIdValue(10 - i);
            photo->setRatingValue(static_cast<std::int16_t>(i % 3));
            photos.push_back(photo);
        }
    }

    std::vector<ManagedObject*> fetch(const FetchRequest& request)
    {
        platform::ErrorPtr error;
        auto result = context->executeFetchRequest(request, &error);
        EXPECT_TRUE(result.has_value());
        EXPECT_FALSE(error);
        return result.value_or(std::vector<ManagedObject*>());
    }

    static std::vector<int> ids(const std::vector<ManagedObject*>& objects)
    {
        std::vector<int> result;
        for (ManagedObject* object : objects)
            result.push_back(object->valueForKey("id").toInt());
        return result;
    }

    std::shared_ptr<platform::ManagedObjectContext> context = ostest::makeContext();
    TestAlbum* album = nullptr;
    TestSmartAlbum* smart = nullptr;
    TestAlbum* book = nullptr;
    TestEvent* event = nullptr;
    std::vector<TestPhoto*> photos;
};

bool byID(const ManagedObject& a, const ManagedObject& b)
{
    return a.valueForKey("id").toInt() < b.valueForKey("id").toInt();
}

} // namespace

TEST_F(Fetching, byEntityWithOrWithoutSubentities)
{
    FetchRequest albums("TestAlbum");
    EXPECT_EQ(objectsOf(fetch(albums)), objects(album, smart, book));
    albums.setIncludesSubentities(false);
    EXPECT_EQ(objectsOf(fetch(albums)), objects(album));

    // From an abstract entity down: albums of every kind and events.
    FetchRequest containers(TestContainer::entityInManagedObjectContext(context.get()));
    containers.setSortComparator(byID);
    EXPECT_EQ(ids(fetch(containers)), (std::vector<int>{1, 2, 3, 4}));
    containers.setIncludesSubentities(false);
    EXPECT_TRUE(fetch(containers).empty());

    EXPECT_EQ(context->countForFetchRequest(FetchRequest("TestPhoto")), 10u);
    EXPECT_THROW(context->executeFetchRequest(FetchRequest("TestNothing")), platform::Exception);
    EXPECT_THROW(context->executeFetchRequest(FetchRequest()), platform::Exception);
}

TEST_F(Fetching, filtersSortsAndPages)
{
    FetchRequest request = FetchRequest::fetchRequestWithEntityName("TestPhoto");
    request.setFilter([](const ManagedObject& object) {
        return static_cast<const TestPhoto&>(object).ratingValue() == 1;
    });
    request.setSortComparator(byID);
    EXPECT_EQ(ids(fetch(request)), (std::vector<int>{3, 6, 9}));

    request.setFilter(nullptr);
    request.setFetchOffset(2);
    request.setFetchLimit(3);
    EXPECT_EQ(ids(fetch(request)), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(context->countForFetchRequest(request), 3u);
    request.setFetchOffset(9);
    EXPECT_EQ(ids(fetch(request)), (std::vector<int>{10}));
    request.setFetchOffset(20);
    EXPECT_TRUE(fetch(request).empty());
    EXPECT_EQ(context->countForFetchRequest(request), 0u);

    // A sort is stable: equal keys keep the order they had.
    FetchRequest byRating("TestPhoto");
    byRating.setSortComparator([](const ManagedObject& a, const ManagedObject& b) {
        return static_cast<const TestPhoto&>(a).ratingValue() > static_cast<const TestPhoto&>(b).ratingValue();
    });
    const auto sorted = fetch(byRating);
    ASSERT_EQ(sorted.size(), 10u);
    EXPECT_EQ(static_cast<TestPhoto*>(sorted.front())->ratingValue(), 2);
    EXPECT_EQ(static_cast<TestPhoto*>(sorted.back())->ratingValue(), 0);
}

TEST_F(Fetching, seesInsertionsAndDeletionsNotYetSaved)
{
    ASSERT_TRUE(context->save());
    context->deleteObject(photos[0]);
    context->deleteObject(smart);
    auto* late = TestPhoto::insertInManagedObjectContext(context.get());
    late->setIdValue(99);

    const auto fetched = objectsOf(fetch(FetchRequest("TestPhoto")));
    EXPECT_EQ(fetched.size(), 10);
    EXPECT_TRUE(fetched.contains(late));
    EXPECT_FALSE(fetched.contains(photos[0]));
    EXPECT_EQ(objectsOf(fetch(FetchRequest("TestAlbum"))), objects(album, book));
}
