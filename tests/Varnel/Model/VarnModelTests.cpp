// The snapshot's object model (the bundle resource Varn.mom) against the
// entity classes and the readers that depend on it.

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Value.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "VarnEntityClasses.h"
#include "ZRFoundation/ZRValueTransformerAdditions.h"
#include "support/TestSupport.h"
#include "Varnel/Shared/VarnTestSnapshot.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

using platform::Value;

namespace varnmodeltests {

// The model that the program loads from its resources, with its entity
// classes and the transformers it names registered.
std::shared_ptr<const platform::ManagedObjectModel> varnModel()
{
    return VarnTestSnapshot::prepareModel();
}

struct Store {
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<platform::ManagedObjectContext> context;
};

Store openStore(const QString& path)
{
    Store store;
    store.coordinator = platform::PersistentStoreCoordinator::create(varnModel());
    platform::ErrorPtr error;
    EXPECT_TRUE(store.coordinator->addPersistentStore(path, &error))
        << (error ? error->localizedDescription().toStdString() : std::string());
    store.context = platform::ManagedObjectContext::create(store.coordinator);
    return store;
}

std::vector<platform::ManagedObject*> fetchOwn(platform::ManagedObjectContext& context, const QString& entity)
{
    platform::FetchRequest request(entity);
    request.setIncludesSubentities(false);
    platform::ErrorPtr error;
    auto objects = context.executeFetchRequest(request, &error);
    EXPECT_TRUE(objects) << entity.toStdString();
    return objects ? *objects : std::vector<platform::ManagedObject*>{};
}

QString userInfoString(const platform::ValueDictionary& userInfo, const QString& key)
{
    const auto found = userInfo.find(key);
    return found == userInfo.end() ? QString() : found->second.toString();
}

} // namespace varnmodeltests

using namespace varnmodeltests;

TEST(VarnModel, loadsFromTheResourcesWithACopyForDisplaySnapshots)
{
    ASSERT_TRUE(varnModel());
    EXPECT_EQ(varnModel()->name(), "Varn");
    // Display snapshots bind their own copy of it.
    const auto display = VLManagedObject::displayManagedObjectModel();
    ASSERT_TRUE(display);
    EXPECT_NE(display, varnModel());
    auto context = platform::ManagedObjectContext::create(display);
    EXPECT_EQ(VLPhoto::insertInManagedObjectContext(context.get())->entity(), display->entityForName("VLPhoto"));

    // A container is always one of its kinds.
    const platform::EntityDescription* container = varnModel()->entityForName("VLContainer");
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->isAbstract());
    QStringList kinds;
    for (const auto* sub : container->subentities())
        kinds << sub->name();
    EXPECT_EQ(kinds, (QStringList{"VLAlbum", "VLEvent"}));
}

