// The reader's object maps, photo visibility, keyword lists per photo and
// the restrictions that limit a read to the objects being copied.

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLBitVector.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLManagedObjectContextAdditions.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"

#include "Platform/Foundation/Format.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <algorithm>

namespace {

const QString IDKey = QStringLiteral("id");

// A restriction key path's value: the first step may name what the entity
// classes keep outside the store (a container's ordered photos, a photo's
// event); the rest goes through key-value coding.
platform::Value valueForRestrictionKeyPath(platform::ManagedObject& object, const QString& keyPath)
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    const QString first = dot < 0 ? keyPath : keyPath.left(dot);
    const QString rest = dot < 0 ? QString() : keyPath.mid(dot + 1);
    const auto valueOf = [&rest](platform::ManagedObject* target) {
        if (!target || rest.isEmpty())
            return platform::Value();
        return target->valueForKeyPath(rest);
    };
    if (first == QLatin1String("orderedPhotos")) {
        if (auto* container = dynamic_cast<VLContainer*>(&object)) {
            platform::ValueArray values;
            for (VLPhoto* photo : container->orderedPhotos()) {
                const platform::Value value = valueOf(photo);
                if (!value.isNone())
                    values.push_back(value);
            }
            return platform::Value(std::move(values));
        }
    } else if (first == QLatin1String("event")) {
        if (auto* photo = dynamic_cast<VLPhoto*>(&object))
            return valueOf(photo->event());
    }
    return object.valueForKeyPath(keyPath);
}

// A set of ids is united, a list added element by element, anything else
// that exists added as one id.
void addRestrictionValue(VLObjectIDSet& ids, const platform::Value& value)
{
    if (value.isNone() || value.isNull())
        return;
    if (value.isSet()) {
        for (const platform::Value& element : value.set())
            addRestrictionValue(ids, element);
    } else if (value.isArray()) {
        for (const platform::Value& element : value.array())
            addRestrictionValue(ids, element);
    } else {
        ids.insert(value.toInt64());
    }
}

platform::Value describeIDSet(const VLObjectIDSet& ids)
{
    std::vector<std::int64_t> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    platform::ValueArray values;
    values.reserve(sorted.size());
    for (const std::int64_t id : sorted)
        values.push_back(platform::Value(id));
    return platform::Value(platform::ValueSet::fromDistinctValues(std::move(values)));
}

} // namespace

// ---- object maps

const platform::EntityDescription* VLArchiveLoadOperation::entityForName(const QString& entityName) const
{
    if (!m_persistentStoreCoordinator)
        return nullptr;
    const auto& entities = m_persistentStoreCoordinator->managedObjectModel()->entitiesByName();
    const auto it = entities.find(entityName);
    return it == entities.end() ? nullptr : it->second;
}

VLObjectMap& VLArchiveLoadOperation::objectMapForEntityName(const QString& entityName)
{
    return m_objectMaps[entityName];
}

platform::ManagedObject* VLArchiveLoadOperation::objectForID(std::int64_t objectID, const QString& entityName,
                                                             bool create)
{
    VLObjectMap& map = objectMapForEntityName(entityName);
    if (platform::ManagedObject* object = map.value(objectID, nullptr))
        return object;
    if (!create)
        return nullptr;
    const platform::EntityDescription* entity = entityForName(entityName);
    if (!entity) {
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   platform::format(QStringLiteral("No entity named %@ in the reader's model"), entityName));
    }
    platform::ManagedObject* object = m_managedObjectContext->insertNewObject(*entity);
    object->setValue(platform::Value(objectID), IDKey);
    map.insert(objectID, object);
    return object;
}

void VLArchiveLoadOperation::setObject(platform::ManagedObject* object, std::int64_t objectID,
                                       const QString& entityName)
{
    objectMapForEntityName(entityName).insert(objectID, object);
}

void VLArchiveLoadOperation::removeObjectForID(std::int64_t objectID, const QString& entityName)
{
    objectMapForEntityName(entityName).remove(objectID);
}

const VLObjectMap& VLArchiveLoadOperation::existingObjectMapForEntityName(const QString& entityName)
{
    const auto found = m_existingObjectMaps.constFind(entityName);
    if (found != m_existingObjectMaps.constEnd())
        return found.value();
    VLObjectMap& map = m_existingObjectMaps[entityName];
    if (m_managedObjectContext && entityForName(entityName)) {
        if (const auto objects = fetchAllObjectsForEntityName(*m_managedObjectContext, entityName)) {
            map.reserve(static_cast<qsizetype>(objects->size()));
            for (platform::ManagedObject* object : *objects)
                map.insert(object->valueForKey(IDKey).toInt64(), object);
        }
    }
    return map;
}

platform::ManagedObject* VLArchiveLoadOperation::existingObjectForID(std::int64_t objectID, const QString& entityName)
{
    return existingObjectMapForEntityName(entityName).value(objectID, nullptr);
}

