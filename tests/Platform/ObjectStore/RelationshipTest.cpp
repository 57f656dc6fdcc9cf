#include "ObjectStoreTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "support/TestSupport.h"
#include "tests/Platform/ObjectStore/TestModel/TestAlbum.h"
#include "tests/Platform/ObjectStore/TestModel/TestEvent.h"
#include "tests/Platform/ObjectStore/TestModel/TestImageFile.h"
#include "tests/Platform/ObjectStore/TestModel/TestKeyword.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"

#include <gtest/gtest.h>

using ostest::objects;
using ostest::objectsIn;
using ostest::objectsOf;
using platform::KeyValueChange;
using platform::KeyValueChangeKind;
using platform::Value;

namespace {

class Relationships : public ::testing::Test
{
protected:
    std::shared_ptr<platform::ManagedObjectContext> context = ostest::makeContext();
    TestPhoto* newPhoto() { return TestPhoto::insertInManagedObjectContext(context.get()); }
    TestEvent* newEvent() { return TestEvent::insertInManagedObjectContext(context.get()); }
    TestKeyword* newKeyword() { return TestKeyword::insertInManagedObjectContext(context.get()); }
};

// What observers of one key heard.
struct Heard {
    std::vector<KeyValueChange> changes;
    platform::ObservationCallback callback()
    {
        return [this](platform::Object&, const KeyValueChange& change) { changes.push_back(change); };
    }
};

constexpr platform::ObservingOptions OldNew = platform::ObservingOption::Old | platform::ObservingOption::New;

} // namespace

TEST_F(Relationships, oneToOneStaysInStepFromEitherSide)
{
    TestEvent* summer = newEvent();
    TestEvent* winter = newEvent();
    TestPhoto* beach = newPhoto();
    TestPhoto* snow = newPhoto();

    summer->setKeyPhoto(beach);
    EXPECT_EQ(beach->keyPhotoOfEvent(), summer);

    // From the other side; the event's previous key photo is released.
    snow->setKeyPhotoOfEvent(summer);
    EXPECT_EQ(summer->keyPhoto(), snow);
    EXPECT_EQ(beach->keyPhotoOfEvent(), nullptr);

    // Taking a partner that has one already: the old partner loses it.
    winter->setKeyPhoto(beach);
    summer->setKeyPhoto(beach);
    EXPECT_EQ(winter->keyPhoto(), nullptr);
    EXPECT_EQ(snow->keyPhotoOfEvent(), nullptr);
    EXPECT_EQ(beach->keyPhotoOfEvent(), summer);

    // Through key-value coding, and cleared.
    winter->setValue(Value::fromObject(snow), "keyPhoto");
    EXPECT_EQ(snow->keyPhotoOfEvent(), winter);
    snow->setKeyPhotoOfEvent(nullptr);
    EXPECT_EQ(winter->keyPhoto(), nullptr);
}

TEST_F(Relationships, oneToManyStaysInStepFromEitherSide)
{
    TestEvent* trip = newEvent();
    TestEvent* party = newEvent();
    TestPhoto* a = newPhoto();
    TestPhoto* b = newPhoto();
    TestPhoto* c = newPhoto();

    a->setEvent(trip);                 // the to-one side
    trip->addPhotosObject(b);          // the to-many side
    party->photosSet().addObject(Value::fromObject(c));  // the live set
    EXPECT_EQ(objectsOf(trip->photos()), objects(a, b));
    EXPECT_EQ(b->event(), trip);
    EXPECT_EQ(c->event(), party);

    // Moving a photo from one event to another, from either side.
    b->setEvent(party);
    EXPECT_EQ(objectsOf(trip->photos()), objects(a));
    EXPECT_EQ(objectsOf(party->photos()), objects(b, c));
    trip->addPhotosObject(c);
    EXPECT_EQ(objectsOf(party->photos()), objects(b));
    EXPECT_EQ(c->event(), trip);

    // Replacing the whole set: photos left out lose their event.
    trip->setPhotos({b});
    EXPECT_EQ(a->event(), nullptr);
    EXPECT_EQ(c->event(), nullptr);
    EXPECT_EQ(b->event(), trip);
    EXPECT_TRUE(party->photos().empty());
    party->setValue(Value(platform::ValueSet{Value::fromObject(a), Value::fromObject(c)}), "photos");
    EXPECT_EQ(objectsIn(party->valueForKey("photos")), objects(a, c));
    EXPECT_EQ(a->event(), party);

    trip->removePhotosObject(b);
    EXPECT_EQ(b->event(), nullptr);
    party->photosSet().removeObject(Value::fromObject(a));
    EXPECT_EQ(a->event(), nullptr);
    EXPECT_EQ(party->valueForKeyPath("photos.@count"), Value::integer(1));
}

