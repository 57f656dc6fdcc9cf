#include "ObjectStoreTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "support/TestSupport.h"
#include "tests/Platform/ObjectStore/TestModel/TestAlbum.h"
#include "tests/Platform/ObjectStore/TestModel/TestEvent.h"
#include "tests/Platform/ObjectStore/TestModel/TestIDList.h"
#include "tests/Platform/ObjectStore/TestModel/TestImageFile.h"
#include "tests/Platform/ObjectStore/TestModel/TestKeyword.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"
#include "tests/Platform/ObjectStore/TestModel/TestSmartAlbum.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using platform::Value;
using platform::ValueArray;

namespace {

class GeneratedEntityBase : public ::testing::Test
{
protected:
    std::shared_ptr<platform::ManagedObjectContext> context = ostest::makeContext();
};

// Counts the notices an observer hears.
struct Counter {
    int count = 0;
    Value lastNew;
    platform::ObservationCallback callback()
    {
        return [this](platform::Object&, const platform::KeyValueChange& change) {
            ++count;
            lastNew = change.newValue;
        };
    }
};

} // namespace

TEST_F(GeneratedEntityBase, scalarAccessorsRoundTripTheAttributesWidth)
{
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    auto* file = TestImageFile::insertInManagedObjectContext(context.get());

    int mismatches = 0;
    for (int value = -32768; value <= 32767; ++value) {
        const auto rating = static_cast<std::int16_t>(value);
        photo->setRatingValue(rating);
        if (photo->ratingValue() != rating || photo->rating() != rating)
            ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    photo->setRatingValue(-32768);
    const Value stored = photo->valueForKey("rating");
    EXPECT_EQ(stored.integerKind(), platform::IntegerKind::Int16);
    EXPECT_EQ(stored.toInt64(), -32768);
    photo->setValue(Value(-5), "ratingValue");
    EXPECT_EQ(photo->ratingValue(), -5);
    const std::int64_t big = (std::int64_t(5) << 30) + 7;  // above 4 GiB
    for (const std::int64_t size : {big, std::numeric_limits<std::int64_t>::max(), std::int64_t(-1)}) {
        file->setFileSizeValue(size);
        EXPECT_EQ(file->fileSizeValue(), size);
        EXPECT_EQ(file->valueForKey("fileSize").toInt64(), size);
        EXPECT_EQ(file->valueForKey("fileSizeValue").toInt64(), size);
    }
    photo->setLatitudeValue(51.5f);
    photo->setApertureValue(2.8);
    photo->setIsEditedValue(true);
    EXPECT_EQ(photo->latitudeValue(), 51.5f);
    EXPECT_EQ(photo->aperture(), 2.8);
    EXPECT_EQ(photo->valueForKey("isEdited").kind(), Value::Kind::Boolean);
    EXPECT_TRUE(photo->isEditedValue());
}

TEST_F(GeneratedEntityBase, integersOutsideTheirAttributesRangeAreRefused)
{
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    struct Case {
        const char* key;
        Value value;
        bool accepted;
    };
    const Case cases[] = {
        {"rating", Value(70000), false},           // would wrap to 4464
        {"rating", Value(32768), false},
        {"rating", Value(-32769), false},
        {"rating", Value(32767), true},
        {"rating", Value(-32768), true},
        {"rating", Value(40000.0), false},
        {"rating", Value("70000"), false},
        {"processedWidth", Value(std::int64_t(1) << 31), false},
        {"processedWidth", Value(std::numeric_limits<std::int32_t>::min()), true},
        {"fileSize", Value(std::numeric_limits<std::uint64_t>::max()), false},
        {"fileSize", Value(std::numeric_limits<std::int64_t>::max()), true},
        {"fileSize", Value(1e19), false},
    };
    const platform::AttributeDescription* rating = photo->entity()->attributeForName("rating");
    for (const Case& c : cases) {
        const Value before = photo->valueForKey(c.key);
        if (c.accepted) {
            EXPECT_NO_THROW(photo->setValue(c.value, c.key)) << c.key << " " << c.value.description().toStdString();
            EXPECT_EQ(photo->valueForKey(c.key).toInt64(), c.value.toInt64()) << c.key;
        } else {
            EXPECT_THROW(photo->setValue(c.value, c.key), platform::Exception)
                << c.key << " " << c.value.description().toStdString();
            EXPECT_EQ(photo->valueForKey(c.key), before) << c.key;
        }
        if (QString(c.key) == "rating") {
            bool refused = false;
            try {
                rating->coerceValue(c.value);
            } catch (const platform::Exception&) {
                refused = true;
            }
            EXPECT_EQ(refused, !c.accepted) << c.value.description().toStdString();
        }
    }
}

TEST_F(GeneratedEntityBase, unsetScalarsReadAsZeroAndDefaultsAreStored)
{
    auto* album = TestAlbum::insertInManagedObjectContext(context.get());
    EXPECT_FALSE(album->id().has_value());
    EXPECT_EQ(album->idValue(), 0);
    EXPECT_TRUE(album->valueForKey("id").isNone());
    album->setIdValue(-1);
    EXPECT_EQ(album->id(), -1);
    EXPECT_EQ(album->valueForKey("id"), Value(-1));
    album->setId(std::nullopt);
    EXPECT_TRUE(album->valueForKey("id").isNone());

    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    EXPECT_EQ(photo->showInLibrary(), true);
    EXPECT_EQ(photo->rating(), 0);
    EXPECT_FALSE(photo->aperture().has_value());
    EXPECT_TRUE(photo->name().isNull());
    EXPECT_FALSE(photo->date().has_value());

    auto* smart = TestSmartAlbum::insertInManagedObjectContext(context.get());
    EXPECT_EQ(smart->query(), "rating > 3");
    // A scalar property cannot be cleared through its scalar key.
    EXPECT_THROW(photo->setValue(Value(), "ratingValue"), platform::Exception);
}

TEST_F(GeneratedEntityBase, scalarKeysNotifyWithTheirAttributeButNotPrimitiveStores)
{
    auto* album = TestAlbum::insertInManagedObjectContext(context.get());
    Counter idValue;
    Counter id;
    auto idValueToken = platform::observe(*album, "idValue", platform::ObservingOption::New, idValue.callback());
    auto idToken = platform::observe(*album, "id", platform::ObservingOption::New, id.callback());

    album->setId(4);
    EXPECT_EQ(idValue.count, 1);
    EXPECT_EQ(idValue.lastNew, Value(4));
    album->setIdValue(5);
    EXPECT_EQ(idValue.count, 2);
    EXPECT_EQ(id.count, 2);
    album->setValue(Value(6), "idValue");
    album->setValue(Value(7), "id");
    EXPECT_EQ(idValue.count, 4);  // once each, not twice through the scalar key
    EXPECT_EQ(id.count, 4);
    album->setPrimitiveIdValue(8);
    album->setPrimitiveId(9);
    EXPECT_EQ(idValue.count, 4);
    EXPECT_EQ(album->idValue(), 9);

    // Dependencies of a scalar key name its attribute only; the attribute's key has none.
    const auto& eventClass = TestEventBase::staticClass();
    EXPECT_EQ(eventClass.keyPathsForValuesAffectingValueForKey("radiusValue"), QStringList{"radius"});
    EXPECT_TRUE(eventClass.keyPathsForValuesAffectingValueForKey("radius").isEmpty());
    // Inherited keys are answered through the superclass's table.
    EXPECT_EQ(TestEvent::staticClass().keyPathsForValuesAffectingValueForKey("typeValue"), QStringList{"type"});

    // An album observed through typeValue hears setType and setTypeValue.
    Counter type;
    auto typeToken = platform::observe(*album, "typeValue", platform::ObservingOption::New, type.callback());
    album->setType(1);
    album->setTypeValue(2);
    album->setPrimitiveTypeValue(3);
    EXPECT_EQ(type.count, 2);
}

TEST_F(GeneratedEntityBase, classOperationsInsertAndDescribeTheEntity)
{
    EXPECT_EQ(TestPhotoBase::entityName(), "TestPhoto");
    EXPECT_EQ(TestSmartAlbum::entityName(), "TestSmartAlbum");
    EXPECT_EQ(TestPhoto::entityInManagedObjectContext(context.get()),
              context->managedObjectModel()->entityForName("TestPhoto"));

    // The object is of the hand-written class, and its awakeFromInsert ran.
    TestEvent* event = TestEvent::insertInManagedObjectContext(context.get());
    EXPECT_EQ(event->className(), "TestEvent");
    EXPECT_EQ(event->typeValue(), TestEvent::RollType);
    EXPECT_TRUE(event->isInserted());
    EXPECT_EQ(event->entity()->name(), "TestEvent");
    const TestEventID id = event->objectID();
    EXPECT_EQ(context->objectWithID(id), event);

    try {
        (void)TestPhoto::insertInManagedObjectContext(nullptr);
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::Exception::InternalInconsistency);
        EXPECT_EQ(e.reason(), "Invalid parameter not satisfying: moc_");
        EXPECT_TRUE(e.userInfo().at("file").endsWith("TestPhotoBase.cpp"));
        EXPECT_GT(e.userInfo().at("line").toInt(), 0);
    }
    EXPECT_THROW((void)TestPhoto::entityInManagedObjectContext(nullptr), platform::Exception);
    EXPECT_EQ(context->registeredObjectCount(), 1u);
}