// One object of every entity goes through a store and comes back as the
// entity's class: the generated layouts match the model the program carries.
TEST(VarnModel, everyEntityBindsToItsClassThroughAStore)
{
    struct Case {
        const char* entity;
        const char* className;
    };
    const Case cases[] = {
        {"VLAlbum", "VLAlbum"},
        {"VLSmartAlbum", "VLSmartAlbum"},
        {"VLBookAlbum", "VLBookAlbum"},
        {"VLPublishedAlbum", "VLPublishedAlbum"},
        {"VLEvent", "VLEvent"},
        {"VLAlbumGroup", "VLAlbumGroup"},
        {"VLPhoto", "VLPhoto"},
        {"VLImageFile", "VLImageFile"},
        {"VLKeyword", "VLKeyword"},
        {"VLNamedFace", "VLNamedFace"},
        {"VLDetectedFace", "VLDetectedFace"},
        {"VLFaceFeature", "ManagedObject"},  // no class of its own
        {"VLFaceBlob", "ManagedObject"},
        {"VLPlace", "VLPlace"},
        {"VLPlaceName", "VLPlaceName"},
        {"VLImageAdjustment", "VLImageAdjustment"},
        {"VLChange", "VLChange"},
        {"VLFilter", "VLFilter"},
        {"VLEventFilter", "VLEventFilter"},
        {"VLDateFilter", "VLDateFilter"},
        {"VLPhotoAttributeFilter", "VLPhotoAttributeFilter"},
        {"VLAnyTextFilter", "VLAnyTextFilter"},
        {"VLAlbumFilter", "VLAlbumFilter"},
        {"VLMultiFilter", "VLMultiFilter"},
        {"VLFaceFilter", "VLFaceFilter"},
    };
    ASSERT_TRUE(varnModel());

    // The table covers every entity that can have objects.
    QSet<QString> listed;
    for (const Case& c : cases)
        listed.insert(c.entity);
    for (const auto* entity : varnModel()->entities())
        EXPECT_EQ(listed.contains(entity->name()), !entity->isAbstract()) << entity->name().toStdString();

    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath("Snapshot.varndb");
    {
        Store store = openStore(path);
        int tag = 0;
        for (const Case& c : cases) {
            platform::ManagedObject* object =
                platform::EntityDescription::insertNewObjectForEntityForName(c.entity, store.context.get());
            ASSERT_TRUE(object) << c.entity;
            EXPECT_EQ(object->className(), c.className);
            // A value in the last column of the layout shows that the slots line up.
            const auto& properties = object->entity()->properties();
            for (auto it = properties.rbegin(); it != properties.rend(); ++it) {
                const auto* attribute = dynamic_cast<const platform::AttributeDescription*>(*it);
                if (attribute && attribute->attributeType() == platform::AttributeType::String) {
                    object->setValue(Value(QStringLiteral("%1 %2").arg(c.entity).arg(++tag)), attribute->name());
                    break;
                }
            }
            // Containers keep their identifier lists through the transformer the model names.
            if (object->entity()->attributesByName().count("photoIDList"))
                object->setValue(Value(std::make_shared<VLIDList>(platform::ValueArray{Value(3), Value(-1)})),
                                 "photoIDList");
        }
        platform::ErrorPtr error;
        ASSERT_TRUE(store.context->save(&error)) << (error ? error->localizedDescription().toStdString() : "");
    }

    Store reopened = openStore(path);
    for (const Case& c : cases) {
        const auto objects = fetchOwn(*reopened.context, c.entity);
        ASSERT_EQ(objects.size(), 1u) << c.entity;
        platform::ManagedObject* object = objects.front();
        EXPECT_EQ(object->className(), c.className) << c.entity;
        EXPECT_EQ(object->entity()->name(), c.entity);
        const auto* classObject = platform::Class::named(c.className);
        ASSERT_TRUE(classObject) << c.className;
        EXPECT_TRUE(object->isKindOfClass(*classObject));
        if (object->entity()->attributesByName().count("photoIDList")) {
            const auto list = object->valueForKey("photoIDList").objectAs<VLIDList>();
            ASSERT_TRUE(list) << c.entity;
            EXPECT_EQ(list->allIDs(), (platform::ValueArray{Value(3), Value(-1)})) << c.entity;
        }
        for (const auto* property : object->entity()->properties()) {
            const auto* attribute = dynamic_cast<const platform::AttributeDescription*>(property);
            if (attribute && attribute->attributeType() == platform::AttributeType::String) {
                const Value value = object->valueForKey(attribute->name());
                if (value.hasValue()) {
                    EXPECT_TRUE(value.toString().startsWith(c.entity))
                        << c.entity << "." << attribute->name().toStdString();
                }
            }
        }
    }
    // The fetch through a parent entity finds its kinds.
    EXPECT_EQ(fetchOwn(*reopened.context, "VLContainer").size(), 0u);
    platform::FetchRequest all(QStringLiteral("VLAlbum"));
    auto albums = reopened.context->executeFetchRequest(all);
    ASSERT_TRUE(albums);
    EXPECT_EQ(albums->size(), 4u);

    EXPECT_THROW(platform::EntityDescription::insertNewObjectForEntityForName("VLContainer", reopened.context.get()),
                 platform::Exception);
}