TEST_F(Relationships, manyToManyStaysInStepFromEitherSide)
{
    TestPhoto* a = newPhoto();
    TestPhoto* b = newPhoto();
    TestKeyword* sea = newKeyword();
    TestKeyword* sky = newKeyword();

    a->keywordsSet().addObject(Value::fromObject(sea));  // as snapshot code does
    EXPECT_EQ(objectsOf(sea->photos()), objects(a));
    sky->addPhotosObject(a);
    sky->addPhotosObject(b);
    EXPECT_EQ(objectsOf(a->keywords()), objects(sea, sky));
    EXPECT_EQ(objectsOf(b->keywords()), objects(sky));

    a->setKeywords({sky});
    EXPECT_TRUE(sea->photos().empty());
    EXPECT_EQ(objectsOf(sky->photos()), objects(a, b));
    sky->photosSet().removeObject(Value::fromObject(a));
    EXPECT_TRUE(a->keywords().empty());
    EXPECT_TRUE(sky->photos().contains(b));

    // Adding what is there already changes nothing.
    b->addKeywordsObject(sky);
    EXPECT_EQ(sky->photos().size(), 1u);
}

TEST_F(Relationships, largeSetsKeepMembershipExact)
{
    // Past a few dozen members a set is indexed; removals move members around.
    TestKeyword* keyword = newKeyword();
    std::vector<TestPhoto*> photos;
    for (int i = 0; i < 200; ++i) {
        photos.push_back(newPhoto());
        photos.back()->addKeywordsObject(keyword);
    }
    for (int i = 0; i < 200; i += 3)
        keyword->removePhotosObject(photos[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 200; ++i) {
        const bool expected = i % 3 != 0;
        EXPECT_EQ(keyword->photos().contains(photos[static_cast<std::size_t>(i)]), expected) << i;
        EXPECT_EQ(photos[static_cast<std::size_t>(i)]->keywords().contains(keyword), expected) << i;
    }
    EXPECT_EQ(keyword->photos().size(), 133u);
    EXPECT_EQ(objectsOf(keyword->photos()).size(), 133);
}

TEST_F(Relationships, observersOfBothSidesHearOneChangeEach)
{
    TestEvent* trip = newEvent();
    TestEvent* party = newEvent();
    TestPhoto* photo = newPhoto();
    photo->setEvent(party);

    Heard event;
    Heard tripPhotos;
    Heard partyPhotos;
    auto t1 = platform::observe(*photo, "event", OldNew, event.callback());
    auto t2 = platform::observe(*trip, "photos", OldNew, tripPhotos.callback());
    auto t3 = platform::observe(*party, "photos", OldNew, partyPhotos.callback());

    trip->addPhotosObject(photo);
    ASSERT_EQ(event.changes.size(), 1u);
    EXPECT_EQ(event.changes[0].kind, KeyValueChangeKind::Setting);
    EXPECT_EQ(event.changes[0].oldValue.object().get(), party);
    EXPECT_EQ(event.changes[0].newValue.object().get(), trip);
    ASSERT_EQ(tripPhotos.changes.size(), 1u);
    EXPECT_EQ(tripPhotos.changes[0].kind, KeyValueChangeKind::Insertion);
    EXPECT_EQ(objectsIn(tripPhotos.changes[0].newValue), objects(photo));
    ASSERT_EQ(partyPhotos.changes.size(), 1u);
    EXPECT_EQ(partyPhotos.changes[0].kind, KeyValueChangeKind::Removal);
    EXPECT_EQ(objectsIn(partyPhotos.changes[0].oldValue), objects(photo));

    // Through the mutable set proxy: still one notice for the proxy's own key.
    trip->photosSet().removeObject(Value::fromObject(photo));
    EXPECT_EQ(tripPhotos.changes.size(), 2u);
    EXPECT_EQ(event.changes.size(), 2u);
    EXPECT_TRUE(event.changes[1].newValue.isNone() || event.changes[1].newValue.isNull());

    // Key paths through a relationship follow it.
    Heard eventName;
    auto t4 = platform::observe(*photo, "event.name", platform::ObservingOption::New, eventName.callback());
    photo->setEvent(trip);
    trip->setName("Trip");
    EXPECT_EQ(eventName.changes.size(), 2u);
    EXPECT_EQ(eventName.changes.back().newValue, Value("Trip"));
}

TEST_F(Relationships, typedAndPlainObjectsRelate)
{
    // Face blobs have no class of their own: their side is generic storage.
    TestPhoto* photo = newPhoto();
    platform::ManagedObject* blob =
        platform::EntityDescription::insertNewObjectForEntityForName("TestFaceBlob", context.get());
    blob->setValue(Value::fromObject(photo), "photo");
    EXPECT_EQ(objectsOf(photo->faceBlobs()), objects(blob));
    photo->removeFaceBlobsObject(blob);
    EXPECT_TRUE(blob->valueForKey("photo").isNone());
    photo->addFaceBlobsObject(blob);
    EXPECT_EQ(blob->valueForKey("photo").object().get(), photo);
}

TEST_F(Relationships, refusesObjectsOfOtherEntitiesAndContexts)
{
    TestPhoto* photo = newPhoto();
    TestKeyword* keyword = newKeyword();
    auto* file = TestImageFile::insertInManagedObjectContext(context.get());
    EXPECT_THROW(photo->setValue(Value::fromObject(keyword), "event"), platform::Exception);
    EXPECT_THROW(photo->imageFilesSet().addObject(Value::fromObject(keyword)), platform::Exception);

    auto other = ostest::makeContext();
    auto* stranger = TestPhoto::insertInManagedObjectContext(other.get());
    EXPECT_THROW(file->setPhoto(stranger), platform::Exception);
    EXPECT_EQ(file->photo(), nullptr);
    EXPECT_TRUE(stranger->imageFiles().empty());

    // A subentity's object fits a relationship to its superentity.
    auto* smart = platform::EntityDescription::insertNewObjectForEntityForName("TestSmartAlbum", context.get());
    photo->addAlbumsObject(static_cast<TestAlbum*>(smart));
    EXPECT_EQ(objectsIn(smart->valueForKey("photos")), objects(photo));
}

TEST_F(Relationships, changingARelationshipWhileIteratingItsViewFails)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the check is made in debug builds only";
#else
    TestKeyword* keyword = newKeyword();
    for (int i = 0; i < 3; ++i)
        keyword->addPhotosObject(newPhoto());
    EXPECT_THROW(
        {
            for (TestPhoto* photo : keyword->photos())
                keyword->removePhotosObject(photo);
        },
        platform::Exception);
    // A copy may be changed freely.
    for (TestPhoto* photo : keyword->photos().toVector())
        keyword->removePhotosObject(photo);
    EXPECT_TRUE(keyword->photos().empty());
#endif
}
