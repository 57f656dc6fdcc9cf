#include "ObjectStoreTestSupport.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/ThreadPool.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "support/TestSupport.h"
#include "tests/Platform/ObjectStore/TestModel/TestAlbum.h"
#include "tests/Platform/ObjectStore/TestModel/TestEvent.h"
#include "tests/Platform/ObjectStore/TestModel/TestIDList.h"
#include "tests/Platform/ObjectStore/TestModel/TestImageFile.h"
#include "tests/Platform/ObjectStore/TestModel/TestKeyword.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"
#include "tests/Platform/ObjectStore/TestModel/TestSmartAlbum.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <thread>

using ostest::describe;
using ostest::objects;
using ostest::objectsOf;
using platform::ErrorPtr;
using platform::Value;

namespace {

class PersistentStoreTest : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
    QString path = folder.filePath("Library.varndb");

    // A fresh stack on the same file, as a later run of the program would make.
    ostest::StoreStack reopen() { return ostest::openStore(path); }

    static platform::ManagedObject* existing(platform::ManagedObjectContext& context, const QUrl& uri)
    {
        ErrorPtr error;
        auto* object =
            context.existingObjectWithID(context.managedObjectIDForURIRepresentation(uri), &error);
        EXPECT_TRUE(object) << uri.toString().toStdString() << ": " << describe(error);
        return object;
    }

    static std::int64_t countRows(const QString& file, const QString& sql)
    {
        platform::SqliteDatabase database(file);
        EXPECT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadOnly, nullptr));
        auto rows = database.executeQuery(sql, {}, nullptr);
        return rows && rows->next() ? rows->int64(0) : -1;
    }
};

} // namespace

TEST_F(PersistentStoreTest, savesAndReopensEveryAttributeType)
{
    struct Row {
        const char* what;
        const char* entity;
        const char* key;
        Value value;
    };
    const std::vector<Row> rows = {
        {"date with a fraction of a second", "TestPhoto", "date", Value(platform::Date(123456789.125))},
        {"date before 2001", "TestPhoto", "metaModDate", Value(platform::Date(-86400.5))},
        {"64-bit integer beyond a double's precision", "TestPhoto", "fileSize",
         Value(std::int64_t(9007199254740993LL))},
        {"smallest 64-bit integer", "TestPhoto", "fileSize", Value(std::numeric_limits<std::int64_t>::min())},
        {"smallest 16-bit integer", "TestPhoto", "rating", Value(std::int16_t(-32768))},
        {"32-bit integer", "TestPhoto", "processedWidth", Value(std::int32_t(2147483647))},
        {"double", "TestPhoto", "aperture", Value(2.8)},
        {"float", "TestPhoto", "latitude", Value(48.8566f)},
        {"boolean", "TestPhoto", "isEdited", Value(true)},
        {"empty string, not none", "TestPhoto", "comment", Value(QString(""))},
        {"no string", "TestPhoto", "comment", Value()},
        {"string with quotes and SQL", "TestPhoto", "name", Value(QString("Ünïcode ✓ '\"); DROP TABLE \"TestPhoto\"; --"))},
        {"empty data, not none", "TestPhoto", "editListData", Value(QByteArray(""))},
        {"no data", "TestPhoto", "editListData", Value()},
        {"binary with zero bytes", "TestFaceBlob", "histogram", Value(QByteArray("\0\1\2\0\xff", 5))},
        {"transformable without transformer: a property list", "TestFaceBlob", "extras",
         Value(platform::ValueDictionary{{"list", Value(platform::ValueArray{Value(1), Value(2.5), Value("x")})},
                                         {"when", Value(platform::Date(1.5))}})},
        {"transformable through a named transformer", "TestAlbum", "childAlbumsOrdering",
         Value(platform::ValueArray{Value(3), Value(1), Value(2)})},
    };

    std::vector<QUrl> uris;
    {
        auto stack = ostest::openStore(path);
        std::vector<platform::ManagedObject*> inserted;
        for (const Row& row : rows) {
            auto* object =
                platform::EntityDescription::insertNewObjectForEntityForName(row.entity, stack.context.get());
            object->setValue(row.value, row.key);
            inserted.push_back(object);
        }
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
        for (platform::ManagedObject* object : inserted)
            uris.push_back(object->objectID().URIRepresentation());
    }

    auto stack = reopen();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        platform::ManagedObject* object = existing(*stack.context, uris[i]);
        ASSERT_TRUE(object) << rows[i].what;
        EXPECT_EQ(object->valueForKey(rows[i].key), rows[i].value) << rows[i].what;
    }
}

TEST_F(PersistentStoreTest, transformableObjectsGoThroughTheirTransformerAndPlainOnesMustBePropertyLists)
{
    QUrl albumURI;
    {
        auto stack = ostest::openStore(path);
        auto* album = TestAlbum::insertInManagedObjectContext(stack.context.get());
        album->setPhotoIDList(std::make_shared<TestIDList>(std::vector<std::int64_t>{5, -1, 1LL << 40}));
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
        albumURI = album->objectID().URIRepresentation();

        // Without a transformer an object has no stored form: the save fails,
        // naming the attribute, and nothing is written.
        auto* blob = platform::EntityDescription::insertNewObjectForEntityForName("TestFaceBlob", stack.context.get());
        blob->setValue(Value(std::make_shared<TestIDList>()), "extras");
        ErrorPtr error;
        EXPECT_FALSE(stack.context->save(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), platform::ObjectStoreErrorCode::PersistentStoreSave);
        EXPECT_TRUE(error->localizedDescription().contains("\"extras\"")) << describe(error);
        EXPECT_TRUE(blob->isInserted());
        EXPECT_TRUE(blob->objectID().isTemporaryID());
    }
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM \"TestFaceBlob\""), 0);

    // A value changed in place is written with its object's next save, though
    // the snapshot shares it.
    {
        auto stack = reopen();
        auto* album = static_cast<TestAlbum*>(existing(*stack.context, albumURI));
        ASSERT_TRUE(album);
        EXPECT_EQ(album->photoIDList()->ids(), (std::vector<std::int64_t>{5, -1, 1LL << 40}));
        album->photoIDList()->append(7);
        album->setComment("changed");
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
    }
    auto stack = reopen();
    auto* album = static_cast<TestAlbum*>(existing(*stack.context, albumURI));
    ASSERT_TRUE(album);
    EXPECT_EQ(album->photoIDList()->ids(), (std::vector<std::int64_t>{5, -1, 1LL << 40, 7}));
}

TEST_F(PersistentStoreTest, metadataIsWrittenWithTheNextSaveAndReadWithoutOpeningTheStore)
{
    auto stack = ostest::openStore(path);
    const QString uuid = stack.store->identifier();
    EXPECT_FALSE(uuid.isEmpty());

    ErrorPtr error;
    auto metadata = platform::PersistentStoreCoordinator::metadataForPersistentStoreAtPath(path, &error);
    ASSERT_TRUE(metadata) << describe(error);
    EXPECT_EQ(metadata->at(platform::StoreUUIDKey), Value(uuid));
    EXPECT_EQ(metadata->at(platform::StoreTypeKey), Value("SQLite"));
    EXPECT_EQ(metadata->at(platform::StoreModelVersionIdentifiersKey), Value(platform::ValueArray{Value("1")}));
    const platform::ValueDictionary& hashes = metadata->at(platform::StoreModelVersionHashesKey).dictionary();
    EXPECT_EQ(hashes.at("TestPhoto"),
              Value(ostest::testModel()->entityForName("TestPhoto")->versionHash()));

    platform::ValueDictionary custom = stack.coordinator->metadataForPersistentStore(stack.store);
    custom.insert_or_assign("libraryPath", Value("/Users/me/Pictures/iPhoto Library"));
    custom.insert_or_assign("archiveModificationDate", Value(platform::Date(1000.25)));
    custom.insert_or_assign(platform::StoreUUIDKey, Value("not the store's"));
    stack.coordinator->setMetadata(custom, stack.store);
    EXPECT_EQ(stack.coordinator->metadataForPersistentStore(stack.store).at("libraryPath"),
              Value("/Users/me/Pictures/iPhoto Library"));
    EXPECT_FALSE(platform::PersistentStoreCoordinator::metadataForPersistentStoreAtPath(path)->count("libraryPath"));

    // A save without object changes still writes it; the store keeps its own keys.
    ASSERT_TRUE(ostest::saveOrFail(*stack.context));
    metadata = platform::PersistentStoreCoordinator::metadataForPersistentStoreAtPath(path, &error);
    ASSERT_TRUE(metadata) << describe(error);
    EXPECT_EQ(metadata->at("libraryPath"), Value("/Users/me/Pictures/iPhoto Library"));
    EXPECT_EQ(metadata->at("archiveModificationDate"), Value(platform::Date(1000.25)));
    EXPECT_EQ(metadata->at(platform::StoreUUIDKey), Value(uuid));

    auto again = reopen();
    EXPECT_EQ(again.store->identifier(), uuid);
    EXPECT_EQ(again.coordinator->metadataForPersistentStore(again.store).at("libraryPath"),
              Value("/Users/me/Pictures/iPhoto Library"));

    // Without its store a context cannot save.
    EXPECT_TRUE(again.coordinator->removePersistentStore(again.store));
    EXPECT_FALSE(again.coordinator->removePersistentStore(again.store));
    TestPhoto::insertInManagedObjectContext(again.context.get());
    EXPECT_FALSE(again.context->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::ObjectStoreErrorCode::PersistentStoreOperation);
}