// Every scalar attribute has its scalar key (attribute + "Value"), and the
// extremes of its type go in through that key and come back unchanged.
TEST(VarnModel, scalarAttributesKeepTheExtremesOfTheirType)
{
    using T = platform::AttributeType;
    auto context = platform::ManagedObjectContext::create(varnModel());
    int checked = 0;
    for (const auto* entity : varnModel()->entities()) {
        // Plain store objects (face features and blobs) have no scalar keys.
        if (entity->isAbstract() || entity->managedObjectClassName() == "ManagedObject")
            continue;
        platform::ManagedObject* object =
            platform::EntityDescription::insertNewObjectForEntityForName(entity->name(), context.get());
        for (const auto& [name, attribute] : entity->attributesByName()) {
            std::vector<Value> extremes;
            switch (attribute->attributeType()) {
            case T::Integer16:
                extremes = {Value(std::int16_t(32767)), Value(std::int16_t(-32768))};
                break;
            case T::Integer32:
                extremes = {Value(std::numeric_limits<std::int32_t>::max()),
                            Value(std::numeric_limits<std::int32_t>::min())};
                break;
            case T::Integer64:
                // Above 4 GiB, and a mask with bit 63 set.
                extremes = {Value((std::int64_t(5) << 30) + 7), Value(std::numeric_limits<std::int64_t>::min())};
                break;
            case T::Float:
                extremes = {Value(std::numeric_limits<float>::max()), Value(-0.25f)};
                break;
            case T::Double:
                extremes = {Value(1.0 / 3.0), Value(-1e300)};
                break;
            case T::Boolean:
                extremes = {Value(true), Value(false)};
                break;
            default:
                continue;
            }
            SCOPED_TRACE(entity->name().toStdString() + "." + name.toStdString());
            const QString scalarKey = name + "Value";
            for (const Value& value : extremes) {
                object->setValue(value, scalarKey);
                EXPECT_EQ(object->valueForKey(name), value);
                EXPECT_EQ(object->valueForKey(scalarKey), value);
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);

    // The widths the photo application's values need.
    struct Case {
        const char* entity;
        const char* attribute;
        T type;
    };
    const Case cases[] = {
        {"VLPhoto", "rating", T::Integer16},         {"VLPhoto", "fileSize", T::Integer64},
        {"VLImageFile", "fileSize", T::Integer64},   {"VLChange", "changeMask", T::Integer64},
        {"VLChange", "changeDate", T::Double},       {"VLPhoto", "aperture", T::Double},
        {"VLDetectedFace", "dateCreated", T::Float}, {"VLPlace", "geoVersion", T::Float},
        {"VLAlbum", "id", T::Integer64},             {"VLAlbum", "type", T::Integer32},
        {"VLPhoto", "eventID", T::Integer64},        {"VLDetectedFace", "imageKey", T::Integer64},
    };
    for (const Case& c : cases) {
        const auto* attribute = varnModel()->entityForName(c.entity)->attributeForName(c.attribute);
        ASSERT_TRUE(attribute) << c.entity << "." << c.attribute;
        EXPECT_EQ(attribute->attributeType(), c.type) << c.entity << "." << c.attribute;
    }

    // Attribute names that end in "Value" get a second one.
    auto* face = VLDetectedFace::insertInManagedObjectContext(context.get());
    face->setExposureValueValue(0.5f);
    EXPECT_EQ(face->exposureValueValue(), 0.5f);
    EXPECT_EQ(VLNamedFace::entityName(), "VLNamedFace");
}

// The inverse pairs the readers set from one side and read from the other.
TEST(VarnModel, inverseRelationshipsKeepBothSidesInStep)
{
    struct Case {
        const char* owner;
        const char* toMany;
        const char* member;
        const char* back;  // the member's side
        bool backIsToMany;
    };
    const Case cases[] = {
        {"VLPhoto", "keywords", "VLKeyword", "photos", true},
        {"VLPhoto", "places", "VLPlace", "photos", true},
        {"VLPhoto", "imageFiles", "VLImageFile", "photo", false},
        {"VLPhoto", "faces", "VLDetectedFace", "photo", false},
        {"VLPhoto", "imageAdjustments", "VLImageAdjustment", "photo", false},
        {"VLAlbumGroup", "childAlbums", "VLEvent", "albumGroup", false},
        {"VLAlbum", "childAlbums", "VLSmartAlbum", "parentAlbum", false},
        {"VLPlace", "placeNames", "VLPlaceName", "place", false},
        {"VLSmartAlbum", "filters", "VLDateFilter", "album", false},
    };
    auto context = platform::ManagedObjectContext::create(varnModel());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.owner) + "." + c.toMany);
        platform::ManagedObject* owner =
            platform::EntityDescription::insertNewObjectForEntityForName(c.owner, context.get());
        platform::ManagedObject* member =
            platform::EntityDescription::insertNewObjectForEntityForName(c.member, context.get());
        owner->mutableSetValueForKey(c.toMany).addObject(Value::fromObject(member));
        if (c.backIsToMany)
            EXPECT_TRUE(member->mutableSetValueForKey(c.back).containsObject(Value::fromObject(owner)));
        else
            EXPECT_EQ(member->valueForKey(c.back).object().get(), owner);
    }

    // And through the typed accessors.
    auto* photo = VLPhoto::insertInManagedObjectContext(context.get());
    auto* keyword = VLKeyword::insertInManagedObjectContext(context.get());
    photo->keywordsSet().addObject(Value::fromObject(keyword));
    EXPECT_TRUE(keyword->photos().contains(photo));
    auto* file = VLImageFile::insertInManagedObjectContext(context.get());
    file->setPhoto(photo);
    EXPECT_TRUE(photo->imageFiles().contains(file));
}