TEST_F(GeneratedEntityBase, entitiesAreMadeByClassNameThroughTheRegistry)
{
    const auto* smartClass = platform::Class::namedAs<platform::EntityClass>("TestSmartAlbum");
    ASSERT_TRUE(smartClass);
    EXPECT_TRUE(smartClass->isSubclassOf(TestAlbum::staticClass()));
    EXPECT_TRUE(smartClass->isSubclassOf(TestAlbumBase::staticClass()));
    EXPECT_TRUE(smartClass->canCreateManagedObject());
    EXPECT_FALSE(platform::Class::namedAs<platform::EntityClass>("TestContainer")->canCreateManagedObject());

    struct Case {
        const char* entity;
        const char* className;
    };
    for (const Case c : {Case{"TestSmartAlbum", "TestSmartAlbum"}, Case{"TestBookAlbum", "TestAlbum"},
                         Case{"TestFaceBlob", "ManagedObject"}, Case{"TestKeyword", "TestKeyword"}}) {
        platform::ManagedObject* object =
            platform::EntityDescription::insertNewObjectForEntityForName(c.entity, context.get());
        EXPECT_EQ(object->className(), c.className) << c.entity;
        EXPECT_EQ(object->entity()->name(), c.entity);
    }
    // Abstract entities and unknown names are refused.
    EXPECT_THROW(platform::EntityDescription::insertNewObjectForEntityForName("TestContainer", context.get()),
                 platform::Exception);
    EXPECT_THROW(platform::EntityDescription::insertNewObjectForEntityForName("TestNothing", context.get()),
                 platform::Exception);
}