TEST_F(PersistentStoreTest, refusesFilesItCannotUse)
{
    { auto stack = ostest::openStore(path); }

    // The same model with one more attribute: different entity hashes.
    QJsonObject json = QJsonDocument::fromJson(testsupport::readFile(buildpaths::string("OBJECT_STORE_TEST_MODEL"))).object();
    QJsonArray entities = json["entities"].toArray();
    for (int i = 0; i < entities.size(); ++i) {
        QJsonObject entity = entities[i].toObject();
        if (entity["name"] == "TestKeyword") {
            QJsonArray attributes = entity["attributes"].toArray();
            attributes.append(QJsonObject{{"name", "color"}, {"type", "string"}});
            entity["attributes"] = attributes;
            entities[i] = entity;
        }
    }
    json["entities"] = entities;
    auto changed = platform::ManagedObjectModel::modelFromJson(QJsonDocument(json).toJson());
    ASSERT_TRUE(changed);

    const QString notADatabase = folder.filePath("text.varndb");
    testsupport::writeFile(notADatabase, "This is not an SQLite file, just some text that is long enough to tell.");
    const QString otherDatabase = folder.filePath("other.varndb");
    {
        platform::SqliteDatabase database(otherDatabase);
        ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, nullptr));
        ASSERT_TRUE(database.executeUpdate("CREATE TABLE \"RKMaster\" (\"modelId\" INTEGER)", {}, nullptr));
    }
    const QString newer = folder.filePath("newer.varndb");
    QFile::copy(path, newer);
    {
        platform::SqliteDatabase database(newer);
        ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, nullptr));
        ASSERT_TRUE(database.setUserVersion(2, nullptr));
    }

    struct Case {
        const char* what;
        QString file;
        std::shared_ptr<const platform::ManagedObjectModel> model;
        std::int64_t code;
    };
    const std::vector<Case> cases = {
        {"a store of another model", path, changed, platform::ObjectStoreErrorCode::PersistentStoreIncompatibleVersionHash},
        {"a file that is no database", notADatabase, ostest::testModel(), platform::ObjectStoreErrorCode::PersistentStoreOpen},
        {"a database that is no store", otherDatabase, ostest::testModel(),
         platform::ObjectStoreErrorCode::PersistentStoreInvalidType},
        {"a store of a newer format", newer, ostest::testModel(),
         platform::ObjectStoreErrorCode::PersistentStoreIncompatibleSchema},
    };
    for (const Case& c : cases) {
        const QByteArray before = testsupport::readFile(c.file);
        auto coordinator = platform::PersistentStoreCoordinator::create(c.model);
        ErrorPtr error;
        EXPECT_FALSE(coordinator->addPersistentStore(c.file, &error)) << c.what;
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code(), c.code) << c.what << ": " << describe(error);
        EXPECT_TRUE(coordinator->persistentStores().empty()) << c.what;
        EXPECT_EQ(testsupport::readFile(c.file), before) << c.what << " was changed";
    }
}