// The entries that the readers and the face databases cannot do without.
TEST(VarnModel, carriesTheAnnotationsItsReadersRequire)
{
    struct Case {
        const char* entity;
        const char* property;  // empty: the entity's own (or inherited) entry
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"VLAlbumGroup", "", "identifierKey", "id"},
        {"VLNamedFace", "", "identifierKey", "id"},
        {"VLKeyword", "", "identifierKey", "name"},
        {"VLSmartAlbum", "", "identifierKey", "id"},  // through VLContainer
        {"VLSmartAlbum", "", "sqlTableName", "SqAlbum"},
        {"VLEvent", "", "sqlTableName", "SqEvent"},
        {"VLPhoto", "", "sqlTableName", "SqPhotoInfo"},
        {"VLNamedFace", "", "sqlTableName", "face_name"},
        {"VLDetectedFace", "", "sqlTableName", "detected_face"},
        {"VLNamedFace", "", "rkTableName", "RKFaceName"},
        {"VLDetectedFace", "", "rkTableName", "RKDetectedFace"},
        {"VLFaceFeature", "", "rkTableName", "RKFaceFeature"},
        {"VLNamedFace", "id", "sqlColumnName", "face_key"},
        {"VLDetectedFace", "imageKey", "sqlColumnName", "image_key"},
        {"VLDetectedFace", "faceKey", "rkColumnName", "faceKey"},
        {"VLDetectedFace", "id", "rkSkipCopying", "YES"},
        {"VLDetectedFace", "uuid", "rkSkipCopying", "YES"},
        {"VLFaceFeature", "imageKey", "sqlColumnName", "image_key"},
        {"VLFaceBlob", "detectedFaceId", "rkColumnName", "detectedFaceId"},
        {"VLAlbum", "guid", "rkColumnName", "uuid"},
        {"VLPhoto", "eventName", "sqlColumnName", "eventName"},
        {"VLPhoto", "hidden", "sqlColumnName", "isUserHidden"},
        {"VLPhoto", "imageFiles", "photoTransferDeepCopy", "YES"},
        {"VLPhoto", "imageAdjustments", "photoTransferDeepCopy", "YES"},
        {"VLPlace", "placeNames", "photoTransferDeepCopy", "YES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entity) + " " + c.property + " " + c.key);
        const platform::EntityDescription* entity = varnModel()->entityForName(c.entity);
        ASSERT_TRUE(entity);
        if (!*c.property) {
            EXPECT_EQ(entity->userInfoObjectForKey(c.key).toString(), c.value);
            continue;
        }
        const auto found = entity->propertiesByName().find(c.property);
        ASSERT_NE(found, entity->propertiesByName().end());
        EXPECT_EQ(userInfoString(found->second->userInfo(), c.key), c.value);
    }

    // Identifiers never travel with a transfer, except a detected face's (the
    // face copy finds the face in its source library by it) and a place
    // name's (a copied place finds its default name among its copied names by it).
    for (const auto* entity : varnModel()->entities()) {
        const auto found = entity->attributesByName().find("id");
        if (found == entity->attributesByName().end())
            continue;
        const bool copied = userInfoString(found->second->userInfo(), "photoTransferDontCopy").isEmpty();
        EXPECT_EQ(copied, entity->name() == "VLDetectedFace" || entity->name() == "VLPlaceName" ||
                              entity->name() == "VLFaceFeature")
            << entity->name().toStdString();
    }

    // What a transfer maps itself (keywords, faces, places, events, albums
    // and their groups, and photos) is never deep-copied: a copy would give
    // the destination a second keyword, face or place of the source's.
    const QStringList mappedEntities = {"VLKeyword", "VLDetectedFace", "VLNamedFace", "VLPlace",
                                        "VLContainer", "VLAlbumGroup", "VLPhoto"};
    for (const auto* entity : varnModel()->entities()) {
        for (const auto& [name, relationship] : entity->relationshipsByName()) {
            if (userInfoString(relationship->userInfo(), "photoTransferDeepCopy").isEmpty())
                continue;
            for (const QString& mapped : mappedEntities) {
                const platform::EntityDescription* target = varnModel()->entityForName(mapped);
                ASSERT_TRUE(target) << mapped.toStdString();
                EXPECT_FALSE(relationship->destinationEntity()->isKindOfEntity(*target))
                    << entity->name().toStdString() << "." << name.toStdString() << " deep-copies a "
                    << mapped.toStdString();
            }
        }
    }
}