TEST_F(GeneratedEntityBase, keyValueCodingReachesTypedAndGenericProperties)
{
    // A book album is a TestAlbum whose own "theme" has no generated member.
    auto* book = static_cast<TestAlbum*>(
        platform::EntityDescription::insertNewObjectForEntityForName("TestBookAlbum", context.get()));
    EXPECT_EQ(book->valueForKey("theme"), Value("Classic"));
    book->setValue(Value("Modern"), "theme");
    book->setValue(Value("Trip"), "name");
    EXPECT_EQ(book->valueForKey("theme"), Value("Modern"));
    EXPECT_EQ(book->name(), "Trip");
    EXPECT_EQ(book->primitiveValueForKey("theme"), Value("Modern"));
    EXPECT_THROW(book->valueForKey("nothing"), platform::Exception);

    // A plain managed object keeps everything generically; values take the attribute's type.
    platform::ManagedObject* blob =
        platform::EntityDescription::insertNewObjectForEntityForName("TestFaceBlob", context.get());
    EXPECT_EQ(blob->valueForKey("score"), Value(0.5));
    blob->setValue(Value(3), "score");
    EXPECT_EQ(blob->valueForKey("score").kind(), Value::Kind::Double);
    EXPECT_THROW(blob->setValue(Value("text"), "recogBuffer"), platform::Exception);
    blob->setValue(Value(QByteArray("\x01\x02", 2)), "recogBuffer");
    EXPECT_EQ(blob->valueForKey("recogBuffer").toData().size(), 2);

    // A transformable attribute typed with its value class.
    auto* album = TestAlbum::insertInManagedObjectContext(context.get());
    auto list = std::make_shared<TestIDList>(std::vector<std::int64_t>{3, 1, 2});
    album->setPhotoIDList(list);
    EXPECT_EQ(album->photoIDList(), list);
    EXPECT_EQ(album->valueForKey("photoIDList").object().get(), list.get());
    album->setValue(Value(ValueArray{Value(1), Value(2)}), "childAlbumsOrdering");
    EXPECT_EQ(album->childAlbumsOrdering().count(), 2u);

    // The hand-written class's own keys and dependencies sit beside the generated ones.
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    Counter geotagged;
    auto token = platform::observe(*photo, "isGeotagged", platform::ObservingOption::New, geotagged.callback());
    photo->setLatitudeValue(1.0f);
    photo->setValue(Value(2.0), "longitude");
    EXPECT_EQ(geotagged.count, 2);
    EXPECT_EQ(geotagged.lastNew, Value(true));
}