TEST_F(PersistentStoreTest, permanentIDsAndTheirURIsRoundTrip)
{
    QUrl photoURI;
    QUrl smartAlbumURI;
    std::uint64_t smartAlbumKey = 0;
    {
        auto stack = ostest::openStore(path);
        auto* photo = TestPhoto::insertInManagedObjectContext(stack.context.get());
        auto* album = TestSmartAlbum::insertInManagedObjectContext(stack.context.get());
        auto* event = TestEvent::insertInManagedObjectContext(stack.context.get());
        photo->setName("Beach");

        const QString temporary = photo->objectID().URIRepresentation().toString();
        EXPECT_TRUE(temporary.startsWith("x-objectstore:///TestPhoto/t")) << temporary.toStdString();
        EXPECT_EQ(stack.context->managedObjectIDForURIRepresentation(QUrl(temporary)), photo->objectID());

        ErrorPtr error;
        ASSERT_TRUE(stack.context->obtainPermanentIDsForObjects({photo, static_cast<platform::ManagedObject*>(album)}, &error)) << describe(error);
        const platform::ManagedObjectID early = photo->objectID();
        EXPECT_FALSE(early.isTemporaryID());
        EXPECT_TRUE(photo->isInserted());
        EXPECT_EQ(stack.context->objectWithID(early), photo);
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
        EXPECT_EQ(photo->objectID(), early);
        EXPECT_FALSE(event->objectID().isTemporaryID());
        // Containers share one table: the album and the event have different keys.
        EXPECT_NE(album->objectID().key(), event->objectID().key());

        photoURI = photo->objectID().URIRepresentation();
        smartAlbumURI = album->objectID().URIRepresentation();
        smartAlbumKey = album->objectID().key();
        EXPECT_EQ(photoURI.toString().compare(
                      QString("x-objectstore://%1/TestPhoto/p%2").arg(stack.store->identifier()).arg(early.key()),
                      Qt::CaseInsensitive),
                  0)
            << photoURI.toString().toStdString();
    }

    auto stack = reopen();
    int statements = 0;
    stack.coordinator->setTraceCallback([&](const QString& sql, const platform::ValueArray&) {
        if (sql.contains("TestPhoto"))
            ++statements;
    });
    auto context = platform::ManagedObjectContext::create(stack.coordinator);

    // A fault, made without reading the store; its values load on first use.
    const platform::ManagedObjectID photoID = context->managedObjectIDForURIRepresentation(photoURI);
    auto* photo = static_cast<TestPhoto*>(context->objectWithID(photoID));
    ASSERT_TRUE(photo);
    EXPECT_TRUE(photo->isFault());
    EXPECT_EQ(statements, 0);
    EXPECT_EQ(photo->name(), "Beach");
    EXPECT_FALSE(photo->isFault());
    EXPECT_EQ(photo->objectID(), photoID);

    // A URI naming the superentity finds the same object.
    const QUrl superURI(QString("x-objectstore://%1/TestContainer/p%2").arg(stack.store->identifier()).arg(smartAlbumKey));
    auto* viaSuper = context->objectWithID(context->managedObjectIDForURIRepresentation(superURI));
    ASSERT_TRUE(viaSuper);
    EXPECT_EQ(viaSuper->entity()->name(), "TestSmartAlbum");
    EXPECT_EQ(context->objectWithID(context->managedObjectIDForURIRepresentation(smartAlbumURI)), viaSuper);
    EXPECT_EQ(dynamic_cast<TestSmartAlbum*>(viaSuper)->query(), "rating > 3");

    // IDs of no object: a missing key, another store.
    ErrorPtr error;
    const QUrl missing(QString("x-objectstore://%1/TestPhoto/p999").arg(stack.store->identifier()));
    EXPECT_FALSE(context->existingObjectWithID(context->managedObjectIDForURIRepresentation(missing), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::ObjectStoreErrorCode::ManagedObjectReferentialIntegrity);
    const QUrl otherStore("x-objectstore://00000000-0000-0000-0000-000000000000/TestPhoto/p1");
    EXPECT_FALSE(context->objectWithID(context->managedObjectIDForURIRepresentation(otherStore)));
}

TEST_F(PersistentStoreTest, refreshedObjectsReadTheirValuesAgain)
{
    auto writer = ostest::openStore(path);
    auto* written = TestPhoto::insertInManagedObjectContext(writer.context.get());
    written->setName("before");
    written->setRatingValue(1);
    ASSERT_TRUE(ostest::saveOrFail(*writer.context));

    auto reader = reopen();
    auto* photo = static_cast<TestPhoto*>(ostest::fetchAll(*reader.context, "TestPhoto").at(0));
    EXPECT_EQ(photo->name(), "before");

    written->setName("after");
    ASSERT_TRUE(ostest::saveOrFail(*writer.context));
    EXPECT_EQ(photo->name(), "before");  // the reader keeps what it read

    reader.context->refreshObject(photo, false);
    EXPECT_TRUE(photo->isFault());
    EXPECT_EQ(photo->hookCounts().willTurnIntoFault, 1);
    EXPECT_EQ(photo->name(), "after");
    EXPECT_EQ(photo->ratingValue(), 1);

    // Unsaved changes: kept when merging, dropped otherwise.
    photo->setRatingValue(5);
    reader.context->refreshObject(photo, true);
    EXPECT_FALSE(photo->isFault());
    EXPECT_EQ(photo->ratingValue(), 5);
    reader.context->refreshObject(photo, false);
    EXPECT_FALSE(reader.context->hasChanges());
    EXPECT_EQ(photo->ratingValue(), 1);
    EXPECT_FALSE(photo->isUpdated());
}

TEST_F(PersistentStoreTest, toManyFaultsFireWhenEitherSideIsEdited)
{
    QUrl photoURI, keptURI, addedURI, eventURI, otherEventURI;
    {
        auto stack = ostest::openStore(path);
        auto* photo = TestPhoto::insertInManagedObjectContext(stack.context.get());
        auto* kept = TestKeyword::insertInManagedObjectContext(stack.context.get());
        auto* added = TestKeyword::insertInManagedObjectContext(stack.context.get());
        auto* event = TestEvent::insertInManagedObjectContext(stack.context.get());
        auto* otherEvent = TestEvent::insertInManagedObjectContext(stack.context.get());
        auto* sibling = TestPhoto::insertInManagedObjectContext(stack.context.get());
        photo->addKeywordsObject(kept);
        photo->setEvent(event);
        sibling->setEvent(event);
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
        photoURI = photo->objectID().URIRepresentation();
        keptURI = kept->objectID().URIRepresentation();
        addedURI = added->objectID().URIRepresentation();
        eventURI = event->objectID().URIRepresentation();
        otherEventURI = otherEvent->objectID().URIRepresentation();
    }

    {
        auto stack = reopen();
        auto& context = *stack.context;
        auto* photo = static_cast<TestPhoto*>(context.objectWithID(context.managedObjectIDForURIRepresentation(photoURI)));
        auto* added = static_cast<TestKeyword*>(context.objectWithID(context.managedObjectIDForURIRepresentation(addedURI)));
        auto* event = static_cast<TestEvent*>(context.objectWithID(context.managedObjectIDForURIRepresentation(eventURI)));
        auto* otherEvent =
            static_cast<TestEvent*>(context.objectWithID(context.managedObjectIDForURIRepresentation(otherEventURI)));
        auto* kept = static_cast<TestKeyword*>(context.objectWithID(context.managedObjectIDForURIRepresentation(keptURI)));

        // From the keyword's side: the photo's unloaded keywords load first.
        added->addPhotosObject(photo);
        EXPECT_EQ(objectsOf(photo->keywords()), objects(kept, added));
        // From the photo's side: both events' unloaded photos load first.
        photo->setEvent(otherEvent);
        EXPECT_EQ(event->photos().size(), 1u);
        EXPECT_FALSE(event->photos().contains(photo));
        EXPECT_EQ(objectsOf(otherEvent->photos()), objects(photo));
        // Removing through the keyword's side.
        kept->removePhotosObject(photo);
        EXPECT_EQ(objectsOf(photo->keywords()), objects(added));
        ASSERT_TRUE(ostest::saveOrFail(context));
    }

    auto stack = reopen();
    auto& context = *stack.context;
    auto* photo = static_cast<TestPhoto*>(existing(context, photoURI));
    auto* added = static_cast<TestKeyword*>(existing(context, addedURI));
    auto* kept = static_cast<TestKeyword*>(existing(context, keptURI));
    auto* event = static_cast<TestEvent*>(existing(context, eventURI));
    auto* otherEvent = static_cast<TestEvent*>(existing(context, otherEventURI));
    EXPECT_EQ(objectsOf(photo->keywords()), objects(added));
    EXPECT_EQ(objectsOf(added->photos()), objects(photo));
    EXPECT_TRUE(kept->photos().empty());
    EXPECT_EQ(photo->event(), otherEvent);
    EXPECT_EQ(objectsOf(otherEvent->photos()), objects(photo));
    EXPECT_EQ(event->photos().size(), 1u);
}

TEST_F(PersistentStoreTest, fetchesObjectsIDsAndCountsWithLimitsOffsetsAndPrefetching)
{
    {
        auto stack = ostest::openStore(path);
        auto* keyword = TestKeyword::insertInManagedObjectContext(stack.context.get());
        auto* event = TestEvent::insertInManagedObjectContext(stack.context.get());
        for (int i = 0; i < 10; ++i) {
            auto* photo = TestPhoto::insertInManagedObjectContext(stack.context.get());
            photo->setIdValue(i);
            photo->addKeywordsObject(keyword);
            photo->setEvent(event);
            auto* file = TestImageFile::insertInManagedObjectContext(stack.context.get());
            file->setPhoto(photo);
        }
        TestAlbum::insertInManagedObjectContext(stack.context.get());
        TestSmartAlbum::insertInManagedObjectContext(stack.context.get());
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
    }

    auto stack = reopen();
    auto& context = *stack.context;
    struct Case {
        const char* what;
        const char* entity;
        bool subentities;
        std::size_t limit;
        std::size_t offset;
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {"all photos", "TestPhoto", true, 0, 0, 10},
        {"limit", "TestPhoto", true, 3, 0, 3},
        {"offset", "TestPhoto", true, 0, 8, 2},
        {"limit and offset", "TestPhoto", true, 4, 8, 2},
        {"offset past the end", "TestPhoto", true, 0, 20, 0},
        {"containers with subentities", "TestContainer", true, 0, 0, 3},
        {"albums with subentities", "TestAlbum", true, 0, 0, 2},
        {"albums alone", "TestAlbum", false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        platform::FetchRequest request(c.entity);
        request.setIncludesSubentities(c.subentities);
        request.setFetchLimit(c.limit);
        request.setFetchOffset(c.offset);
        ErrorPtr error;
        auto ids = context.executeFetchRequestForObjectIDs(request, &error);
        ASSERT_TRUE(ids) << c.what << ": " << describe(error);
        EXPECT_EQ(ids->size(), c.expected) << c.what;
        EXPECT_EQ(context.countForFetchRequest(request, &error).value_or(99), c.expected) << c.what;
        EXPECT_EQ(context.registeredObjectCount(), 0u) << c.what << ": IDs and counts make no objects";
        auto fetched = context.executeFetchRequest(request, &error);
        ASSERT_TRUE(fetched) << c.what << ": " << describe(error);
        EXPECT_EQ(fetched->size(), c.expected) << c.what;
        for (platform::ManagedObject* object : *fetched)
            EXPECT_FALSE(object->isFault()) << c.what;
        context.reset();
    }

    // Inserted objects join a fetch, deleted ones leave it.
    auto* fresh = TestPhoto::insertInManagedObjectContext(&context);
    fresh->setIdValue(100);
    auto photos = ostest::fetchAll(context, "TestPhoto");
    ASSERT_EQ(photos.size(), 11u);
    context.deleteObject(photos.front());
    EXPECT_EQ(context.countForFetchRequest(platform::FetchRequest("TestPhoto")).value_or(0), 10u);
    platform::FetchRequest filtered("TestPhoto");
    filtered.setFilter([](const platform::ManagedObject& o) { return static_cast<const TestPhoto&>(o).idValue() >= 5; });
    filtered.setSortComparator([](const platform::ManagedObject& a, const platform::ManagedObject& b) {
        return static_cast<const TestPhoto&>(a).idValue() > static_cast<const TestPhoto&>(b).idValue();
    });
    filtered.setFetchLimit(2);
    auto top = context.executeFetchRequest(filtered);
    ASSERT_TRUE(top);
    ASSERT_EQ(top->size(), 2u);
    EXPECT_EQ(static_cast<TestPhoto*>((*top)[0])->idValue(), 100);
    EXPECT_EQ(static_cast<TestPhoto*>((*top)[1])->idValue(), 9);
    context.reset();

    // Prefetching loads the paths for all photos in a few statements.
    platform::FetchRequest request("TestPhoto");
    request.setRelationshipKeyPathsForPrefetching({"keywords", "event", "imageFiles"});
    auto fetched = context.executeFetchRequest(request);
    ASSERT_TRUE(fetched);
    int statements = 0;
    stack.coordinator->setTraceCallback([&](const QString&, const platform::ValueArray&) { ++statements; });
    auto traced = platform::ManagedObjectContext::create(stack.coordinator);
    fetched = traced->executeFetchRequest(request);
    ASSERT_TRUE(fetched);
    const int afterFetch = statements;
    EXPECT_LE(afterFetch, 8);
    for (platform::ManagedObject* object : *fetched) {
        auto* photo = static_cast<TestPhoto*>(object);
        EXPECT_EQ(photo->keywords().size(), 1u);
        ASSERT_TRUE(photo->event());
        EXPECT_FALSE(photo->event()->isFault());
        ASSERT_EQ(photo->imageFiles().size(), 1u);
        EXPECT_FALSE((*photo->imageFiles().begin())->isFault());
    }
    EXPECT_EQ(statements, afterFetch) << "prefetched values were read again";

    // Whether reading a relationship would still go to the store.
    EXPECT_FALSE(fetched->front()->hasFaultForRelationshipNamed("keywords")) << "prefetched";
    auto plain = platform::ManagedObjectContext::create(stack.coordinator);
    auto unprefetched = plain->executeFetchRequest(platform::FetchRequest("TestPhoto"));
    ASSERT_TRUE(unprefetched && !unprefetched->empty());
    auto* photo = static_cast<TestPhoto*>(unprefetched->front());
    EXPECT_TRUE(photo->hasFaultForRelationshipNamed("keywords"));
    EXPECT_EQ(photo->keywords().size(), 1u);
    EXPECT_FALSE(photo->hasFaultForRelationshipNamed("keywords")) << "read once";
    EXPECT_TRUE(photo->hasFaultForRelationshipNamed("imageFiles"));
    EXPECT_FALSE(photo->hasFaultForRelationshipNamed("noSuchRelationship"));
    auto faults = platform::ManagedObjectContext::create(stack.coordinator);
    platform::ManagedObject* fault = faults->objectWithID(photo->objectID());
    ASSERT_TRUE(fault && fault->isFault());
    EXPECT_TRUE(fault->hasFaultForRelationshipNamed("event"));
    EXPECT_TRUE(fault->isFault()) << "asking fires nothing";
}

// Files found by their photo for many photos at once are read either through
// the key's index, a few hundred photos per statement, or in one pass over
// the whole table when the photos are most of theirs. Both must give every
// photo exactly its own files and make no object of any other file.
TEST_F(PersistentStoreTest, prefetchedToManysHoldTheirOwnRowsWhicheverWayTheyAreRead)
{
    constexpr int PhotoCount = 1200;
    // Photo i has i % 4 files with paths "i/0", "i/1", ...; files without a
    // photo lie between them.
    {
        auto stack = ostest::openStore(path);
        for (int i = 0; i < PhotoCount; ++i) {
            auto* photo = TestPhoto::insertInManagedObjectContext(stack.context.get());
            photo->setIdValue(i);
            for (int f = 0; f < i % 4; ++f) {
                auto* file = TestImageFile::insertInManagedObjectContext(stack.context.get());
                file->setPath(QStringLiteral("%1/%2").arg(i).arg(f));
                file->setPhoto(photo);
            }
            if (i % 50 == 0)
                TestImageFile::insertInManagedObjectContext(stack.context.get())->setPath(QStringLiteral("orphan"));
        }
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
    }

    struct Case {
        const char* what;
        int photos;    // the first this many photos by id have their files loaded
        bool onePass;  // read in one pass over the files' table
    };
    // Photos are looked up a few hundred per statement; more than that, and
    // at least half the table, are read in one pass.
    const std::vector<Case> cases = {
        {"every photo", PhotoCount, true},
        {"most photos: other photos' files passed over", 700, true},
        {"several statements' worth, under half the photos", 550, false},
        {"a few hundred photos", 300, false},
    };
    for (const Case& c : cases) {
        auto stack = reopen();
        auto& context = *stack.context;
        std::vector<QString> fileReads;
        int statements = 0;
        stack.coordinator->setTraceCallback([&](const QString& sql, const platform::ValueArray&) {
            ++statements;
            if (sql.contains(QStringLiteral("FROM \"TestImageFile\"")))
                fileReads.push_back(sql);
        });
        platform::FetchRequest request("TestPhoto");
        request.setPredicate(platform::predicateWithFormat("id < %d", c.photos));
        request.setSortDescriptors({platform::SortDescriptor(QStringLiteral("id"), true)});
        request.setRelationshipKeyPathsForPrefetching({"imageFiles"});
        ErrorPtr error;
        auto fetched = context.executeFetchRequest(request, &error);
        ASSERT_TRUE(fetched) << c.what << ": " << describe(error);
        ASSERT_EQ(fetched->size(), std::size_t(c.photos)) << c.what;
        ASSERT_FALSE(fileReads.empty()) << c.what;
        EXPECT_EQ(fileReads.size() == 1 && !fileReads.front().contains(QStringLiteral(" IN (")), c.onePass)
            << c.what << ": " << fileReads.front().toStdString();
        const int afterFetch = statements;
        std::size_t files = 0;
        for (platform::ManagedObject* object : *fetched) {
            auto* photo = static_cast<TestPhoto*>(object);
            const int id = int(photo->idValue());
            std::set<QString> expected;
            for (int f = 0; f < id % 4; ++f)
                expected.insert(QStringLiteral("%1/%2").arg(id).arg(f));
            std::set<QString> paths;
            for (TestImageFile* file : photo->imageFiles()) {
                EXPECT_FALSE(file->isFault()) << c.what;
                EXPECT_EQ(file->photo(), photo) << c.what;
                paths.insert(file->path());
            }
            EXPECT_EQ(paths, expected) << c.what << ": photo " << id;
            files += paths.size();
        }
        EXPECT_EQ(statements, afterFetch) << c.what << ": the files were read again";
        EXPECT_EQ(context.registeredObjectCount(), std::size_t(c.photos) + files)
            << c.what << ": objects made of other rows";
    }
}

// Every context's connection follows the store's setting at its next save,
// a connection opened later included; a save with nothing to write sets
// nothing; the data is the same whichever way it was saved.
TEST_F(PersistentStoreTest, savesWaitForTheDiskUnlessTheStoreIsToldOtherwise)
{
    auto stack = ostest::openStore(path);
    QStringList levels;
    stack.coordinator->setTraceCallback([&levels](const QString& sql, const platform::ValueArray&) {
        if (sql.startsWith(QStringLiteral("PRAGMA synchronous")))
            levels += sql;
    });
    auto first = platform::ManagedObjectContext::create(stack.coordinator);
    auto second = platform::ManagedObjectContext::create(stack.coordinator);
    int nextID = 0;
    const auto saveOne = [&nextID](platform::ManagedObjectContext& context) {
        TestPhoto::insertInManagedObjectContext(&context)->setIdValue(nextID++);
        return ostest::saveOrFail(context);
    };
    const QString off = QStringLiteral("PRAGMA synchronous = OFF");
    const QString full = QStringLiteral("PRAGMA synchronous = FULL");

    ASSERT_TRUE(saveOne(*first));
    EXPECT_TRUE(levels.isEmpty()) << "the default needs no statement";
    stack.store->setSyncsEachSave(false);
    ASSERT_TRUE(ostest::saveOrFail(*first));
    EXPECT_TRUE(levels.isEmpty()) << "nothing to save";
    ASSERT_TRUE(saveOne(*first));
    ASSERT_TRUE(saveOne(*first));
    ASSERT_TRUE(saveOne(*second));
    EXPECT_EQ(levels, (QStringList{off, off})) << "once per connection";
    stack.store->setSyncsEachSave(true);
    ASSERT_TRUE(saveOne(*second));
    ASSERT_TRUE(saveOne(*second));
    EXPECT_EQ(levels, (QStringList{off, off, full}));

    auto reopened = reopen();
    EXPECT_EQ(ostest::fetchAll(*reopened.context, "TestPhoto").size(), std::size_t(nextID));
}

// A store being filled saves with its journal in memory, without waiting for
// the disk and without its secondary indexes; what it holds reads the same
// through every relationship. The save after the filling builds the indexes
// (even with nothing else to write) and journals in a file again; a filling
// that ended without that save leaves the indexes to the next opening. Only
// a store made by its coordinator can be filled.
TEST_F(PersistentStoreTest, aStoreBeingFilledJournalsInMemoryAndBuildsItsIndexesAfterwards)
{
    const QStringList allIndexes = [&] {
        const QString reference = folder.filePath("Reference.varndb");
        ostest::openStore(reference);
        return testsupport::sqliteIndexNames(reference);
    }();
    ASSERT_GT(allIndexes.size(), 3);

    const QString journal = path + QStringLiteral("-journal");
    const auto fill = [&](bool finish) {
        auto stack = ostest::openStore(path);
        EXPECT_TRUE(stack.store->beginFilling());
        QStringList pragmas;
        int statements = 0, built = 0;
        std::optional<bool> journalOnDiskMidSave, journalOnDiskWhileBuilding;
        // A connection takes the trace when it opens: one for the whole run.
        stack.coordinator->setTraceCallback([&](const QString& sql, const platform::ValueArray&) {
            if (sql.startsWith(QStringLiteral("PRAGMA")))
                pragmas += sql;
            if (sql.startsWith(QStringLiteral("INSERT")) && ++statements == 150)
                journalOnDiskMidSave = QFileInfo::exists(journal);
            // The journal file is made by the first page the save changes.
            if (sql.startsWith(QStringLiteral("CREATE INDEX")) && ++built == 2)
                journalOnDiskWhileBuilding = QFileInfo::exists(journal);
        });
        auto& context = *stack.context;
        auto* keyword = TestKeyword::insertInManagedObjectContext(&context);
        keyword->setName("filled");
        for (int batch = 0; batch < 3; ++batch) {
            for (int i = 0; i < 100; ++i) {
                auto* photo = TestPhoto::insertInManagedObjectContext(&context);
                photo->setIdValue(batch * 100 + i);
                photo->addKeywordsObject(keyword);
                auto* file = TestImageFile::insertInManagedObjectContext(&context);
                file->setPath(QStringLiteral("%1.jpg").arg(batch * 100 + i));
                file->setPhoto(photo);
            }
            EXPECT_TRUE(ostest::saveOrFail(context));
        }
        // Read through a second context (which waits for the rows a worker
        // still writes): to-many relationships by join and by the inverse's
        // column find every member without the indexes.
        auto reader = platform::ManagedObjectContext::create(stack.coordinator);
        const auto keywords = ostest::fetchAll(*reader, "TestKeyword");
        EXPECT_EQ(keywords.size(), 1u);
        if (!keywords.empty()) {
            EXPECT_EQ(static_cast<TestKeyword*>(keywords[0])->photos().size(), 300u);
        }
        for (platform::ManagedObject* photo : ostest::fetchAll(*reader, "TestPhoto"))
            EXPECT_EQ(static_cast<TestPhoto*>(photo)->imageFiles().size(), 1u);
        EXPECT_EQ(journalOnDiskMidSave, std::optional<bool>(false)) << "the journal stays in memory";
        EXPECT_EQ(pragmas, (QStringList{QStringLiteral("PRAGMA synchronous = OFF"),
                                        QStringLiteral("PRAGMA journal_mode = MEMORY")}));
        EXPECT_TRUE(testsupport::sqliteIndexNames(path).isEmpty());

        if (finish) {
            stack.store->finishFilling();
            pragmas.clear();
            EXPECT_TRUE(ostest::saveOrFail(context)) << "nothing to write but the indexes";
            EXPECT_EQ(journalOnDiskWhileBuilding, std::optional<bool>(true));
            EXPECT_EQ(pragmas, (QStringList{QStringLiteral("PRAGMA synchronous = FULL"),
                                            QStringLiteral("PRAGMA journal_mode = DELETE")}));
            EXPECT_EQ(testsupport::sqliteIndexNames(path), allIndexes);
        }
    };

    fill(true);
    {
        auto reopened = reopen();
        EXPECT_FALSE(reopened.store->beginFilling()) << "a store opened from its file";
        EXPECT_FALSE(reopened.store->isBeingFilled());
    }
    ASSERT_TRUE(QFile::remove(path));
    fill(false);
    EXPECT_TRUE(testsupport::sqliteIndexNames(path).isEmpty());
    auto reopened = reopen();
    EXPECT_EQ(testsupport::sqliteIndexNames(path), allIndexes) << "opening builds the indexes a filling left out";
    EXPECT_EQ(ostest::fetchAll(*reopened.context, "TestPhoto").size(), 300u);
}

// A store being filled hands a save's new rows to a worker: every context
// of the coordinator, the saving one included, sees them at its next use of
// the store, and so does the file once the filling ends or the saving
// context is gone, even when every worker of the pool is busy with other work.
TEST_F(PersistentStoreTest, rowsWrittenBehindReachEveryUseOfTheStore)
{
    for (const auto& [poolBusy, endByFinishing] :
         {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        SCOPED_TRACE(poolBusy ? "every pool worker busy" : "pool free");
        SCOPED_TRACE(endByFinishing ? "the filling ends" : "the context ends");
        QFile::remove(path);
        // Work that holds every worker of the pool until released.
        std::atomic<bool> release{false};
        std::atomic<int> holding{0};
        const int workers = std::max(2, platform::ThreadPool::availableProcessorCount());
        if (poolBusy) {
            for (int i = 0; i < workers; ++i) {
                platform::DispatchQueue::global()->async([&] {
                    ++holding;
                    while (!release.load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    --holding;
                });
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (holding.load() < workers && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(holding.load(), workers) << "the pool's workers are all held";
        }
        {
            auto stack = ostest::openStore(path);
            ASSERT_TRUE(stack.store->beginFilling());
            auto& context = *stack.context;
            auto other = platform::ManagedObjectContext::create(stack.coordinator);
            auto* keyword = TestKeyword::insertInManagedObjectContext(&context);
            keyword->setName("kept");
            for (int batch = 1; batch <= 3; ++batch) {
                for (int i = 0; i < 100; ++i) {
                    auto* photo = TestPhoto::insertInManagedObjectContext(&context);
                    photo->setIdValue(batch * 1000 + i);
                    photo->setComment(QStringLiteral("Ünïcode %1").arg(i));
                    photo->addKeywordsObject(keyword);
                    auto* file = TestImageFile::insertInManagedObjectContext(&context);
                    file->setPath(QStringLiteral("%1.jpg").arg(batch * 1000 + i));
                    file->setPhoto(photo);
                }
                ASSERT_TRUE(ostest::saveOrFail(context));
                // Another context reads the file on its own connection.
                other->reset();
                EXPECT_EQ(ostest::fetchAll(*other, "TestPhoto").size(), std::size_t(batch * 100));
                const auto keywords = ostest::fetchAll(*other, "TestKeyword");
                ASSERT_EQ(keywords.size(), 1u);
                EXPECT_EQ(static_cast<TestKeyword*>(keywords[0])->photos().size(), std::size_t(batch * 100));
            }
            // The saving context's own next save, then its end, with rows
            // still handed over.
            for (int i = 0; i < 50; ++i) {
                auto* photo = TestPhoto::insertInManagedObjectContext(&context);
                photo->setIdValue(9000 + i);
                photo->addKeywordsObject(keyword);
            }
            ASSERT_TRUE(ostest::saveOrFail(context));
            other.reset();
            if (endByFinishing) {
                stack.store->finishFilling();
                EXPECT_EQ(countRows(path, "SELECT count(*) FROM \"TestPhoto\""), 350) << "once the filling ended";
            }
        }
        release = true;
        while (holding.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(countRows(path, "SELECT count(*) FROM \"TestPhoto\""), 350);
        EXPECT_EQ(countRows(path, "SELECT count(*) FROM \"TestImageFile\""), 300);
        EXPECT_EQ(countRows(path, "SELECT count(*) FROM \"TestPhoto\" WHERE \"comment\" = 'Ünïcode 99'"), 3);
        auto reopened = reopen();
        const auto keywords = ostest::fetchAll(*reopened.context, "TestKeyword");
        ASSERT_EQ(keywords.size(), 1u);
        EXPECT_EQ(static_cast<TestKeyword*>(keywords[0])->photos().size(), 350u);
    }
}

// When the rows of a save written behind cannot be written, the save has
// already returned: the failure is the error of the next use of the store,
// by any context, and of every use after it, the save that completes the
// filling included. The file lacks rows its contexts count as saved.
TEST_F(PersistentStoreTest, aSaveWrittenBehindThatFailsFailsEveryLaterUseOfTheStore)
{
    auto stack = ostest::openStore(path);
    ASSERT_TRUE(stack.store->beginFilling());
    auto& context = *stack.context;
    auto* keyword = TestKeyword::insertInManagedObjectContext(&context);
    auto* first = TestPhoto::insertInManagedObjectContext(&context);
    first->addKeywordsObject(keyword);
    // The first save of a filling writes in place (it takes the indexes out).
    ASSERT_TRUE(ostest::saveOrFail(context));

    // The join rows' table goes behind the context's back.
    {
        platform::SqliteDatabase database(path);
        ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, nullptr));
        auto names = database.executeQuery(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'varndb_join_%'"), {},
            nullptr);
        QStringList joins;
        while (names && names->next())
            joins += names->string(0);
        names.reset();
        ASSERT_FALSE(joins.isEmpty());
        for (const QString& join : joins)
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("DROP TABLE \"%1\"").arg(join), {}, nullptr));
    }
    auto* second = TestPhoto::insertInManagedObjectContext(&context);
    second->addKeywordsObject(keyword);
    ErrorPtr error;
    EXPECT_TRUE(context.save(&error)) << "the rows are written after the save returns: " << describe(error);

    const auto expectFailure = [](const ErrorPtr& failure, const char* what) {
        ASSERT_TRUE(failure) << what;
        EXPECT_EQ(failure->code(), platform::ObjectStoreErrorCode::PersistentStoreSave) << what;
        EXPECT_TRUE(describe(failure).find("no such table") != std::string::npos) << what << ": " << describe(failure);
    };
    ErrorPtr fetchError;
    EXPECT_FALSE(context.executeFetchRequest(platform::FetchRequest(QStringLiteral("TestPhoto")), &fetchError));
    expectFailure(fetchError, "the saving context's next fetch");
    auto other = platform::ManagedObjectContext::create(stack.coordinator);
    ErrorPtr otherError;
    EXPECT_FALSE(other->executeFetchRequest(platform::FetchRequest(QStringLiteral("TestPhoto")), &otherError));
    expectFailure(otherError, "another context's fetch");

    stack.store->finishFilling();
    TestPhoto::insertInManagedObjectContext(&context)->setIdValue(3);
    ErrorPtr saveError;
    EXPECT_FALSE(context.save(&saveError)) << "the save that would complete the store";
    expectFailure(saveError, "the completing save");
}

TEST_F(PersistentStoreTest, savesKeepMemoryBoundedWithBatchesRefreshAndReset)
{
    auto stack = ostest::openStore(path);
    auto& context = *stack.context;
    auto* keyword = TestKeyword::insertInManagedObjectContext(&context);
    ASSERT_TRUE(ostest::saveOrFail(context));
    const platform::ManagedObjectID keywordID = keyword->objectID();
    for (int batch = 0; batch < 5; ++batch) {
        auto* kept = static_cast<TestKeyword*>(context.objectWithID(keywordID));
        for (int i = 0; i < 200; ++i) {
            auto* photo = TestPhoto::insertInManagedObjectContext(&context);
            photo->setIdValue(batch * 200 + i);
            photo->addKeywordsObject(kept);
        }
        ASSERT_TRUE(ostest::saveOrFail(context));
        context.refreshObject(kept, false);
        context.reset();
        EXPECT_EQ(context.registeredObjectCount(), 0u);
    }
    auto* kept = static_cast<TestKeyword*>(context.objectWithID(keywordID));
    EXPECT_EQ(kept->photos().size(), 1000u);
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM \"TestPhoto\""), 1000);
}

// A saved object's to-many relationships are not copied when it first
// changes: what was saved comes back from the set and its changes since. A
// keyword of more photos than a set scans linearly, edited from both sides,
// with changes that cancel out, across two saves.
TEST_F(PersistentStoreTest, savedToManySetsAreRememberedThroughEveryKindOfEdit)
{
    auto stack = ostest::openStore(path);
    auto& context = *stack.context;
    auto* keyword = TestKeyword::insertInManagedObjectContext(&context);
    std::vector<TestPhoto*> photos;
    for (int i = 0; i < 100; ++i) {
        photos.push_back(TestPhoto::insertInManagedObjectContext(&context));
        photos.back()->setIdValue(i);
    }
    for (int i = 0; i < 80; ++i)
        photos[std::size_t(i)]->addKeywordsObject(keyword);
    ASSERT_TRUE(ostest::saveOrFail(context));
    QSet<const platform::Object*> saved = objectsOf(keyword->photos());
    ASSERT_EQ(saved.size(), 80);

    const auto committedPhotos = [&] {
        return ostest::objectsIn(keyword->committedValuesForKeys({"photos"}).at("photos"));
    };
    const auto expectStoreHolds = [&](const QSet<const platform::Object*>& expected) {
        auto reader = reopen();
        auto* read = static_cast<TestKeyword*>(existing(*reader.context, keyword->objectID().URIRepresentation()));
        ASSERT_TRUE(read);
        QSet<std::int64_t> ids;
        for (const TestPhoto* photo : read->photos())
            ids.insert(photo->idValue());
        QSet<std::int64_t> expectedIDs;
        for (const platform::Object* photo : expected)
            expectedIDs.insert(static_cast<const TestPhoto*>(photo)->idValue());
        EXPECT_EQ(ids, expectedIDs);
    };

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int base = round * 10;
        keyword->removePhotosObject(photos[std::size_t(base)]);         // the keyword's side
        photos[std::size_t(base + 1)]->setKeywords({});                // the photo's side
        keyword->addPhotosObject(photos[std::size_t(90 + round)]);     // new member
        photos[std::size_t(92 + round * 2)]->addKeywordsObject(keyword);  // added and taken back
        keyword->removePhotosObject(photos[std::size_t(92 + round * 2)]);
        keyword->removePhotosObject(photos[std::size_t(base + 2)]);    // taken and given back
        photos[std::size_t(base + 2)]->addKeywordsObject(keyword);
        EXPECT_TRUE(keyword->isUpdated());
        EXPECT_EQ(committedPhotos(), saved);
        EXPECT_EQ(ostest::objectsIn(photos[std::size_t(base + 1)]->committedValuesForKeys({"keywords"}).at("keywords")),
                  objects(keyword));
        EXPECT_TRUE(keyword->changedValues().contains("photos"));

        // Changes that cancel out leave the relationship unchanged.
        auto* untouched = photos[std::size_t(base + 3)];
        untouched->removeKeywordsObject(keyword);
        untouched->addKeywordsObject(keyword);
        EXPECT_FALSE(untouched->changedValues().contains("keywords"));

        const QSet<const platform::Object*> now = objectsOf(keyword->photos());
        ASSERT_TRUE(ostest::saveOrFail(context));
        EXPECT_FALSE(keyword->isUpdated());
        EXPECT_EQ(committedPhotos(), now);
        expectStoreHolds(now);
        saved = now;
    }

    // Deleting a saved photo: its keyword loses it, and still knows it saved it.
    auto* doomed = photos[50];
    context.deleteObject(doomed);
    context.processPendingChanges();
    EXPECT_FALSE(keyword->photos().contains(doomed));
    EXPECT_TRUE(committedPhotos().contains(doomed));
    EXPECT_EQ(ostest::objectsIn(doomed->committedValuesForKeys({"keywords"}).at("keywords")), objects(keyword));
    saved.remove(doomed);
    ASSERT_TRUE(ostest::saveOrFail(context));
    expectStoreHolds(saved);
}