// The comparison of two libraries leaves out what necessarily differs
// between two libraries holding the same photos: identifiers, links by id,
// identifier lists, orderings the user does not see as content, origin
// paths, change dates and archived condition data (decoded into the
// conditions, which are compared). Every entity it compares, with the
// attributes it skips (inherited ones included).
TEST(VarnModel, comparisonSkipsWhatDiffersBetweenCopiesOfOneLibrary)
{
    const QStringList containerSkips = {"id", "originalLibraryPath", "photoIDList", "visiblePhotoIDList"};
    const QStringList albumSkips = QStringList{"childAlbumsOrdering"} + containerSkips;
    const struct {
        const char* entity;
        QStringList skipped;
    } rows[] = {
        {"VLNamedFace", {"id", "manualOrder", "modelId", "uuid"}},
        {"VLPlace", {"id", "modDate"}},
        {"VLPhoto", {"editListData", "eventID", "id", "metaModDate", "modificationDate", "originalID",
                     "originalLibraryPath"}},
        // keyPhotoKey is a photo id; displayOrder the library's order of its events.
        {"VLEvent", QStringList{"displayOrder", "keyPhotoKey", "smartAlbumFilterName"} + containerSkips},
        {"VLAlbum", albumSkips},
        {"VLSmartAlbum", QStringList{"filterArrayData", "queryData"} + albumSkips},
        {"VLBookAlbum", albumSkips},
        {"VLPublishedAlbum", albumSkips},
        {"VLDetectedFace", {"faceKey", "id", "imageKey", "masterUuid", "uuid"}},
        {"VLFilter", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entity);
        const platform::EntityDescription* entity = varnModel()->entityForName(row.entity);
        ASSERT_TRUE(entity);
        QStringList skipped;
        for (const auto& [name, attribute] : entity->attributesByName()) {
            if (attribute->userInfo().find("skipWhenComparing") != attribute->userInfo().end())
                skipped << name;
        }
        QStringList expected = row.skipped;
        std::sort(expected.begin(), expected.end());
        std::sort(skipped.begin(), skipped.end());
        EXPECT_EQ(skipped, expected);
    }
}