VLPhoto* VLArchiveLoadOperation::photoForID(std::int64_t photoID, bool create)
{
    auto* photo = static_cast<VLPhoto*>(objectForID(photoID, QStringLiteral("VLPhoto"), create));
    if (photo && create && m_assignOriginalLibraryPath) {
        const auto snapshot = archive();
        if (const auto library = snapshot ? snapshot->library() : nullptr)
            photo->setOriginalLibraryPath(library->path());
    }
    return photo;
}

VLEvent* VLArchiveLoadOperation::eventForID(std::int64_t eventID, bool create)
{
    return static_cast<VLEvent*>(objectForID(eventID, QStringLiteral("VLEvent"), create));
}

VLContainer* VLArchiveLoadOperation::albumForID(std::int64_t albumID, platform::FourCharCode type, bool create)
{
    auto* album = static_cast<VLContainer*>(objectForID(albumID, VLContainer::entityNameForAlbumType(type), create));
    if (album && create) {
        album->setTypeValue(static_cast<std::int32_t>(type.value()));
        if (m_assignOriginalLibraryPath) {
            const auto snapshot = archive();
            if (const auto library = snapshot ? snapshot->library() : nullptr)
                album->setOriginalLibraryPath(library->path());
        }
    }
    return album;
}

VLKeyword* VLArchiveLoadOperation::keywordForID(std::int64_t keywordID, bool create)
{
    return static_cast<VLKeyword*>(objectForID(keywordID, QStringLiteral("VLKeyword"), create));
}

VLNamedFace* VLArchiveLoadOperation::namedFaceForID(std::int64_t namedFaceID, bool create)
{
    return static_cast<VLNamedFace*>(objectForID(namedFaceID, QStringLiteral("VLNamedFace"), create));
}

VLPlace* VLArchiveLoadOperation::placeForID(std::int64_t placeID, bool create)
{
    return static_cast<VLPlace*>(objectForID(placeID, QStringLiteral("VLPlace"), create));
}

void VLArchiveLoadOperation::turnObjectIntoFault(platform::ManagedObject* object)
{
    if (object && m_managedObjectContext)
        m_managedObjectContext->refreshObject(object, false);
}

void VLArchiveLoadOperation::setKeyPhotoIDOfNamedFace(std::int64_t namedFaceID, std::int64_t photoID)
{
    if (photoID != 0)
        m_namedFaceIDsByKeyPhotoID[photoID].append(namedFaceID);
}

void VLArchiveLoadOperation::forgetKeyPhotoIDOfNamedFace(std::int64_t namedFaceID, std::int64_t photoID)
{
    const auto found = m_namedFaceIDsByKeyPhotoID.find(photoID);
    if (found == m_namedFaceIDsByKeyPhotoID.end())
        return;
    found.value().removeOne(namedFaceID);
    if (found.value().isEmpty())
        m_namedFaceIDsByKeyPhotoID.erase(found);
}

void VLArchiveLoadOperation::linkNamedFacesToKeyPhoto(VLPhoto* photo)
{
    const auto found = m_namedFaceIDsByKeyPhotoID.constFind(photo->idValue());
    if (found == m_namedFaceIDsByKeyPhotoID.constEnd())
        return;
    for (const std::int64_t namedFaceID : found.value()) {
        VLNamedFace* face = namedFaceForID(namedFaceID, false);
        if (face && face->keyPhoto() != photo)
            face->setKeyPhoto(photo);
    }
}

VLDetectedFace* VLArchiveLoadOperation::createDetectedFaceWithNamedFace(VLNamedFace* namedFace)
{
    if (!m_loadAllDetectedFaceAttributes && !namedFace)
        return nullptr;
    const platform::EntityDescription* entity = entityForName(QStringLiteral("VLDetectedFace"));
    if (!entity)
        return nullptr;
    auto* face = static_cast<VLDetectedFace*>(m_managedObjectContext->insertNewObject(*entity));
    face->setNamedFace(namedFace);
    return face;
}

std::optional<QString> VLArchiveLoadOperation::facesStringForIndexSet(const platform::IndexSet& namedFaceIDs)
{
    if (namedFaceIDs.empty())
        return std::nullopt;
    const QString key = namedFaceIDs.description();
    const auto cached = m_facesStrings.constFind(key);
    if (cached != m_facesStrings.constEnd())
        return cached.value();
    const VLObjectMap& namedFaces = objectMapForEntityName(QStringLiteral("VLNamedFace"));
    QStringList names;
    namedFaceIDs.forEach([&](std::size_t index) {
        if (auto* face = static_cast<VLNamedFace*>(namedFaces.value(static_cast<std::int64_t>(index), nullptr))) {
            const QString name = face->name();
            if (!name.isEmpty())
                names.push_back(name);
        }
        return true;
    });
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    // Faces without names give an empty text, which is not none.
    const QString text = names.isEmpty() ? QStringLiteral("") : names.join(QStringLiteral(", "));
    m_facesStrings.insert(key, text);
    return text;
}