TEST_F(PersistentStoreTest, deletesRemoveRowsAndJoinRowsAndGoneRowsReadAsNil)
{
    QUrl photoURI;
    {
        auto stack = ostest::openStore(path);
        auto* photo = TestPhoto::insertInManagedObjectContext(stack.context.get());
        auto* keyword = TestKeyword::insertInManagedObjectContext(stack.context.get());
        auto* doomed = TestKeyword::insertInManagedObjectContext(stack.context.get());
        auto* event = TestEvent::insertInManagedObjectContext(stack.context.get());
        photo->setKeywords({keyword, doomed});
        photo->setEvent(event);
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
        photoURI = photo->objectID().URIRepresentation();

        // The keyword's rule is noAction: the photo keeps pointing at it until it drops it.
        stack.context->deleteObject(doomed);
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
        EXPECT_EQ(countRows(path, "SELECT count(*) FROM \"varndb_join_TestKeyword_photos\""), 1);
        EXPECT_NO_THROW(photo->removeKeywordsObject(doomed));
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
    }
    // The event's row goes behind the store's back.
    {
        platform::SqliteDatabase database(path);
        ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, nullptr));
        ASSERT_TRUE(database.executeUpdate("DELETE FROM \"TestContainer\"", {}, nullptr));
    }
    auto stack = reopen();
    auto* photo = static_cast<TestPhoto*>(existing(*stack.context, photoURI));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->event(), nullptr);
    EXPECT_EQ(photo->committedValuesForKeys({"keywords"}).at("keywords").set().size(), 1u);
    EXPECT_EQ(photo->keywords().size(), 1u);
}

