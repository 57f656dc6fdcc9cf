#include "ObjectStoreTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "support/TestSupport.h"
#include "tests/Platform/ObjectStore/TestModel/TestAlbum.h"
#include "tests/Platform/ObjectStore/TestModel/TestEvent.h"
#include "tests/Platform/ObjectStore/TestModel/TestImageFile.h"
#include "tests/Platform/ObjectStore/TestModel/TestKeyword.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"

#include <gtest/gtest.h>

using ostest::objects;
using ostest::objectsOf;
using platform::Value;

namespace {

class DeleteRules : public ::testing::Test
{
protected:
    std::shared_ptr<platform::ManagedObjectContext> context = ostest::makeContext();

    // Saves, failing the test when the save fails.
    void save()
    {
        platform::ErrorPtr error;
        ASSERT_TRUE(context->save(&error)) << (error ? error->localizedDescription().toStdString() : "");
    }
};

} // namespace

TEST_F(DeleteRules, nullifyRemovesTheObjectFromItsInverse)
{
    auto* event = TestEvent::insertInManagedObjectContext(context.get());
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    auto* other = TestPhoto::insertInManagedObjectContext(context.get());
    auto* keyword = TestKeyword::insertInManagedObjectContext(context.get());
    photo->setEvent(event);
    other->setEvent(event);
    photo->addKeywordsObject(keyword);
    event->setKeyPhoto(photo);
    save();

    context->deleteObject(photo);
    EXPECT_TRUE(photo->isDeleted());
    EXPECT_EQ(event->keyPhoto(), photo);  // rules run at processPendingChanges
    context->processPendingChanges();
    EXPECT_EQ(objectsOf(event->photos()), objects(other));
    EXPECT_EQ(event->keyPhoto(), nullptr);
    EXPECT_TRUE(keyword->photos().empty());
    EXPECT_EQ(photo->event(), nullptr);
    // The deleted object's committed values are still those it was saved with.
    EXPECT_EQ(photo->committedValuesForKeys({"event"}).at("event").object().get(), event);
    EXPECT_EQ(ostest::objectsIn(photo->committedValuesForKeys({"keywords"}).at("keywords")), objects(keyword));
    // The objects that lost the photo count as updated.
    EXPECT_EQ(objectsOf(context->updatedObjects()), objects(event, keyword));
    EXPECT_EQ(photo->hookCounts().prepareForDeletion, 1);
}

TEST_F(DeleteRules, cascadeDeletesTheDestinationsAndTheirs)
{
    auto* root = TestAlbum::insertInManagedObjectContext(context.get());
    auto* folder = TestAlbum::insertInManagedObjectContext(context.get());
    auto* leaf = TestAlbum::insertInManagedObjectContext(context.get());
    auto* sibling = TestAlbum::insertInManagedObjectContext(context.get());
    folder->setParentAlbum(root);
    leaf->setParentAlbum(folder);
    sibling->setParentAlbum(root);
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    auto* file = TestImageFile::insertInManagedObjectContext(context.get());
    auto* blob = platform::EntityDescription::insertNewObjectForEntityForName("TestFaceBlob", context.get());
    file->setPhoto(photo);
    blob->setValue(Value::fromObject(photo), "photo");
    photo->addAlbumsObject(leaf);
    save();

    context->deleteObject(folder);
    context->deleteObject(photo);
    context->processPendingChanges();
    EXPECT_EQ(objectsOf(context->deletedObjects()), objects(folder, leaf, photo, file, blob));
    EXPECT_EQ(objectsOf(root->childAlbums()), objects(sibling));
    EXPECT_EQ(file->photo(), nullptr);
    EXPECT_TRUE(leaf->photos().empty());

    save();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(context->registeredObjectCount(), 2u);
    EXPECT_EQ(objectsOf(context->registeredObjects()), objects(root, sibling));
}

TEST_F(DeleteRules, denyFailsTheSaveWhileTheRelationshipHoldsObjects)
{
    auto* event = TestEvent::insertInManagedObjectContext(context.get());
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    photo->setEvent(event);
    save();

    context->deleteObject(event);
    context->processPendingChanges();
    EXPECT_EQ(photo->event(), event);  // left in place

    platform::ErrorPtr error;
    EXPECT_FALSE(context->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::CocoaErrorDomain);
    EXPECT_EQ(error->code(), platform::ObjectStoreErrorCode::ValidationRelationshipDeniedDelete);
    EXPECT_EQ(error->userInfo().at(platform::ValidationKeyErrorKey), Value("photos"));
    EXPECT_EQ(error->userInfo().at(platform::ValidationObjectErrorKey).object().get(), event);
    // Nothing was committed.
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(objectsOf(context->deletedObjects()), objects(event));
    EXPECT_EQ(event->managedObjectContext(), context.get());

    // Once the relationship is empty, the deletion saves.
    photo->setEvent(nullptr);
    save();
    EXPECT_EQ(event->managedObjectContext(), nullptr);
}