platform::ErrorPtr VLArchiveLoadOperation::indexImageFilesByPath()
{
    platform::ErrorPtr error;
    const auto files = fetchAllObjectsForEntityName(*m_managedObjectContext, QStringLiteral("VLImageFile"), {}, &error);
    if (!files)
        return error;
    for (platform::ManagedObject* object : *files) {
        auto* file = static_cast<VLImageFile*>(object);
        const QString path = file->path();
        if (!path.isEmpty())
            m_imageFilesByPath.insert(path, file);
    }
    return nullptr;
}

VLImageFile* VLArchiveLoadOperation::imageFileForPath(const QString& path) const
{
    return m_imageFilesByPath.value(path, nullptr);
}

// ---- photo visibility

void VLArchiveLoadOperation::setPhotoWithId(std::int64_t photoID, bool isVisible)
{
    if (photoID >= VisibilityVectorLimit || photoID <= -VisibilityVectorLimit)
        (isVisible ? m_visibleLargePhotoIDs : m_hiddenLargePhotoIDs).insert(photoID);
    else
        (isVisible ? m_visiblePhotoIDs : m_hiddenPhotoIDs)->setBit(1, photoID);
}

bool VLArchiveLoadOperation::isPhotoWithIdVisible(std::int64_t photoID) const
{
    if (photoID >= VisibilityVectorLimit || photoID <= -VisibilityVectorLimit)
        return m_visibleLargePhotoIDs.count(photoID) > 0;
    return m_visiblePhotoIDs->bitAtIndex(photoID) != 0;
}

std::shared_ptr<VLIDList> VLArchiveLoadOperation::allPhotoIDsWithVisibleValue(bool visible) const
{
    const VLBitVector& vector = visible ? *m_visiblePhotoIDs : *m_hiddenPhotoIDs;
    const std::set<std::int64_t>& large = visible ? m_visibleLargePhotoIDs : m_hiddenLargePhotoIDs;
    auto list = std::make_shared<VLIDList>();
    // Ascending: the large negative ids, the vector's, the large positive ids.
    const auto firstPositive = large.lower_bound(0);
    for (auto it = large.begin(); it != firstPositive; ++it)
        list->addId(*it);
    const std::int64_t highest = vector.highestIndex();
    for (std::int64_t index = vector.lowestIndex(); index <= highest; ++index) {
        if (vector.bitAtIndex(index))
            list->addId(index);
    }
    for (auto it = firstPositive; it != large.end(); ++it)
        list->addId(*it);
    return list;
}

std::shared_ptr<VLIDList> VLArchiveLoadOperation::visibleIDListForIDList(const VLIDList& idList) const
{
    auto list = std::make_shared<VLIDList>(std::max<std::uint64_t>(idList.count(), 1));
    for (const std::int64_t id : idList.ids()) {
        if (isPhotoWithIdVisible(id))
            list->addId(id);
    }
    return list;
}

// ---- keyword ids per photo

void VLArchiveLoadOperation::addKeywordID(std::int64_t keywordID, std::int64_t photoID)
{
    std::shared_ptr<VLIDList>& list = m_keywordIDsByPhotoID[photoID];
    if (!list)
        list = std::make_shared<VLIDList>();
    list->addId(keywordID);
}

void VLArchiveLoadOperation::setKeywordIDs(std::shared_ptr<VLIDList> keywordIDs, std::int64_t photoID)
{
    m_keywordIDsByPhotoID.insert(photoID, std::move(keywordIDs));
}

std::shared_ptr<VLIDList> VLArchiveLoadOperation::keywordIDsForPhotoID(std::int64_t photoID) const
{
    return m_keywordIDsByPhotoID.value(photoID);
}

// ---- restrictions

std::optional<VLObjectIDSet> VLArchiveLoadOperation::objectIDsToLoadForEntityName(const QString& entityName) const
{
    const auto it = m_objectIDsToLoad.constFind(entityName);
    if (it == m_objectIDsToLoad.constEnd())
        return std::nullopt;
    return it.value();
}

void VLArchiveLoadOperation::setObjectIDsToLoad(const VLObjectIDSet& objectIDs, const QString& entityName)
{
    m_objectIDsToLoad.insert(entityName, objectIDs);
    logDebugBlock([&] {
        return platform::format(QStringLiteral("Setting object IDs to load for entity %@: %@"), entityName,
                                describeIDSet(objectIDs));
    });
}