namespace {

QStringList storedValueWarnings;

void collectStoredValueWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        storedValueWarnings << message;
}

} // namespace

// A bad value written into a column behind the store's back reads as the
// other bad values do, and never fails the read of the whole table: an
// integer out of its attribute's width reads as no value, with a warning
// naming the attribute; another storage class reads as SQLite converts it.
TEST_F(PersistentStoreTest, storedIntegersOutOfTheirAttributesRangeReadAsNoValue)
{
    const struct {
        const char* column;
        const char* stored;
        std::optional<std::int64_t> expected;  // none: reads as no value
        const char* reported;                  // the integer the warning names
        const char* what;
    } cases[] = {
        {"rating", "70000", std::nullopt, "70000", "integer 16 above its range"},
        {"rating", "-32769", std::nullopt, "-32769", "integer 16 below its range"},
        {"rating", "32767", 32767, nullptr, "largest integer 16"},
        {"rating", "-32768", -32768, nullptr, "smallest integer 16"},
        {"rating", "1e10", std::nullopt, "10000000000", "a real beyond integer 16"},
        {"rating", "3.7", 3, nullptr, "a real in an integer column"},
        {"rating", "'12abc'", 12, nullptr, "text in an integer column"},
        {"rating", "x'01'", 0, nullptr, "a blob in an integer column"},
        {"editState", "2147483648", std::nullopt, "2147483648", "integer 32 above its range"},
        {"editState", "-2147483648", std::numeric_limits<std::int32_t>::min(), nullptr, "smallest integer 32"},
        {"fileSize", "9223372036854775807", std::numeric_limits<std::int64_t>::max(), nullptr, "largest integer 64"},
        {"flagged", "70000", 1, nullptr, "a boolean is any number but zero"},
        {"flagged", "0.0", 0, nullptr, "a real zero boolean"},
    };
    std::vector<QUrl> uris;
    {
        auto stack = ostest::openStore(path);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            auto* photo = TestPhoto::insertInManagedObjectContext(stack.context.get());
            photo->setName(QStringLiteral("Photo %1").arg(i));
            photo->setRatingValue(1);
            photo->setEditStateValue(1);
            photo->setFileSizeValue(1);
            photo->setFlaggedValue(true);
        }
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
        for (platform::ManagedObject* photo : ostest::fetchAll(*stack.context, "TestPhoto"))
            uris.push_back(photo->objectID().URIRepresentation());
    }
    ASSERT_EQ(uris.size(), std::size(cases));
    {
        platform::SqliteDatabase database(path);
        ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, nullptr));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            ASSERT_TRUE(database.executeUpdate(
                QStringLiteral("UPDATE \"TestPhoto\" SET \"%1\" = %2 WHERE \"name\" = ?")
                    .arg(QLatin1String(cases[i].column), QLatin1String(cases[i].stored)),
                {Value(QStringLiteral("Photo %1").arg(i))}, nullptr))
                << cases[i].what;
        }
    }

    auto stack = reopen();
    storedValueWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&collectStoredValueWarning);
    std::vector<platform::ManagedObject*> photos;
    EXPECT_NO_THROW(photos = ostest::fetchAll(*stack.context, "TestPhoto"));
    qInstallMessageHandler(previous);
    ASSERT_EQ(photos.size(), std::size(cases)) << "every row is read";

    int outOfRange = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        auto* photo = static_cast<TestPhoto*>(existing(*stack.context, uris[i]));
        ASSERT_TRUE(photo) << c.what;
        EXPECT_EQ(photo->name(), QStringLiteral("Photo %1").arg(i)) << c.what;
        const Value value = photo->valueForKey(QLatin1String(c.column));
        if (!c.expected) {
            ++outOfRange;
            EXPECT_TRUE(!value.hasValue() || value.isNull()) << c.what << ": " << value.description().toStdString();
            const bool warned =
                std::any_of(storedValueWarnings.begin(), storedValueWarnings.end(), [&](const QString& line) {
                    return line.contains(QLatin1String(c.reported))
                           && line.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.column)));
                });
            EXPECT_TRUE(warned) << c.what << ": " << storedValueWarnings.join('\n').toStdString();
        } else {
            EXPECT_TRUE(value.hasValue() && !value.isNull()) << c.what;
            EXPECT_EQ(value.toInt64(), *c.expected) << c.what;
        }
        // The other values of the row are read as they were saved.
        for (const char* other : {"rating", "editState", "fileSize", "flagged"}) {
            if (QLatin1String(other) != QLatin1String(c.column)) {
                EXPECT_EQ(photo->valueForKey(QLatin1String(other)).toInt64(), 1) << c.what << ", " << other;
            }
        }
    }
    EXPECT_EQ(storedValueWarnings.size(), outOfRange) << storedValueWarnings.join('\n').toStdString();
}