// The columns the model names must be ones the readers' statements select.
TEST(VarnModel, namesOnlyColumnsTheReadersSelect)
{
    struct Case {
        const char* entity;
        const char* key;
        QStringList columns;
    };
    const Case cases[] = {
        {"VLPhoto", "sqlColumnName",
         {"primaryKey", "caption", "photoDate", "isVisible", "showInLibrary", "isUserHidden", "comments",
          "archiveFilename", "uid", "ranking", "editState", "isEdited", "metaModDate", "modificationDate",
          "needsLocationLookup", "gpsLatitude", "gpsLongitude", "manualLocation", "aperture", "focalLength", "flash",
          "shutterSpeed", "isoSpeedRating", "cameraModel", "event", "eventName"}},
        {"VLPhoto", "rkColumnName",
         {"eventID", "eventName", "masterUuid", "modelId", "uuid", "name", "fileName", "imageDate", "mainRating",
          "isHidden", "isFlagged", "exportImageChangeDate", "exportMetadataChangeDate", "isInTrash", "exifLatitude",
          "exifLongitude", "showInLibrary", "editState", "editListData", "rotation", "processedWidth",
          "processedHeight", "renderVersion", "isEdited", "Caption_Abstract", "ApertureValue", "FocalLength", "Flash",
          "ISOSpeedRating", "ShutterSpeed", "Model", "Make"}},
        {"VLEvent", "sqlColumnName",
         {"primaryKey", "keyPhotoKey", "name", "comment", "rollDate", "displayOrder", "uid", "locationLatitude",
          "locationLongitude", "locationRadius"}},
        {"VLEvent", "rkColumnName", {"comment", "modelId", "uuid", "name", "keyPhotoKey", "orderNumber", "minImageDate"}},
        {"VLAlbum", "sqlColumnName", {"primaryKey", "name", "uid", "photocastURL"}},
        {"VLAlbum", "rkColumnName",
         {"modelId", "name", "uuid", "albumType", "albumSubclass", "serviceName", "queryData", "viewData",
          "folderUuid", "orderNumber", "comment"}},
        {"VLImageFile", "sqlColumnName", {"imageType", "fileSize", "relativePath", "aliasPath", "format"}},
        {"VLImageFile", "rkColumnName",
         {"imagePath", "imageFormat", "fileIsReference", "fileSize", "masterHeight", "masterWidth"}},
        {"VLKeyword", "sqlColumnName", {"primaryKey", "title", "shortcut"}},
        {"VLKeyword", "rkColumnName", {"modelId", "name", "shortcut"}},
        {"VLPlace", "sqlColumnName",
         {"primaryKey", "recordLocator", "type", "subtype", "latitude", "longitude", "maxLatitude", "minLatitude",
          "maxLongitude", "minLongitude", "version", "userDefined"}},
        {"VLPlace", "rkColumnName",
         {"modelId", "recordLocator", "type", "userDefined", "geoVersion", "minLongitude", "minLatitude",
          "maxLongitude", "maxLatitude", "latitude", "longitude", "subtype", "createDate", "modDate", "boundaryData"}},
        {"VLPlaceName", "sqlColumnName", {"primaryKey", "string", "language"}},
        {"VLPlaceName", "rkColumnName", {"modelId", "description", "language"}},
    };
    for (const Case& c : cases) {
        const platform::EntityDescription* entity = varnModel()->entityForName(c.entity);
        ASSERT_TRUE(entity) << c.entity;
        for (const auto& [name, attribute] : entity->attributesByName()) {
            const QString column = userInfoString(attribute->userInfo(), c.key);
            if (!column.isEmpty()) {
                EXPECT_TRUE(c.columns.contains(column))
                    << c.entity << "." << name.toStdString() << " " << c.key << " " << column.toStdString();
            }
        }
    }
}

