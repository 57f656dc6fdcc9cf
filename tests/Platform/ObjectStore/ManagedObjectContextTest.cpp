#include "ObjectStoreTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "support/TestSupport.h"
#include "tests/Platform/ObjectStore/TestModel/TestAlbum.h"
#include "tests/Platform/ObjectStore/TestModel/TestEvent.h"
#include "tests/Platform/ObjectStore/TestModel/TestImageFile.h"
#include "tests/Platform/ObjectStore/TestModel/TestKeyword.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"

#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <thread>

using ostest::NotificationRecorder;
using ostest::objects;
using ostest::objectsIn;
using ostest::objectsOf;
using platform::ManagedObjectContextDidSaveNotification;
using platform::ManagedObjectContextObjectsDidChangeNotification;
using platform::Value;
using platform::ValueDictionary;

namespace {

class ContextChanges : public ::testing::Test
{
protected:
    std::shared_ptr<platform::ManagedObjectContext> context = ostest::makeContext();

    void save()
    {
        platform::ErrorPtr error;
        ASSERT_TRUE(context->save(&error)) << (error ? error->localizedDescription().toStdString() : "");
    }
};

QStringList keysOf(const ValueDictionary& dictionary)
{
    QStringList keys;
    for (const auto& [key, value] : dictionary)
        keys += key;
    return keys;
}

} // namespace

TEST_F(ContextChanges, changeSetsAndCommittedValuesFollowASequenceOfEdits)
{
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    auto* event = TestEvent::insertInManagedObjectContext(context.get());
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(objectsOf(context->insertedObjects()), objects(photo, event));
    EXPECT_TRUE(photo->isInserted());

    // A new object: every property that holds a value has changed; nothing was committed.
    photo->setName("Beach");
    photo->setEvent(event);
    EXPECT_EQ(keysOf(photo->changedValues()),
              (QStringList{"event", "flagged", "hidden", "name", "rating", "rotation", "showInLibrary", "visible"}));
    EXPECT_TRUE(photo->committedValuesForKeys({"name"}).empty());
    EXPECT_TRUE(context->updatedObjects().empty());

    save();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(photo->isInserted());
    EXPECT_FALSE(photo->hasChanges());
    EXPECT_TRUE(photo->changedValues().empty());
    EXPECT_EQ(photo->committedValuesForKeys({"name", "comment", "nothing"}),
              (ValueDictionary{{"name", Value("Beach")}, {"comment", Value::null()}}));

    // Edit: the object becomes updated; committed values are those of the save.
    photo->setName("Dune");
    photo->setComment("windy");
    photo->setRatingValue(4);
    photo->setRatingValue(0);  // back to the saved value: not a changed value
    EXPECT_TRUE(photo->isUpdated());
    EXPECT_EQ(objectsOf(context->updatedObjects()), objects(photo));
    EXPECT_EQ(photo->changedValues(), (ValueDictionary{{"name", Value("Dune")}, {"comment", Value("windy")}}));
    EXPECT_EQ(photo->committedValuesForKeys({"name", "comment", "rating"}),
              (ValueDictionary{{"name", Value("Beach")}, {"comment", Value::null()}, {"rating", Value(short(0))}}));
    EXPECT_FALSE(event->isUpdated());

    // Relationship edits mark both sides; committed to-many values are the saved objects.
    auto* other = TestEvent::insertInManagedObjectContext(context.get());
    other->addPhotosObject(photo);
    EXPECT_TRUE(event->isUpdated());
    EXPECT_EQ(objectsIn(event->committedValuesForKeys({"photos"}).at("photos")), objects(photo));
    EXPECT_TRUE(event->changedValues().at("photos").set().empty());
    EXPECT_EQ(photo->committedValuesForKeys({"event"}).at("event").object().get(), event);
    EXPECT_EQ(photo->changedValues().at("event").object().get(), other);

    // Clearing a saved value reports null.
    photo->setComment(QString());
    photo->setName(QString());
    EXPECT_EQ(photo->changedValues().at("name"), Value::null());
    EXPECT_FALSE(photo->changedValues().contains("comment"));  // nil then, nil now

    save();
    EXPECT_EQ(photo->committedValuesForKeys({"name", "event"}).at("name"), Value::null());
    EXPECT_EQ(photo->committedValuesForKeys({"event"}).at("event").object().get(), other);
    EXPECT_TRUE(context->updatedObjects().empty());
    EXPECT_TRUE(context->insertedObjects().empty());
}