TEST_F(PersistentStoreTest, saveRefusesDanglingReferencesAndWritesNothing)
{
    auto stack = ostest::openStore(path);
    auto& context = *stack.context;
    auto* photo = TestPhoto::insertInManagedObjectContext(&context);
    ASSERT_TRUE(ostest::saveOrFail(context));

    // A new event under a deny rule, deleted: the photo would point at nothing.
    auto* event = TestEvent::insertInManagedObjectContext(&context);
    photo->setEvent(event);
    auto* other = TestPhoto::insertInManagedObjectContext(&context);
    context.deleteObject(event);
    ErrorPtr error;
    EXPECT_FALSE(context.save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::ObjectStoreErrorCode::ManagedObjectReferentialIntegrity);
    EXPECT_EQ(error->userInfo().at(platform::ValidationKeyErrorKey), Value("event"));
    EXPECT_TRUE(photo->isUpdated());
    EXPECT_TRUE(other->isInserted());
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM \"TestPhoto\""), 1);

    photo->setEvent(nullptr);
    ASSERT_TRUE(ostest::saveOrFail(context));
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM \"TestPhoto\""), 2);
}

// A save binds its rows in place unless a statement trace is set; both ways
// must write the same rows, and refuse the same values with the same error.
TEST_F(PersistentStoreTest, savesWriteTheSameRowsWithAndWithoutAStatementTrace)
{
    struct Change {
        const char* key;
        Value inserted;
        Value updated;
    };
    const std::vector<Change> changes = {
        {"name", Value(QString("Ünïcode ✓ 😀")), Value(QString::fromUtf8("a\0b", 3))},
        {"comment", Value(QString("")), Value()},
        {"cameraMake", Value(), Value(QString(""))},
        // Several ASCII texts in one row, beside others.
        {"cameraModel", Value(QString("EOS 5D")), Value(QString("D3"))},
        {"filename", Value(QString("IMG_0001.JPG")), Value(QString("Ünïcode.jpg"))},
        {"eventName", Value(QString("Summer")), Value(QString("A longer name of an event, to outgrow the row before"))},
        {"editListData", Value(QByteArray("\0\1\2", 3)), Value(QByteArray(""))},
        {"fileSize", Value(std::numeric_limits<std::int64_t>::min()), Value(std::int64_t(9007199254740993LL))},
        {"rating", Value(std::int16_t(-32768)), Value(std::int16_t(5))},
        {"aperture", Value(2.8), Value(-0.0)},
        {"latitude", Value(48.8566f), Value()},
        {"date", Value(platform::Date(-86400.5)), Value(platform::Date(123456789.125))},
        {"isEdited", Value(true), Value(false)},
    };
    // Every column of every row of the photo and join tables, in key order.
    const auto rowsOf = [](const QString& file) {
        std::vector<platform::ValueArray> rows;
        platform::SqliteDatabase database(file);
        EXPECT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadOnly, nullptr));
        for (const char* sql : {"SELECT * FROM \"TestPhoto\" ORDER BY \"_pk\"",
                                "SELECT * FROM \"varndb_join_TestKeyword_photos\" ORDER BY \"a\", \"b\""}) {
            auto results = database.executeQuery(QString::fromUtf8(sql), {}, nullptr);
            EXPECT_TRUE(results) << sql;
            while (results && results->next()) {
                platform::ValueArray row;
                for (int column = 0; column < results->columnCount(); ++column)
                    row.push_back(results->value(column));
                rows.push_back(std::move(row));
            }
        }
        return rows;
    };
    const auto write = [&](const QString& file, bool traced, std::size_t* statements) {
        auto stack = ostest::openStore(file);
        if (traced)
            stack.coordinator->setTraceCallback([&](const QString&, const platform::ValueArray&) { ++*statements; });
        auto context = platform::ManagedObjectContext::create(stack.coordinator);
        auto* keyword = TestKeyword::insertInManagedObjectContext(context.get());
        std::vector<TestPhoto*> photos;
        // Rows of one statement follow each other with a value, then none,
        // then one again (a parameter keeps its binding from row to row).
        for (int i = 0; i < 4; ++i) {
            auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
            photo->setIdValue(i);
            for (const Change& change : changes)
                photo->setValue(i >= 2 ? change.updated : change.inserted, change.key);
            if (i != 1)
                photo->addKeywordsObject(keyword);
            photos.push_back(photo);
        }
        ASSERT_TRUE(ostest::saveOrFail(*context));
        for (const Change& change : changes) {
            photos[1]->setValue(change.updated, change.key);
            photos[3]->setValue(change.inserted, change.key);
        }
        photos[0]->removeKeywordsObject(keyword);
        photos[1]->addKeywordsObject(keyword);
        ASSERT_TRUE(ostest::saveOrFail(*context));

        // Not a number has no SQLite form: the save fails and writes nothing.
        photos[2]->setName(QStringLiteral("not written"));
        photos[2]->setValue(Value(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("aperture"));
        ErrorPtr error;
        EXPECT_FALSE(context->save(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::SqliteErrorDomain) << describe(error);
        EXPECT_EQ(platform::sqlitePrimaryResultCode(error), 20 /* SQLITE_MISMATCH */) << describe(error);
        EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("not a number"))) << describe(error);
    };
    const QString direct = folder.filePath("direct.varndb");
    const QString traced = folder.filePath("traced.varndb");
    std::size_t directStatements = 0;
    std::size_t tracedStatements = 0;
    write(direct, false, &directStatements);
    write(traced, true, &tracedStatements);
    EXPECT_EQ(directStatements, 0u);
    EXPECT_GT(tracedStatements, 6u);

    const std::vector<platform::ValueArray> rows = rowsOf(direct);
    EXPECT_EQ(rows, rowsOf(traced));
    // Four photos, and the join rows of photos 1, 2 and 3.
    ASSERT_EQ(rows.size(), 7u);
    auto stackDirect = ostest::openStore(direct);
    for (platform::ManagedObject* object : ostest::fetchAll(*stackDirect.context, "TestPhoto")) {
        const auto* photo = static_cast<TestPhoto*>(object);
        SCOPED_TRACE(photo->idValue());
        EXPECT_NE(photo->name(), QStringLiteral("not written"));
        for (const Change& change : changes)
            EXPECT_EQ(object->valueForKey(change.key),
                      photo->idValue() == 1 || photo->idValue() == 2 ? change.updated : change.inserted)
                << change.key;
        EXPECT_EQ(photo->keywords().size(), photo->idValue() == 0 ? 0u : 1u);
    }
}

