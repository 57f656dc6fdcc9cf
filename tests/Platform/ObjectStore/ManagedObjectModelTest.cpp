#include "ObjectStoreTestSupport.h"

#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "support/TestSupport.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

using platform::AttributeType;
using platform::DeleteRule;
using platform::EntityDescription;
using platform::ManagedObjectModel;
using platform::Value;

namespace {

QJsonObject testModelJson()
{
    QFile file(buildpaths::string("OBJECT_STORE_TEST_MODEL"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The test model with one change made by `edit` to the named entity.
std::shared_ptr<ManagedObjectModel> editedModel(const QString& entityName,
                                                const std::function<void(QJsonObject&)>& edit)
{
    QJsonObject root = testModelJson();
    QJsonArray entities = root.value(QStringLiteral("entities")).toArray();
    for (qsizetype i = 0; i < entities.size(); ++i) {
        QJsonObject entity = entities[i].toObject();
        if (entity.value(QStringLiteral("name")).toString() == entityName) {
            edit(entity);
            entities[i] = entity;
        }
    }
    root.insert(QStringLiteral("entities"), entities);
    platform::ErrorPtr error;
    auto model = ManagedObjectModel::modelFromJson(QJsonDocument(root).toJson(), &error);
    EXPECT_TRUE(model) << (error ? error->localizedDescription().toStdString() : "");
    return model;
}

QStringList names(const auto& descriptions)
{
    QStringList result;
    for (const auto* description : descriptions)
        result += description->name();
    return result;
}

} // namespace

TEST(ManagedObjectModel, loadsEntitiesWithInheritedPropertiesInLayoutOrder)
{
    const auto model = ostest::testModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->name(), "TestLibrary");
    EXPECT_EQ(model->versionIdentifiers(), QStringList{"1"});

    const EntityDescription* container = model->entityForName("TestContainer");
    const EntityDescription* album = model->entityForName("TestAlbum");
    const EntityDescription* book = model->entityForName("TestBookAlbum");
    ASSERT_TRUE(container && album && book);
    EXPECT_TRUE(container->isAbstract());
    EXPECT_EQ(album->superentity(), container);
    EXPECT_EQ(names(container->subentities()), (QStringList{"TestAlbum", "TestEvent"}));
    EXPECT_TRUE(book->isKindOfEntity(*container));
    EXPECT_FALSE(container->isKindOfEntity(*book));

    // Superentity's properties first; then own attributes by name, own relationships by name.
    EXPECT_EQ(names(album->properties()),
              (QStringList{"hasManualPhotoOrdering", "id", "name", "photoIDList", "type", "childAlbumsOrdering",
                           "comment", "childAlbums", "parentAlbum", "photos"}));
    for (std::size_t i = 0; i < book->properties().size(); ++i)
        EXPECT_EQ(book->properties()[i]->index(), i);
    EXPECT_EQ(book->propertyForName("id"), container->propertyForName("id"));  // shared, not copied
    EXPECT_EQ(book->propertyForName("id")->entity(), container);
    EXPECT_EQ(names(book->attributes()).last(), "theme");
    EXPECT_EQ(book->relationshipsByName().size(), 3u);

    // Classes: own, inherited from the superentity, or plain managed objects.
    EXPECT_EQ(book->managedObjectClassName(), "TestAlbum");
    EXPECT_EQ(model->entityForName("TestSmartAlbum")->managedObjectClassName(), "TestSmartAlbum");
    EXPECT_EQ(model->entityForName("TestFaceBlob")->managedObjectClassName(), "ManagedObject");
}

TEST(ManagedObjectModel, describesAttributesAndRelationships)
{
    const auto model = ostest::testModel();
    const EntityDescription* photo = model->entityForName("TestPhoto");
    EXPECT_EQ(photo->attributes().size(), 40u);

    const auto* rating = photo->attributeForName("rating");
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->attributeType(), AttributeType::Integer16);
    EXPECT_EQ(rating->defaultValue().integerKind(), platform::IntegerKind::Int16);
    EXPECT_EQ(photo->attributeForName("showInLibrary")->defaultValue(), Value(true));
    EXPECT_TRUE(photo->attributeForName("guid")->isIndexed());
    EXPECT_TRUE(photo->attributeForName("facesString")->isTransient());
    EXPECT_EQ(model->entityForName("TestAlbum")->attributeForName("childAlbumsOrdering")->valueTransformerName(),
              "TestOrderingTransformer");
    EXPECT_EQ(photo->relationshipForName("rating"), nullptr);

    const auto* imageFiles = photo->relationshipForName("imageFiles");
    ASSERT_TRUE(imageFiles);
    EXPECT_TRUE(imageFiles->isToMany());
    EXPECT_EQ(imageFiles->deleteRule(), DeleteRule::Cascade);
    EXPECT_EQ(imageFiles->destinationEntity(), model->entityForName("TestImageFile"));
    EXPECT_EQ(imageFiles->inverseRelationship(), model->entityForName("TestImageFile")->relationshipForName("photo"));
    EXPECT_EQ(imageFiles->inverseRelationship()->inverseRelationship(), imageFiles);
    EXPECT_EQ(model->entityForName("TestKeyword")->relationshipForName("photos")->deleteRule(), DeleteRule::NoAction);
    EXPECT_EQ(photo->relationshipForName("event")->deleteRule(), DeleteRule::Nullify);

    // Relationships towards an entity count its superentities' too.
    const EntityDescription* smart = model->entityForName("TestSmartAlbum");
    EXPECT_EQ(names(photo->relationshipsWithDestinationEntity(*smart)), QStringList{"albums"});

    // Descriptions answer key-value coding.
    EXPECT_EQ(rating->valueForKey("name"), Value("rating"));
    EXPECT_EQ(photo->valueForKeyPath("userInfo.identifierKey"), Value("id"));
}

TEST(ManagedObjectModel, userInfoLookupSearchesSuperentitiesOnlyWhenAsked)
{
    const auto model = ostest::testModel();
    const EntityDescription* album = model->entityForName("TestAlbum");
    const EntityDescription* smart = model->entityForName("TestSmartAlbum");
    // Own value wins over the superentity's; a missing one comes from up the chain.
    EXPECT_EQ(album->userInfoObjectForKey("sqlTableName"), Value("Album"));
    EXPECT_EQ(smart->userInfoObjectForKey("sqlTableName"), Value("Album"));
    EXPECT_EQ(smart->userInfoObjectForKey("identifierKey"), Value("id"));
    EXPECT_TRUE(smart->userInfo().empty());
    EXPECT_TRUE(smart->userInfoObjectForKey("rkTableName").isNone());
    // Property user info is the declaring entity's.
    EXPECT_EQ(smart->propertyForName("id")->userInfo().at("sqlColumnName"), Value("primaryKey"));
}

TEST(ManagedObjectModel, versionHashesFollowStructureNotUserInfo)
{
    const auto model = ostest::testModel();
    const auto hashes = model->entityVersionHashesByName();
    ASSERT_EQ(hashes.size(), model->entities().size());
    for (const auto& [name, hash] : hashes)
        EXPECT_EQ(hash.size(), 32) << name.toStdString();  // SHA-256
    EXPECT_NE(hashes.at("TestAlbum"), hashes.at("TestBookAlbum"));

    // A copy, or the same file loaded again, hashes the same.
    EXPECT_EQ(model->copy()->entityVersionHashesByName(), hashes);

    struct Case {
        const char* what;
        const char* entity;
        std::function<void(QJsonObject&)> edit;
        bool changesHash;
    };
    const auto editAttribute = [](const char* attribute, const char* key, QJsonValue value) {
        return [=](QJsonObject& entity) {
            QJsonArray attributes = entity.value(QStringLiteral("attributes")).toArray();
            for (qsizetype i = 0; i < attributes.size(); ++i) {
                QJsonObject a = attributes[i].toObject();
                if (a.value(QStringLiteral("name")).toString() == QLatin1String(attribute)) {
                    a.insert(QLatin1String(key), value);
                    attributes[i] = a;
                }
            }
            entity.insert(QStringLiteral("attributes"), attributes);
        };
    };
    const std::vector<Case> cases = {
        {"entity user info", "TestPhoto",
         [](QJsonObject& e) { e.insert("userInfo", QJsonObject{{"sqlTableName", "Other"}}); }, false},
        {"attribute user info", "TestPhoto", editAttribute("name", "userInfo", QJsonObject{{"XMLKey", "Caption"}}),
         false},
        {"index flag", "TestPhoto", editAttribute("name", "indexed", true), false},
        {"default value", "TestPhoto", editAttribute("rating", "default", 3), false},
        {"class", "TestKeyword", [](QJsonObject& e) { e.insert("class", "ManagedObject"); }, false},
        {"attribute type", "TestPhoto", editAttribute("rating", "type", "integer32"), true},
        {"optional flag", "TestPhoto", editAttribute("rating", "optional", false), true},
        {"transient flag", "TestPhoto", editAttribute("rating", "transient", true), true},
        {"version hash modifier", "TestPhoto", [](QJsonObject& e) { e.insert("versionHashModifier", "2"); }, true},
        {"new attribute", "TestPhoto",
         [](QJsonObject& e) {
             QJsonArray attributes = e.value("attributes").toArray();
             attributes.append(QJsonObject{{"name", "title"}, {"type", "string"}});
             e.insert("attributes", attributes);
         },
         true},
    };
    for (const Case& c : cases) {
        const auto edited = editedModel(QString::fromLatin1(c.entity), c.edit);
        ASSERT_TRUE(edited) << c.what;
        EXPECT_EQ(edited->entityForName(c.entity)->versionHash() != hashes.at(c.entity), c.changesHash) << c.what;
    }
    // A superentity's new attribute changes its subentities' hashes too.
    const auto edited = editedModel("TestContainer", editAttribute("type", "type", "integer64"));
    EXPECT_NE(edited->entityForName("TestSmartAlbum")->versionHash(), hashes.at("TestSmartAlbum"));
    EXPECT_EQ(edited->entityForName("TestPhoto")->versionHash(), hashes.at("TestPhoto"));
}

TEST(ManagedObjectModel, rejectsInvalidModelsWithAReason)
{
    struct Case {
        const char* json;
        const char* reason;
    };
    const Case cases[] = {
        {"{\"entities\": [", "offset"},
        {"[]", "not a JSON object"},
        {R"({"entities": [{"name": "A"}, {"name": "A"}]})", "used twice"},
        {R"({"entities": [{"name": "A", "superentity": "B"}]})", "unknown superentity"},
        {R"({"entities": [{"name": "A", "superentity": "B"}, {"name": "B", "superentity": "A"}]})",
         "its own superentity"},
        {R"({"entities": [{"name": "A", "attributes": [{"name": "x", "type": "integer8"}]}]})", "unknown type"},
        {R"({"entities": [{"name": "A", "attributes": [{"name": "x", "type": "string"}]},
                          {"name": "B", "superentity": "A", "attributes": [{"name": "x", "type": "string"}]}]})",
         "used twice"},
        {R"({"entities": [{"name": "A", "relationships": [{"name": "b", "destination": "B"}]}]})",
         "unknown destination"},
        {R"({"entities": [{"name": "A", "relationships": [{"name": "b", "destination": "B", "inverse": "a"}]},
                          {"name": "B", "relationships": [{"name": "a", "destination": "A"}]}]})",
         "does not name it back"},
        {R"({"entities": [{"name": "A", "relationships": [{"name": "b", "destination": "A", "deleteRule": "drop"}]}]})",
         "unknown delete rule"},
        {R"({"entities": [{"name": "A", "attributes": [{"name": "x", "type": "integer32", "default": "7"}]}]})",
         "does not fit"},
        // Numbers beyond the attribute's width.
        {R"({"entities": [{"name": "A", "attributes": [{"name": "x", "type": "integer16", "default": 70000}]}]})",
         "attribute A.x: the default 70000 does not fit"},
        {R"({"entities": [{"name": "A", "attributes": [{"name": "x", "type": "integer16", "default": -32769}]}]})",
         "the default -32769 does not fit"},
        {R"({"entities": [{"name": "A", "attributes": [{"name": "x", "type": "integer32",
                                                       "default": -9007199254740993}]}]})",
         "the default -9007199254740993 does not fit"},
        {R"({"entities": [{"name": "A", "attributes": [{"name": "x", "type": "integer32", "default": 2147483648}]}]})",
         "the default 2147483648 does not fit"},
        {R"({"entities": [{"name": "A", "attributes": [{"name": "x", "type": "integer64", "default": 1e19}]}]})",
         "does not fit"},
    };
    for (const Case& c : cases) {
        platform::ErrorPtr error;
        EXPECT_FALSE(ManagedObjectModel::modelFromJson(QByteArray(c.json), &error)) << c.json;
        ASSERT_TRUE(error) << c.json;
        EXPECT_EQ(error->domain(), platform::CocoaErrorDomain);
        EXPECT_EQ(error->code(), platform::ObjectStoreErrorCode::FileReadCorruptFile);
        EXPECT_TRUE(error->localizedDescription().contains(QLatin1String(c.reason)))
            << error->localizedDescription().toStdString();
    }

    platform::ErrorPtr error;
    EXPECT_FALSE(ManagedObjectModel::modelWithContentsOfFile("/nonexistent/Model.json", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::ObjectStoreErrorCode::FileReadNoSuchFile);
}

TEST(ManagedObjectModel, copiesAreSeparateModels)
{
    const auto model = ostest::testModel();
    const auto copy = model->copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->entityForName("TestPhoto"), model->entityForName("TestPhoto"));
    EXPECT_EQ(copy->entityForName("TestPhoto")->managedObjectModel(), copy.get());
    EXPECT_EQ(names(copy->entities()), names(model->entities()));

    // Each binds to the classes by itself and makes objects of its own entities.
    auto context = platform::ManagedObjectContext::create(copy);
    auto* photo = EntityDescription::insertNewObjectForEntityForName("TestPhoto", context.get());
    EXPECT_EQ(photo->entity(), copy->entityForName("TestPhoto"));
}