void VLArchiveLoadOperation::addObjectIDsToLoad(const VLObjectIDSet& objectIDs, const QString& entityName)
{
    VLObjectIDSet united = objectIDsToLoadForEntityName(entityName).value_or(VLObjectIDSet());
    united.unite(objectIDs);
    setObjectIDsToLoad(united, entityName);
}

bool VLArchiveLoadOperation::shouldLoadObjectWithID(std::int64_t objectID, const QString& entityName) const
{
    const auto it = m_objectIDsToLoad.constFind(entityName);
    return it == m_objectIDsToLoad.constEnd() || it.value().contains(objectID);
}

void VLArchiveLoadOperation::restrictObjectIDsForEntityName(const QString& entityName, const QString& baseEntityName,
                                                            const QString& keyPath, bool unionWithExistingIDs,
                                                            const std::shared_ptr<VLArchive>& archive)
{
    VLObjectIDSet ids;
    if (unionWithExistingIDs)
        ids = objectIDsToLoadForEntityName(entityName).value_or(VLObjectIDSet());
    if (const auto baseIDs = objectIDsToLoadForEntityName(baseEntityName); baseIDs && archive) {
        for (const std::int64_t baseID : *baseIDs) {
            if (platform::ManagedObject* object = archive->objectWithEntityName(baseEntityName, baseID))
                addRestrictionValue(ids, valueForRestrictionKeyPath(*object, keyPath));
        }
    }
    logDebugFormat(QStringLiteral("Restricted entity %@ based on entity %@ keyPath %@"), entityName, baseEntityName,
                   keyPath);
    setObjectIDsToLoad(ids, entityName);
}

void VLArchiveLoadOperation::restrictToCopyPhotoIDs(const VLObjectIDSet& photoIDs,
                                                    const std::shared_ptr<VLArchive>& archive)
{
    const QString photos = QStringLiteral("VLPhoto");
    setObjectIDsToLoad(photoIDs, photos);
    setObjectIDsToLoad(VLObjectIDSet(), QStringLiteral("VLAlbum"));
    restrictObjectIDsForEntityName(QStringLiteral("VLEvent"), photos, QStringLiteral("event.id"), false, archive);
    restrictPhotoPropertiesWithArchive(archive);
    restrictEventPropertiesWithArchive(archive);
}

void VLArchiveLoadOperation::restrictToCopyAlbumIDs(const VLObjectIDSet& albumIDs, const VLObjectIDSet& eventIDs,
                                                    const std::shared_ptr<VLArchive>& archive)
{
    const QString photos = QStringLiteral("VLPhoto");
    const QString events = QStringLiteral("VLEvent");
    const QString albums = QStringLiteral("VLAlbum");
    const QString orderedPhotoIDs = QStringLiteral("orderedPhotos.id");
    setObjectIDsToLoad(albumIDs, albums);
    if (!albumIDs.isEmpty()) {
        restrictObjectIDsForEntityName(photos, albums, orderedPhotoIDs, false, archive);
        restrictObjectIDsForEntityName(events, photos, QStringLiteral("event.id"), false, archive);
    }
    if (!eventIDs.isEmpty()) {
        // With albums too: the chosen events join the album photos' events,
        // and all their photos join the album photos.
        addObjectIDsToLoad(eventIDs, events);
        if (albumIDs.isEmpty()) {
            restrictObjectIDsForEntityName(photos, events, orderedPhotoIDs, true, archive);
        } else {
            // Only the chosen events bring all their photos, not the events
            // of the album photos.
            const VLObjectIDSet allEvents = objectIDsToLoadForEntityName(events).value_or(VLObjectIDSet());
            setObjectIDsToLoad(eventIDs, events);
            restrictObjectIDsForEntityName(photos, events, orderedPhotoIDs, true, archive);
            setObjectIDsToLoad(allEvents, events);
        }
    }
    restrictPhotoPropertiesWithArchive(archive);
    restrictEventPropertiesWithArchive(archive);
}

void VLArchiveLoadOperation::restrictPhotoPropertiesWithArchive(const std::shared_ptr<VLArchive>& archive)
{
    const QString photos = QStringLiteral("VLPhoto");
    restrictObjectIDsForEntityName(QStringLiteral("VLKeyword"), photos, QStringLiteral("keywords.id"), false, archive);
    restrictObjectIDsForEntityName(QStringLiteral("VLNamedFace"), photos, QStringLiteral("faces.namedFace.id"), false,
                                   archive);
    restrictObjectIDsForEntityName(QStringLiteral("VLPlace"), photos, QStringLiteral("places.id"), false, archive);
}

void VLArchiveLoadOperation::restrictEventPropertiesWithArchive(const std::shared_ptr<VLArchive>& archive)
{
    const QString events = QStringLiteral("VLEvent");
    restrictObjectIDsForEntityName(QStringLiteral("VLPlace"), events, QStringLiteral("places.id"), true, archive);
}