// Every table and column that the face mapping names is one the fixtures'
// face databases have (and the libraries Varnel makes, held to the same
// layouts): the mapping, the fixtures and the new-library archives cannot
// drift apart. Where the fixtures' face tables came from the mapping itself
// (see tests/fixtures/README.md), this is a check of agreement, not of what
// the applications write.
TEST(VarnModel, faceMappingNamesTablesAndColumnsTheFaceDatabasesHave)
{
    testsupport::TemporaryFolder folder;
    fixtures::LibraryDescription eight;
    eight.name = QStringLiteral("Eight");
    const fixtures::BuiltLibrary builtEight = fixtures::LibraryBuilder::build(eight, folder.path());
    fixtures::LibraryDescription nine;
    nine.kind = fixtures::LibraryKind::IPhoto9;
    nine.version = QStringLiteral("9.6.1");
    nine.name = QStringLiteral("Nine");
    const fixtures::BuiltLibrary builtNine = fixtures::LibraryBuilder::build(nine, folder.path());
    const QString eightFaces = builtEight.filePath(QStringLiteral("face.db"));
    const QString eightBlobs = builtEight.filePath(QStringLiteral("face_blob.db"));
    const QString nineFaces = builtNine.filePath(QStringLiteral("Database/apdb/Faces.db"));

    const struct
    {
        const char* entity;
        const char* tableKey;
        const char* columnKey;
        QString database;
    } cases[] = {
        {"VLNamedFace", "sqlTableName", "sqlColumnName", eightFaces},
        {"VLDetectedFace", "sqlTableName", "sqlColumnName", eightFaces},
        {"VLFaceFeature", "sqlTableName", "sqlColumnName", eightFaces},
        {"VLFaceBlob", "sqlTableName", "sqlColumnName", eightBlobs},
        {"VLNamedFace", "rkTableName", "rkColumnName", nineFaces},
        {"VLDetectedFace", "rkTableName", "rkColumnName", nineFaces},
        {"VLFaceFeature", "rkTableName", "rkColumnName", nineFaces},
        {"VLFaceBlob", "rkTableName", "rkColumnName", nineFaces},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entity) + " " + c.tableKey);
        const platform::EntityDescription* entity = varnModel()->entityForName(c.entity);
        ASSERT_TRUE(entity);
        const QString table = entity->userInfoObjectForKey(c.tableKey).toString();
        ASSERT_FALSE(table.isEmpty());
        platform::SqliteDatabase database(c.database);
        platform::ErrorPtr error;
        ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) << c.database.toStdString();
        auto info = database.executeQuery(
            QStringLiteral("PRAGMA table_info(%1)").arg(platform::SqliteDatabase::quoteIdentifier(table)), {}, &error);
        ASSERT_TRUE(info);
        QStringList columns;
        while (info->next(&error))
            columns << info->string(QStringLiteral("name"));
        ASSERT_FALSE(columns.isEmpty()) << "no table " << table.toStdString();
        int mapped = 0;
        for (const auto& [name, attribute] : entity->attributesByName()) {
            const QString column = userInfoString(attribute->userInfo(), c.columnKey);
            if (column.isEmpty())
                continue;
            ++mapped;
            EXPECT_TRUE(columns.contains(column)) << table.toStdString() << "." << column.toStdString() << " for "
                                                  << name.toStdString();
        }
        EXPECT_GT(mapped, 0);
    }
}

// Every transformer the model names, for the store or for a reader, can be
// made from its name: a misspelt kind or argument would leave values untransformed.
TEST(VarnModel, namesOnlyTransformersThatCanBeMade)
{
    ASSERT_TRUE(varnModel());
    const QStringList keys{"sqlValueTransformerName", "rkValueTransformerName", "XMLValueTransformerName"};
    int named = 0;
    for (const auto* entity : varnModel()->entities()) {
        for (const auto& [name, attribute] : entity->attributesByName()) {
            QStringList names;
            if (!attribute->valueTransformerName().isEmpty())
                names << attribute->valueTransformerName();
            for (const QString& key : keys) {
                const QString transformer = userInfoString(attribute->userInfo(), key);
                if (!transformer.isEmpty())
                    names << transformer;
            }
            for (const QString& transformer : names) {
                ++named;
                EXPECT_TRUE(zr_valueTransformerWithDynamicName(transformer))
                    << entity->name().toStdString() << "." << name.toStdString() << ": "
                    << transformer.toStdString();
            }
        }
    }
    EXPECT_GT(named, 10);

    // The flags read through transformers land as booleans: an iPhoto 9
    // photo is visible when it is not in the trash, and AlbumData.xml photos
    // are always visible and shown.
    auto context = platform::ManagedObjectContext::create(varnModel());
    auto* photo = VLPhoto::insertInManagedObjectContext(context.get());
    const auto* entity = photo->entity();
    struct Case {
        const char* key;
        const char* userInfoKey;
        Value stored;
        bool expected;
    };
    const Case cases[] = {
        {"visible", "rkValueTransformerName", Value(0), true},
        {"visible", "rkValueTransformerName", Value(1), false},
        {"visible", "XMLValueTransformerName", Value(QStringLiteral("0A1B")), true},
        {"showInLibrary", "XMLValueTransformerName", Value(QStringLiteral("0A1B")), true},
    };
    for (const Case& c : cases) {
        const auto transformer = zr_valueTransformerWithDynamicName(
            userInfoString(entity->attributeForName(c.key)->userInfo(), c.userInfoKey));
        ASSERT_TRUE(transformer) << c.key;
        photo->setValue(transformer->transformedValue(c.stored), c.key);
        EXPECT_EQ(photo->valueForKey(c.key), Value(c.expected)) << c.key << " " << c.userInfoKey;
    }
}