TEST_F(ContextChanges, objectsDidChangeTellsWhatChangedSinceItLastRan)
{
    NotificationRecorder changes(ManagedObjectContextObjectsDidChangeNotification, context.get());
    auto* event = TestEvent::insertInManagedObjectContext(context.get());
    auto* kept = TestPhoto::insertInManagedObjectContext(context.get());
    auto* dropped = TestPhoto::insertInManagedObjectContext(context.get());
    kept->setEvent(event);
    context->deleteObject(dropped);  // inserted and deleted before anyone heard: in neither set
    context->processPendingChanges();
    ASSERT_EQ(changes.count(), 1u);
    EXPECT_EQ(changes.notifications()[0].object(), context.get());
    EXPECT_EQ(changes.last("inserted"), objects(event, kept));
    EXPECT_TRUE(changes.last("updated").isEmpty());
    EXPECT_TRUE(changes.last("deleted").isEmpty());

    // Nothing changed since: no notification.
    context->processPendingChanges();
    EXPECT_EQ(changes.count(), 1u);

    // Changes to objects still unsaved count as updates now; a deletion
    // carries the objects its rules changed.
    kept->setName("Kept");
    auto* late = TestPhoto::insertInManagedObjectContext(context.get());
    context->processPendingChanges();
    EXPECT_EQ(changes.last("inserted"), objects(late));
    EXPECT_EQ(changes.last("updated"), objects(kept));
    save();
    changes.clear();

    context->deleteObject(kept);
    late->setEvent(event);
    context->processPendingChanges();
    ASSERT_EQ(changes.count(), 1u);
    EXPECT_EQ(changes.last("deleted"), objects(kept));
    EXPECT_EQ(changes.last("updated"), objects(event, late));
    EXPECT_FALSE(changes.lastUserInfo().contains("inserted"));

    // The save's notification carries the whole change since the last save.
    NotificationRecorder saves(ManagedObjectContextDidSaveNotification, context.get());
    auto* keyword = TestKeyword::insertInManagedObjectContext(context.get());
    save();
    ASSERT_EQ(saves.count(), 1u);
    EXPECT_EQ(saves.last("inserted"), objects(keyword));
    EXPECT_EQ(saves.last("updated"), objects(event, late));
    EXPECT_EQ(saves.last("deleted"), objects(kept));
    EXPECT_EQ(changes.last("inserted"), objects(keyword));  // processed before saving
}

TEST_F(ContextChanges, saveCallsTheHooksOfChangedObjects)
{
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    auto* untouched = TestPhoto::insertInManagedObjectContext(context.get());
    EXPECT_EQ(photo->hookCounts().awakeFromInsert, 1);
    save();
    EXPECT_EQ(photo->hookCounts().willSave, 1);
    EXPECT_EQ(photo->hookCounts().didSave, 1);

    photo->setName("x");
    save();
    EXPECT_EQ(photo->hookCounts().willSave, 2);
    EXPECT_EQ(untouched->hookCounts().willSave, 1);
    save();  // nothing to save
    EXPECT_EQ(photo->hookCounts().willSave, 2);

    context->deleteObject(photo);
    save();
    EXPECT_EQ(photo->hookCounts().willSave, 3);
    EXPECT_EQ(photo->hookCounts().willTurnIntoFault, 1);
    EXPECT_EQ(photo->hookCounts().didTurnIntoFault, 1);
    EXPECT_TRUE(photo->isFault());
}