// An updated object's row is written again only when one of its columns
// changed: links alone are join rows, a value set back to what was saved is
// nothing, and a value that can change in place (an object) is always
// written. Saving the edits one by one leaves the file as one save of the
// final state does.
TEST_F(PersistentStoreTest, updatedRowsAreWrittenOnlyWhenOneOfTheirColumnsChanged)
{
    struct World {
        TestKeyword* keyword = nullptr;
        TestAlbum* album = nullptr;
        TestImageFile* file = nullptr;
        std::vector<TestPhoto*> photos;
    };
    const auto make = [](platform::ManagedObjectContext& context) {
        World world;
        world.keyword = TestKeyword::insertInManagedObjectContext(&context);
        world.keyword->setName("saved");
        world.keyword->setShortcut("s");
        world.album = TestAlbum::insertInManagedObjectContext(&context);
        world.album->setPhotoIDList(std::make_shared<TestIDList>(std::vector<std::int64_t>{1}));
        for (int i = 0; i < 4; ++i) {
            auto* photo = TestPhoto::insertInManagedObjectContext(&context);
            photo->setIdValue(i);
            photo->setApertureValue(0.0);
            if (i < 2)
                photo->addKeywordsObject(world.keyword);
            world.photos.push_back(photo);
        }
        world.file = TestImageFile::insertInManagedObjectContext(&context);
        world.file->setPhoto(world.photos[0]);
        return world;
    };
    struct Case {
        const char* what;
        std::function<void(World&)> edit;
        std::map<QString, int> updates;  // UPDATE statements by table
    };
    const std::vector<Case> cases = {
        {"links gained and lost, from either side",
         [](World& w) {
             w.keyword->addPhotosObject(w.photos[2]);
             w.photos[3]->addKeywordsObject(w.keyword);
             w.photos[0]->removeKeywordsObject(w.keyword);
         },
         {}},
        {"values set to what they hold",
         [](World& w) {
             w.keyword->setName("saved");
             w.photos[1]->setApertureValue(0.0);
             w.file->setPhoto(w.photos[0]);
         },
         {}},
        {"a value changed and set back, beside a lost link",
         [](World& w) {
             w.keyword->setName("other");
             w.keyword->setName("saved");
             w.keyword->removePhotosObject(w.photos[3]);
         },
         {}},
        {"a value changed", [](World& w) { w.keyword->setName("renamed"); }, {{"TestKeyword", 1}}},
        {"a value cleared", [](World& w) { w.keyword->setValue(Value(), "shortcut"); }, {{"TestKeyword", 1}}},
        {"a double changed in its last bit",
         [](World& w) { w.photos[1]->setApertureValue(std::nextafter(0.0, 1.0)); },
         {{"TestPhoto", 1}}},
        {"a to-one moved", [](World& w) { w.file->setPhoto(w.photos[2]); }, {{"TestImageFile", 1}}},
        {"a to-one cleared", [](World& w) { w.file->setPhoto(nullptr); }, {{"TestImageFile", 1}}},
        {"an object changed in place, beside a link",
         [](World& w) {
             w.album->photoIDList()->append(7);
             w.album->addPhotosObject(w.photos[1]);
         },
         {{"TestContainer", 1}}},
    };

    const QString final = folder.filePath("final.varndb");
    {
        auto stack = ostest::openStore(path);
        std::map<QString, int> updates;
        stack.coordinator->setTraceCallback([&](const QString& sql, const platform::ValueArray&) {
            if (sql.startsWith(QLatin1String("UPDATE ")))
                ++updates[sql.section(QLatin1Char('"'), 1, 1)];
        });
        World world = make(*stack.context);
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            c.edit(world);
            updates.clear();
            ASSERT_TRUE(ostest::saveOrFail(*stack.context));
            EXPECT_EQ(updates, c.updates);
        }

        auto once = ostest::openStore(final);
        World finalWorld = make(*once.context);
        for (const Case& c : cases)
            c.edit(finalWorld);
        ASSERT_TRUE(ostest::saveOrFail(*once.context));
    }

    // Every row of every table but the metadata, as text, sorted.
    const auto contentsOf = [](const QString& file) {
        std::map<QString, QStringList> tables;
        platform::SqliteDatabase database(file);
        EXPECT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadOnly, nullptr));
        QStringList names;
        auto list = database.executeQuery(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'varndb_metadata'", {}, nullptr);
        while (list && list->next())
            names += list->value(0).toString();
        for (const QString& name : names) {
            auto rows = database.executeQuery("SELECT * FROM " + platform::SqliteDatabase::quoteIdentifier(name), {},
                                              nullptr);
            QStringList& texts = tables[name];
            while (rows && rows->next()) {
                QStringList row;
                for (int column = 0; column < rows->columnCount(); ++column)
                    row += rows->value(column).description();
                texts += row.join(QLatin1Char('|'));
            }
            texts.sort();
        }
        return tables;
    };
    const auto saved = contentsOf(path);
    EXPECT_EQ(saved, contentsOf(final));
    EXPECT_EQ(saved.at("varndb_join_TestKeyword_photos").size(), 2);  // photos 1 and 2
    EXPECT_EQ(saved.at("TestKeyword").size(), 1);
    EXPECT_TRUE(saved.at("TestKeyword").front().contains("renamed")) << saved.at("TestKeyword").front().toStdString();

    auto stack = reopen();
    const auto albums = ostest::fetchAll(*stack.context, "TestAlbum");
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(static_cast<TestAlbum*>(albums[0])->photoIDList()->ids(), (std::vector<std::int64_t>{1, 7}));
    for (platform::ManagedObject* object : ostest::fetchAll(*stack.context, "TestPhoto")) {
        auto* photo = static_cast<TestPhoto*>(object);
        EXPECT_EQ(photo->apertureValue(), photo->idValue() == 1 ? std::nextafter(0.0, 1.0) : 0.0) << photo->idValue();
    }
}

TEST_F(PersistentStoreTest, migrationMovesTheStoreAndItsObjectsStayValid)
{
    auto stack = ostest::openStore(path);
    auto* photo = TestPhoto::insertInManagedObjectContext(stack.context.get());
    photo->setName("kept");
    ASSERT_TRUE(ostest::saveOrFail(*stack.context));
    const platform::ManagedObjectID id = photo->objectID();
    platform::ValueDictionary metadata = stack.coordinator->metadataForPersistentStore(stack.store);
    metadata.insert_or_assign("libraryPath", Value("/moved"));
    stack.coordinator->setMetadata(metadata, stack.store);

    const QString target = folder.filePath("Saved.varndb");
    testsupport::writeFile(target + "-journal", "a stale journal that must not be rolled into the copy");
    ErrorPtr error;
    auto moved = stack.coordinator->migratePersistentStore(stack.store, target, &error);
    ASSERT_TRUE(moved) << describe(error);
    EXPECT_FALSE(QFileInfo::exists(target + "-journal"));
    EXPECT_EQ(stack.coordinator->persistentStores(), (std::vector<std::shared_ptr<platform::PersistentStore>>{moved}));
    EXPECT_EQ(moved->identifier(), stack.store->identifier());
    EXPECT_EQ(photo->objectID(), id);

    photo->setName("changed after the move");
    ASSERT_TRUE(ostest::saveOrFail(*stack.context));
    EXPECT_EQ(platform::PersistentStoreCoordinator::metadataForPersistentStoreAtPath(target)->at("libraryPath"),
              Value("/moved"));
    auto reopened = ostest::openStore(target);
    auto* copy = static_cast<TestPhoto*>(existing(*reopened.context, id.URIRepresentation()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "changed after the move");
    auto original = reopen();
    EXPECT_EQ(static_cast<TestPhoto*>(existing(*original.context, id.URIRepresentation()))->name(), "kept");

    EXPECT_FALSE(stack.coordinator->migratePersistentStore(moved, path, &error)) << "a file is in the way";
    EXPECT_TRUE(platform::PersistentStoreCoordinator::destroyPersistentStoreAtPath(path));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(PersistentStoreTest, opensTheFixtureOfEveryFormatVersion)
{
    struct Fixture {
        const char* file;
        int formatVersion;
    };
    for (const Fixture& fixture : {Fixture{"tests/Platform/ObjectStore/Fixtures/store-format-1.sql", 1}}) {
        SCOPED_TRACE(fixture.file);
        const QString file = folder.filePath(QStringLiteral("format-%1.varndb").arg(fixture.formatVersion));
        {
            platform::SqliteDatabase database(file);
            ErrorPtr error;
            ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, &error));
            ASSERT_TRUE(database.executeScript(
                QString::fromUtf8(testsupport::readFile(testsupport::sourcePath(fixture.file))), &error))
                << describe(error);
            EXPECT_EQ(database.userVersion(nullptr), fixture.formatVersion);
        }
        ErrorPtr error;
        auto metadata = platform::PersistentStoreCoordinator::metadataForPersistentStoreAtPath(file, &error);
        ASSERT_TRUE(metadata) << describe(error);
        EXPECT_EQ(metadata->at("libraryPath"), Value("/Users/test/Pictures/iPhoto Library"));

        auto stack = ostest::openStore(file);
        ASSERT_TRUE(stack.store);
        const auto photos = ostest::fetchAll(*stack.context, "TestPhoto");
        ASSERT_EQ(photos.size(), 1u);
        auto* photo = static_cast<TestPhoto*>(photos[0]);
        EXPECT_EQ(photo->idValue(), 7);
        EXPECT_EQ(photo->name(), "Beach at dusk");
        EXPECT_EQ(photo->comment(), "");
        EXPECT_TRUE(photo->cameraMake().isNull());
        EXPECT_EQ(photo->date(), platform::Date(283996800.25));
        EXPECT_EQ(photo->fileSizeValue(), 5368709127LL);
        EXPECT_EQ(photo->ratingValue(), -3);
        EXPECT_EQ(photo->editListData(), QByteArray("\0\1\2", 3));
        ASSERT_EQ(photo->keywords().size(), 1u);
        EXPECT_EQ((*photo->keywords().begin())->name(), "Sea");
        ASSERT_TRUE(photo->event());
        EXPECT_EQ(photo->event()->name(), "Holiday");
        EXPECT_EQ(photo->event()->keyPhoto(), photo);
        EXPECT_EQ(photo->keyPhotoOfEvent(), photo->event());
        ASSERT_EQ(photo->albums().size(), 1u);
        auto* album = *photo->albums().begin();
        EXPECT_EQ(album->entity()->name(), "TestSmartAlbum");
        EXPECT_EQ(album->photoIDList()->ids(), (std::vector<std::int64_t>{7, 9}));
        ASSERT_EQ(photo->faceBlobs().size(), 1u);
        EXPECT_EQ((*photo->faceBlobs().begin())->valueForKey("extras"),
                  Value(platform::ValueDictionary{{"size", Value(2)}}));

        // New objects continue after the fixture's keys.
        auto* added = TestPhoto::insertInManagedObjectContext(stack.context.get());
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
        EXPECT_GT(added->objectID().key(), photo->objectID().key());
    }
}