TEST_F(DeleteRules, noActionLeavesTheInverseAndTheObjectStaysSafeToReach)
{
    auto* keyword = TestKeyword::insertInManagedObjectContext(context.get());
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    keyword->setName("Sea");
    photo->addKeywordsObject(keyword);
    save();

    context->deleteObject(keyword);
    context->processPendingChanges();
    EXPECT_TRUE(photo->keywords().contains(keyword));
    EXPECT_TRUE(context->updatedObjects().empty());
    save();

    // The photo still points at the keyword, which is now unusable but not freed.
    ASSERT_TRUE(photo->keywords().contains(keyword));
    EXPECT_TRUE(keyword->isFault());
    EXPECT_EQ(keyword->managedObjectContext(), nullptr);
    try {
        (void)keyword->name();
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::ObjectInaccessibleException);
    }
    EXPECT_THROW(keyword->setName("Sky"), platform::Exception);
    EXPECT_THROW(photo->addKeywordsObject(keyword), platform::Exception);
}

TEST_F(DeleteRules, objectsDropDeletedAndSavedObjectsWithoutTouchingThem)
{
    auto* keyword = TestKeyword::insertInManagedObjectContext(context.get());
    auto* kept = TestKeyword::insertInManagedObjectContext(context.get());
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    auto* file = TestImageFile::insertInManagedObjectContext(context.get());
    photo->setKeywords({keyword, kept});
    file->setPhoto(photo);
    save();
    context->deleteObject(keyword);  // noAction: the photo keeps it
    save();

    // Dropping it changes the photo alone.
    photo->removeKeywordsObject(keyword);
    EXPECT_EQ(objectsOf(photo->keywords()), objects(kept));
    save();

    // Deleting a photo that still holds a deleted keyword runs every rule.
    auto* other = TestPhoto::insertInManagedObjectContext(context.get());
    auto* otherFile = TestImageFile::insertInManagedObjectContext(context.get());
    auto* gone = TestKeyword::insertInManagedObjectContext(context.get());
    other->setKeywords({gone, kept});
    otherFile->setPhoto(other);
    save();
    context->deleteObject(gone);
    save();
    context->deleteObject(other);
    save();
    EXPECT_TRUE(otherFile->isDeleted());
    EXPECT_FALSE(kept->photos().contains(other));
    EXPECT_EQ(objectsOf(kept->photos()), objects(photo));
}

TEST_F(DeleteRules, saveFailsWhileAnObjectRelatesToADeletedOne)
{
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    save();
    // The event's deny rule keeps it from nullifying the photo: deleted while
    // new, it would leave the photo pointing at nothing.
    auto* event = TestEvent::insertInManagedObjectContext(context.get());
    photo->setEvent(event);
    context->deleteObject(event);
    platform::ErrorPtr error;
    EXPECT_FALSE(context->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::ObjectStoreErrorCode::ManagedObjectReferentialIntegrity);
    EXPECT_EQ(error->userInfo().at(platform::ValidationObjectErrorKey).object().get(), photo);
    EXPECT_TRUE(photo->isUpdated());
    photo->setEvent(nullptr);
    save();
}

TEST_F(DeleteRules, aNewObjectDeletedBeforeSavingVanishes)
{
    auto* event = TestEvent::insertInManagedObjectContext(context.get());
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    photo->setEvent(event);
    context->deleteObject(photo);
    EXPECT_TRUE(photo->isDeleted());
    EXPECT_FALSE(photo->isInserted());
    EXPECT_EQ(objectsOf(context->insertedObjects()), objects(event));
    EXPECT_TRUE(context->deletedObjects().empty());

    context->processPendingChanges();
    EXPECT_TRUE(event->photos().empty());
    EXPECT_EQ(photo->managedObjectContext(), nullptr);
    EXPECT_EQ(objectsOf(context->registeredObjects()), objects(event));
    EXPECT_EQ(context->objectWithID(photo->objectID()), nullptr);
    // Still readable: it was never saved, so it was not turned into a fault.
    EXPECT_EQ(photo->ratingValue(), 0);
    // Deleting it again changes nothing.
    context->deleteObject(photo);
    save();
    EXPECT_EQ(photo->hookCounts().willSave, 0);
}