TEST_F(GeneratedEntityBase, bindingRefusesAModelThatDoesNotMatchTheGeneratedClass)
{
    // One more photo attribute moves the layout of the generated members.
    QFile file(buildpaths::string("OBJECT_STORE_TEST_MODEL"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray entities = root.value("entities").toArray();
    for (qsizetype i = 0; i < entities.size(); ++i) {
        QJsonObject entity = entities[i].toObject();
        if (entity.value("name").toString() != "TestPhoto")
            continue;
        QJsonArray attributes = entity.value("attributes").toArray();
        attributes.append(QJsonObject{{"name", "aaaTitle"}, {"type", "string"}});
        entity.insert("attributes", attributes);
        entities[i] = entity;
    }
    root.insert("entities", entities);
    auto model = platform::ManagedObjectModel::modelFromJson(QJsonDocument(root).toJson());
    ASSERT_TRUE(model);
    auto other = platform::ManagedObjectContext::create(model);
    try {
        platform::EntityDescription::insertNewObjectForEntityForName("TestPhoto", other.get());
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_TRUE(e.reason().contains("does not match the model")) << e.reason().toStdString();
    }
    // Other entities of that model still work.
    EXPECT_TRUE(platform::EntityDescription::insertNewObjectForEntityForName("TestKeyword", other.get()));
}

TEST(EntityGenerator, refusesPropertyNamesThatWouldHideMembers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* attribute;
        const char* message;
    };
    for (const Case c : {Case{"entity", "would hide"}, Case{"description", "would hide"},
                         Case{"delete", "no usable C++ identifier"}, Case{"changedValues", "would hide"}}) {
        const QJsonObject model{
            {"name", "Bad"},
            {"entities", QJsonArray{QJsonObject{
                             {"name", "Thing"},
                             {"class", "Thing"},
                             {"attributes", QJsonArray{QJsonObject{{"name", c.attribute}, {"type", "string"}}}}}}}};
        QFile json(dir.filePath("Bad.json"));
        ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
        json.write(QJsonDocument(model).toJson());
        json.close();
        QProcess generator;
        generator.start(buildpaths::string("VARNEL_PYTHON"), {buildpaths::string("VARNEL_SOURCE_DIR") + QStringLiteral("/tools/generate_entities.py"), "--model",
                                    json.fileName(), "--output-dir", dir.filePath("out"), "--class-header-pattern",
                                    "{class}.h"});
        ASSERT_TRUE(generator.waitForFinished(30000));
        EXPECT_NE(generator.exitCode(), 0) << c.attribute;
        EXPECT_TRUE(generator.readAllStandardError().contains(c.message)) << c.attribute;
    }
}

// A key prepared on one object sets every other object of its entity and
// class exactly as setting by the key does: coercion and refusals, nil on
// scalars, generic storage, relationships with their inverse, unknown keys,
// observers; objects of another entity take the plain path.
TEST_F(GeneratedEntityBase, aPreparedKeySetsAsTheKeyDoes)
{
    auto* keyPhoto = TestPhoto::insertInManagedObjectContext(context.get());
    const auto make = [this](const char* entityName) {
        return platform::EntityDescription::insertNewObjectForEntityForName(entityName, context.get());
    };
    struct Case {
        const char* preparedOn;  // the entity of the object the key is prepared on
        const char* setOn;       // the entity of the objects set
        const char* key;
        Value value;
    };
    const Case cases[] = {
        {"TestPhoto", "TestPhoto", "rating", Value(5)},
        {"TestPhoto", "TestPhoto", "rating", Value(5.0)},
        {"TestPhoto", "TestPhoto", "rating", Value(70000)},  // out of range: refused
        {"TestPhoto", "TestPhoto", "rating", Value("7")},
        {"TestPhoto", "TestPhoto", "rating", Value()},
        {"TestPhoto", "TestPhoto", "rating", Value::null()},
        {"TestPhoto", "TestPhoto", "flagged", Value(1)},
        {"TestPhoto", "TestPhoto", "aperture", Value(3)},
        {"TestPhoto", "TestPhoto", "name", Value("Trip")},
        {"TestPhoto", "TestPhoto", "name", Value()},
        {"TestPhoto", "TestPhoto", "name", Value(12)},
        {"TestPhoto", "TestPhoto", "date", Value(platform::Date(1000.5))},
        {"TestPhoto", "TestPhoto", "nothing", Value(1)},  // no such key: refused
        {"TestBookAlbum", "TestBookAlbum", "theme", Value("Modern")},  // no generated member
        {"TestAlbum", "TestBookAlbum", "name", Value("Other entity")},
        {"TestAlbum", "TestBookAlbum", "theme", Value("Other entity")},
        {"TestAlbum", "TestAlbum", "childAlbumsOrdering", Value(ValueArray{Value(1), Value(2)})},
        {"TestFaceBlob", "TestFaceBlob", "score", Value(3)},
        {"TestFaceBlob", "TestFaceBlob", "recogBuffer", Value("text")},  // wrong kind: refused
        {"TestImageFile", "TestImageFile", "photo", Value::fromObject(keyPhoto)},
        {"TestImageFile", "TestImageFile", "photo", Value()},
    };
    struct Outcome {
        bool threw = false;
        Value value;
    };
    const auto outcome = [](platform::ManagedObject* object, const char* key, const auto& set) {
        Outcome result;
        try {
            set();
        } catch (const platform::Exception&) {
            result.threw = true;
        }
        try {
            result.value = object->valueForKey(key);
        } catch (const platform::Exception&) {
        }
        return result;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preparedOn) + " → " + c.setOn + "." + c.key + " = " + c.value.description().toStdString());
        const platform::ManagedObject::PreparedKey prepared(*make(c.preparedOn), c.key);
        platform::ManagedObject* byKey = make(c.setOn);
        platform::ManagedObject* byPreparedKey = make(c.setOn);
        const Outcome expected = outcome(byKey, c.key, [&] { byKey->setValue(c.value, QString(c.key)); });
        const Outcome got = outcome(byPreparedKey, c.key, [&] { byPreparedKey->setValue(c.value, prepared); });
        EXPECT_EQ(got.threw, expected.threw);
        EXPECT_EQ(got.value.kind(), expected.value.kind());
        EXPECT_EQ(got.value, expected.value);
    }
    // Both image files joined the photo's files through the inverse.
    EXPECT_EQ(keyPhoto->valueForKey("imageFiles").set().size(), 2u);

    // Observers of a key and of keys depending on it are told.
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    Counter longitude;
    Counter geotagged;
    auto longitudeToken = platform::observe(*photo, "longitude", platform::ObservingOption::New, longitude.callback());
    auto geotaggedToken = platform::observe(*photo, "isGeotagged", platform::ObservingOption::New, geotagged.callback());
    photo->setValue(Value(2.0), platform::ManagedObject::PreparedKey(*keyPhoto, "longitude"));
    EXPECT_EQ(longitude.count, 1);
    EXPECT_EQ(longitude.lastNew, Value(2.0f));
    EXPECT_EQ(geotagged.count, 1);
}