TEST_F(PersistentStoreTest, contextsOnSeveralThreadsSaveAndReadOneStore)
{
    auto stack = ostest::openStore(path);
    constexpr int Writers = 3;
    constexpr int Batches = 5;
    constexpr int PerBatch = 100;
    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w) {
        threads.emplace_back([&, w] {
            auto context = platform::ManagedObjectContext::create(stack.coordinator);
            for (int b = 0; b < Batches; ++b) {
                for (int i = 0; i < PerBatch; ++i)
                    TestPhoto::insertInManagedObjectContext(context.get())->setIdValue(w * 10000 + b * PerBatch + i);
                if (!context->save(nullptr))
                    ++failures;
                context->reset();
            }
        });
    }
    std::thread reader([&] {
        auto context = platform::ManagedObjectContext::create(stack.coordinator);
        std::size_t last = 0;
        while (writing) {
            const auto count = context->countForFetchRequest(platform::FetchRequest("TestPhoto"));
            if (!count || *count < last)
                ++failures;
            last = count.value_or(last);
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    writing = false;
    reader.join();

    EXPECT_EQ(failures, 0);
    const auto photos = ostest::fetchAll(*stack.context, "TestPhoto");
    EXPECT_EQ(photos.size(), std::size_t(Writers * Batches * PerBatch));
    std::set<int> ids;
    for (platform::ManagedObject* photo : photos)
        ids.insert(static_cast<TestPhoto*>(photo)->idValue());
    EXPECT_EQ(ids.size(), photos.size());
}

TEST_F(PersistentStoreTest, twoCoordinatorsOnOneFileNeverGiveOneKeyTwice)
{
    auto first = ostest::openStore(path);
    auto second = ostest::openStore(path);
    TestPhoto::insertInManagedObjectContext(first.context.get());
    ASSERT_TRUE(ostest::saveOrFail(*first.context));
    auto* late = TestPhoto::insertInManagedObjectContext(second.context.get());
    ASSERT_TRUE(ostest::saveOrFail(*second.context));
    EXPECT_EQ(late->objectID().key(), 2u);
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM \"TestPhoto\""), 2);
}

TEST(PersistentStoreCoordinatorTest, associatedValuesAreKeptPerKeyAndReleasedWithTheCoordinator)
{
    static const char firstKey = 0;
    static const char secondKey = 0;
    auto coordinator = platform::PersistentStoreCoordinator::create(ostest::testModel());
    EXPECT_FALSE(coordinator->associatedValue(&firstKey));

    auto first = std::make_shared<int>(1);
    const std::weak_ptr<int> watchFirst = first;
    coordinator->setAssociatedValue(&firstKey, first);
    coordinator->setAssociatedValue(&secondKey, std::make_shared<int>(2));
    first.reset();
    EXPECT_EQ(*std::static_pointer_cast<int>(coordinator->associatedValue(&firstKey)), 1);
    EXPECT_EQ(*std::static_pointer_cast<int>(coordinator->associatedValue(&secondKey)), 2);

    // Replacing releases the old value; a null value removes the entry.
    coordinator->setAssociatedValue(&firstKey, std::make_shared<int>(3));
    EXPECT_TRUE(watchFirst.expired());
    coordinator->setAssociatedValue(&secondKey, nullptr);
    EXPECT_FALSE(coordinator->associatedValue(&secondKey));

    const std::weak_ptr<void> watchThird = coordinator->associatedValue(&firstKey);
    coordinator.reset();
    EXPECT_TRUE(watchThird.expired());
}

// A saved set that still holds a deleted object (a keyword whose photos are
// left as they are) is checked whole when it gains another: its save is
// refused until the deleted one is dropped, however many saves it held it.
TEST_F(PersistentStoreTest, aSetHoldingADeletedObjectIsRefusedWhenItGainsAnother)
{
    auto stack = ostest::openStore(path);
    auto& context = *stack.context;
    auto* gone = TestKeyword::insertInManagedObjectContext(&context);
    auto* kept = TestKeyword::insertInManagedObjectContext(&context);
    auto* photo = TestPhoto::insertInManagedObjectContext(&context);
    photo->setKeywords({gone, kept});
    ASSERT_TRUE(ostest::saveOrFail(context));
    // Saves that do not touch the photo go on.
    auto* other = TestPhoto::insertInManagedObjectContext(&context);
    other->addKeywordsObject(kept);
    ASSERT_TRUE(ostest::saveOrFail(context));
    context.deleteObject(gone);  // noAction: the photo keeps it
    ASSERT_TRUE(ostest::saveOrFail(context));

    auto* added = TestKeyword::insertInManagedObjectContext(&context);
    photo->addKeywordsObject(added);
    ErrorPtr error;
    EXPECT_FALSE(context.save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::ObjectStoreErrorCode::ManagedObjectReferentialIntegrity);
    EXPECT_EQ(error->userInfo().at(platform::ValidationKeyErrorKey), Value("keywords"));
    EXPECT_EQ(error->userInfo().at(platform::ValidationObjectErrorKey).object().get(), photo);

    photo->removeKeywordsObject(gone);
    ASSERT_TRUE(ostest::saveOrFail(context));
    auto reader = reopen();
    auto* read = static_cast<TestPhoto*>(existing(*reader.context, photo->objectID().URIRepresentation()));
    ASSERT_TRUE(read);
    std::set<QString> names;
    for (auto* keyword : read->keywords())
        names.insert(keyword->objectID().URIRepresentation().toString());
    EXPECT_EQ(names, (std::set<QString>{kept->objectID().URIRepresentation().toString(),
                                        added->objectID().URIRepresentation().toString()}));
}

// Saves in batches, each with new objects that relate to one another and to
// objects of earlier batches: every temporary ID names its object until the
// save that makes it permanent, the rows name the right keys, and a context
// without a store keeps its temporary IDs through its saves.
TEST_F(PersistentStoreTest, newObjectsOfEachBatchTakeTheirKeysAndTheirTemporaryIDsGo)
{
    auto stack = ostest::openStore(path);
    auto& context = *stack.context;
    auto* keyword = TestKeyword::insertInManagedObjectContext(&context);
    ASSERT_TRUE(ostest::saveOrFail(context));
    std::vector<std::pair<QUrl, QString>> saved;  // photo URI, its event's name
    for (int batch = 0; batch < 3; ++batch) {
        auto* event = TestEvent::insertInManagedObjectContext(&context);
        event->setName(QStringLiteral("event %1").arg(batch));
        std::vector<std::pair<platform::ManagedObject*, platform::ManagedObjectID>> made;
        for (int i = 0; i < 4; ++i) {
            auto* photo = TestPhoto::insertInManagedObjectContext(&context);
            photo->setIdValue(batch * 10 + i);
            photo->setEvent(event);
            photo->addKeywordsObject(keyword);
            made.emplace_back(photo, photo->objectID());
            // One deleted while new leaves a gap among the temporary IDs.
            if (i == 1)
                context.deleteObject(photo);
        }
        for (const auto& [object, temporary] : made) {
            EXPECT_TRUE(temporary.isTemporaryID());
            if (!object->isDeleted()) {
                EXPECT_EQ(context.objectWithID(temporary), object);
            }
        }
        ASSERT_TRUE(ostest::saveOrFail(context));
        for (const auto& [object, temporary] : made) {
            EXPECT_EQ(context.objectWithID(temporary), nullptr) << batch;
            if (object->isDeleted())
                continue;
            EXPECT_FALSE(object->objectID().isTemporaryID());
            EXPECT_EQ(context.objectWithID(object->objectID()), object);
            saved.emplace_back(object->objectID().URIRepresentation(), event->name());
        }
    }
    auto reader = reopen();
    for (const auto& [uri, eventName] : saved) {
        auto* photo = static_cast<TestPhoto*>(existing(*reader.context, uri));
        ASSERT_TRUE(photo);
        ASSERT_TRUE(photo->event());
        EXPECT_EQ(photo->event()->name(), eventName);
        EXPECT_EQ(photo->keywords().size(), 1u);
    }
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM \"TestPhoto\""), 9);

    auto plain = ostest::makeContext();
    auto* first = TestPhoto::insertInManagedObjectContext(plain.get());
    const platform::ManagedObjectID firstID = first->objectID();
    ASSERT_TRUE(ostest::saveOrFail(*plain));
    auto* second = TestPhoto::insertInManagedObjectContext(plain.get());
    ASSERT_TRUE(ostest::saveOrFail(*plain));
    EXPECT_EQ(plain->objectWithID(firstID), first);
    EXPECT_EQ(plain->objectWithID(second->objectID()), second);
}

// A save larger than the connection's page cache lets the cache go after it
// commits; the saves and reads after it see every row.
TEST_F(PersistentStoreTest, savesLargerThanThePageCacheLeaveTheStoreWhole)
{
    auto stack = ostest::openStore(path);
    auto& context = *stack.context;
    // About 12 MB of values, more than the cache holds.
    const QByteArray large(3 * 1000 * 1000, 'x');
    std::vector<QUrl> uris;
    for (int i = 0; i < 4; ++i) {
        auto* photo = TestPhoto::insertInManagedObjectContext(&context);
        photo->setIdValue(i);
        QByteArray data = large;
        data[0] = char('a' + i);
        photo->setEditListData(data);
        uris.push_back(QUrl());
    }
    ASSERT_TRUE(ostest::saveOrFail(context));
    const std::vector<platform::ManagedObject*> photos = context.registeredObjects();
    for (std::size_t i = 0; i < photos.size(); ++i)
        uris[i] = photos[i]->objectID().URIRepresentation();
    // The next save and a read on the same connection.
    auto* last = static_cast<TestPhoto*>(photos.back());
    last->setName(QStringLiteral("after"));
    ASSERT_TRUE(ostest::saveOrFail(context));
    context.refreshObject(last, false);
    EXPECT_EQ(last->name(), QStringLiteral("after"));

    auto reader = reopen();
    for (const QUrl& uri : uris) {
        auto* photo = static_cast<TestPhoto*>(existing(*reader.context, uri));
        ASSERT_TRUE(photo);
        const QByteArray data = photo->editListData();
        ASSERT_EQ(data.size(), large.size());
        EXPECT_EQ(data[0], char('a' + photo->idValue()));
    }
}