TEST_F(ContextChanges, temporaryIDsNameTheirObjectInTheirContextOnly)
{
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    auto* file = TestImageFile::insertInManagedObjectContext(context.get());
    const TestPhotoID id = photo->objectID();
    EXPECT_TRUE(id.isTemporaryID());
    EXPECT_EQ(id.entity()->name(), "TestPhoto");
    EXPECT_NE(id, platform::ManagedObjectID(file->objectID()));
    EXPECT_EQ(context->objectRegisteredForID(id), photo);
    EXPECT_EQ(context->existingObjectWithID(file->objectID()), file);

    const QUrl uri = id.URIRepresentation();
    EXPECT_EQ(uri.scheme(), "x-objectstore");
    EXPECT_TRUE(uri.host().isEmpty());
    EXPECT_TRUE(uri.path().startsWith("/TestPhoto/t")) << uri.toString().toStdString();
    EXPECT_EQ(context->managedObjectIDForURIRepresentation(uri), id);
    EXPECT_EQ(context->objectWithID(context->managedObjectIDForURIRepresentation(uri)), photo);
    EXPECT_EQ(photo->valueForKeyPath("objectID.URIRepresentation"), Value(uri.toString()));
    EXPECT_EQ(platform::ManagedObjectID::fromValue(photo->valueForKey("objectID")), id);

    // URIs of other entities, processes or malformed ones name nothing.
    for (const char* text : {"x-objectstore:///TestNothing/t0-1", "x-objectstore:///TestPhoto/t0123-1",
                             "x-objectstore:///TestPhoto", "http:///TestPhoto/p1"}) {
        EXPECT_TRUE(context->managedObjectIDForURIRepresentation(QUrl(QString::fromLatin1(text))).isNull())
            << text;
    }
    // Permanent IDs carry their store and key in the URI.
    const auto permanent = platform::ManagedObjectID::permanent(
        *id.entity(), *platform::StoreIdentity::forIdentifier("5A1E-77"), 42);
    EXPECT_FALSE(permanent.isTemporaryID());
    EXPECT_EQ(context->managedObjectIDForURIRepresentation(permanent.URIRepresentation()), permanent);
    EXPECT_EQ(context->objectWithID(permanent), nullptr);

    // Another context's temporary IDs are not this one's, even for the same sequence.
    auto other = ostest::makeContext();
    auto* stranger = TestPhoto::insertInManagedObjectContext(other.get());
    EXPECT_NE(stranger->objectID(), id);
    EXPECT_EQ(context->objectWithID(stranger->objectID()), nullptr);
    platform::ErrorPtr error;
    EXPECT_EQ(context->existingObjectWithID(stranger->objectID(), &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::ObjectStoreErrorCode::ManagedObjectReferentialIntegrity);
}

TEST_F(ContextChanges, resetForgetsEveryObjectAndSaysSo)
{
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    auto* event = TestEvent::insertInManagedObjectContext(context.get());
    photo->setEvent(event);
    save();
    context->deleteObject(photo);
    const auto oldID = event->objectID();

    // An observation of an object that goes ends quietly.
    int heard = 0;
    auto token = platform::observe(*event, "name", platform::ObservingOption::New,
                                   [&](platform::Object&, const platform::KeyValueChange&) { ++heard; });
    auto* file = TestImageFile::insertInManagedObjectContext(context.get());
    file->setPhoto(photo);
    auto pathToken = platform::observe(*file, "photo.event.name", platform::ObservingOption::New,
                                       [&](platform::Object&, const platform::KeyValueChange&) { ++heard; });

    NotificationRecorder changes(ManagedObjectContextObjectsDidChangeNotification, context.get());
    context->reset();
    ASSERT_EQ(changes.count(), 1u);
    EXPECT_EQ(changes.lastUserInfo().at(platform::InvalidatedAllObjectsKey), Value(true));
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(context->registeredObjectCount(), 0u);
    EXPECT_EQ(context->objectWithID(oldID), nullptr);
    token.reset();
    pathToken.reset();
    EXPECT_EQ(heard, 0);

    // The context goes on; IDs are not handed out again.
    auto* fresh = TestEvent::insertInManagedObjectContext(context.get());
    EXPECT_NE(fresh->objectID(), oldID);
    EXPECT_EQ(objectsOf(context->insertedObjects()), objects(fresh));
    context->reset();
    context->reset();
    EXPECT_EQ(changes.count(), 2u);  // the second reset had nothing to forget
}

TEST_F(ContextChanges, aContextBelongsToOneThreadAtATime)
{
#ifdef NDEBUG
    GTEST_SKIP() << "thread checks are made in debug builds";
#else
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    bool refused = false;
    std::thread([&] {
        try {
            (void)photo->name();
        } catch (const platform::Exception&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);

    // Handed over, a worker may use it, and then the main thread takes it back.
    context->releaseFromThread();
    bool worked = false;
    std::thread([&] {
        photo->setName("from a worker");
        context->processPendingChanges();
        context->releaseFromThread();
        worked = true;
    }).join();
    EXPECT_TRUE(worked);
    EXPECT_EQ(photo->name(), "from a worker");
#endif
}
