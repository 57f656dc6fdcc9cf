// Reader toolkit: attribute providers, removal of objects not met again,
// album groups, AlbumData dictionaries, keywords, named faces and places.

#include "Varnel/Source/Readers/VLAlbumDataPhotoListHider.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLReaderToolkit.h"
#include "Varnel/Source/Readers/VLReadersLogging.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PrefetchedResult.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListReader.h"
#include "Platform/Foundation/RegularFile.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLManagedObjectContextAdditions.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace vlreadertoolkitobjects {

std::int64_t objectIDValue(const platform::ManagedObject& object)
{
    return object.valueForKey(QStringLiteral("id")).toInt64();
}

QString placeNameText(const VLPlace* place)
{
    if (!place)
        return {};
    const VLPlaceName* name = place->defaultName();
    return name ? name->string() : QString();
}

} // namespace vlreadertoolkitobjects

using vlreadertoolkitobjects::objectIDValue;

// ---- attribute providers

// The attribute and the setting of each key of a list, looked up on one
// entity and class.
struct VLArchiveLoadOperation::PreparedKeyLists
{
    struct List
    {
        QStringList keys;
        const platform::EntityDescription* entity = nullptr;
        const platform::Class* objectClass = nullptr;
        std::vector<const platform::AttributeDescription*> attributes;
        std::vector<platform::ManagedObject::PreparedKey> keysSet;
    };
    // Each list stays where it is while more are added (a provider may read
    // other objects meanwhile).
    std::vector<std::unique_ptr<List>> lists;

    const List& listFor(const QStringList& keys, const platform::ManagedObject& object)
    {
        const platform::Class* objectClass = &object.objectClass();
        for (const std::unique_ptr<List>& list : lists) {
            // The same list object compares in one step.
            if (list->entity == object.entity() && list->objectClass == objectClass && list->keys == keys)
                return *list;
        }
        auto list = std::make_unique<List>();
        list->keys = keys;
        list->entity = object.entity();
        list->objectClass = objectClass;
        for (const QString& key : keys) {
            list->attributes.push_back(list->entity->attributeForName(key));
            list->keysSet.emplace_back(object, key);
        }
        lists.push_back(std::move(list));
        return *lists.back();
    }
};

platform::Value VLArchiveLoadOperation::storedAttributeValue(const platform::ManagedObject& object,
                                                             const platform::AttributeDescription* attribute,
                                                             const QString& key, const platform::Value& value)
{
    bool wrongKind = false;
    platform::Value stored = VLReaderToolkit::attributeValue(attribute, value, &wrongKind);
    if (wrongKind) {
        const platform::EntityDescription* entity = object.entity();
        const QString logged = entity->name() + u'.' + key;
        if (!m_wrongKindKeysLogged.contains(logged)) {
            m_wrongKindKeysLogged.insert(logged);
            logDebugString(platform::format("Ignoring a value of the wrong kind for %@ of %@ %@: %@", key,
                                            entity->name(), platform::Value(objectIDValue(object)), value));
        }
    }
    return stored;
}

namespace vlreadertoolkitobjects {

// In load mode 1 a value equal to the stored one is not set again.
bool storesTheSame(const platform::ManagedObject& object, const QString& key, const platform::Value& stored)
{
    const platform::Value current = object.valueForKey(key);
    const bool currentMissing = current.isNone() || current.isNull();
    return stored.isNone() ? currentMissing : current == stored;
}

} // namespace vlreadertoolkitobjects

void VLArchiveLoadOperation::storeAttributeValue(platform::ManagedObject* object, const QString& key,
                                                 const platform::Value& value, bool onlyWhenChanged)
{
    const platform::Value stored = storedAttributeValue(*object, object->entity()->attributeForName(key), key, value);
    if (onlyWhenChanged && vlreadertoolkitobjects::storesTheSame(*object, key, stored))
        return;
    object->setValue(stored, key);
}

void VLArchiveLoadOperation::fetchAttributes(const QStringList& keys, platform::ManagedObject* object,
                                             const AttributeProvider& provider)
{
    const bool onlyWhenChanged = loadMode() == 1;
    if (!m_preparedKeyLists)
        m_preparedKeyLists = std::make_shared<PreparedKeyLists>();
    const PreparedKeyLists::List& list = m_preparedKeyLists->listFor(keys, *object);
    for (qsizetype at = 0; at < keys.size(); ++at) {
        const QString& key = keys[at];
        const platform::Value stored =
            storedAttributeValue(*object, list.attributes[std::size_t(at)], key, provider(key));
        if (onlyWhenChanged && vlreadertoolkitobjects::storesTheSame(*object, key, stored))
            continue;
        object->setValue(stored, list.keysSet[std::size_t(at)]);
    }
}

VLPlace* VLArchiveLoadOperation::fetchPlacesForObject(platform::ManagedObject* object, IDSequence placeIDs)
{
    std::vector<VLPlace*> places;
    VLPlace* chosen = nullptr;
    for (std::int64_t placeID : placeIDs) {
        if (placeID == 0)
            continue;
        VLPlace* place = placeForID(placeID, false);
        if (!place || std::find(places.begin(), places.end(), place) != places.end())
            continue;
        places.push_back(place);
        if (!chosen || place->typeValue() > chosen->typeValue())
            chosen = place;
    }
    if (auto* photo = dynamic_cast<VLPhoto*>(object)) {
        photo->setPlaces(places);
    } else if (auto* event = dynamic_cast<VLEvent*>(object)) {
        event->setPlaces(places);
    } else {
        platform::ValueSet set;
        for (VLPlace* place : places)
            set.insert(platform::Value::fromObject(place));
        object->setValue(platform::Value(std::move(set)), QStringLiteral("places"));
    }
    return chosen;
}

VLPlace* VLArchiveLoadOperation::fetchPlaces(const QStringList& keys, platform::ManagedObject* object,
                                             const PlaceIDProvider& provider)
{
    VLPlace* last = nullptr;
    for (const QString& key : keys) {
        const std::int64_t placeID = provider(key);
        VLPlace* place = placeID != 0 ? placeForID(placeID, false) : nullptr;
        if (place)
            last = place;
        if (loadMode() == 1) {
            const platform::Value current = object->valueForKey(key);
            if (current.isObject() && current.object().get() == place)
                continue;
            if ((current.isNone() || current.isNull()) && !place)
                continue;
        }
        object->setValue(place ? platform::Value::fromObject(place) : platform::Value(), key);
    }
    return last;
}

void VLArchiveLoadOperation::removeUnusedObjectsForEntityName(const QString& entityName)
{
    if (loadMode() != 1)
        return;
    const auto context = managedObjectContext();
    if (!context)
        return;
    const std::optional<std::vector<platform::ManagedObject*>> objects =
        fetchAllObjectsForEntityName(*context, entityName);
    if (!objects)
        return;
    for (platform::ManagedObject* object : *objects) {
        const VLObjectMap& map = objectMapForEntityName(object->entity()->name());
        if (map.contains(objectIDValue(*object)))
            continue;
        logDebugBlock([&] { return platform::format("Removing unused %@ %@", entityName, object->description()); });
        context->deleteObject(object);
    }
}

// ---- album groups

void VLArchiveLoadOperation::createAlbumGroups()
{
    const auto context = managedObjectContext();
    if (!context)
        return;
    QSet<std::int64_t> present;
    if (const auto groups = fetchAllObjectsForEntityName(*context, QStringLiteral("VLAlbumGroup"))) {
        for (platform::ManagedObject* group : *groups)
            present.insert(objectIDValue(*group));
    }
    const std::shared_ptr<VLArchive> snapshot = archive();
    const std::int32_t libraryType = snapshot ? snapshot->libraryType() : 0;
    const std::shared_ptr<ZRVersionNumber> version = versionNumber();
    for (std::int32_t groupID = 0; groupID <= 9; ++groupID) {
        if (present.contains(groupID))
            continue;
        VLAlbumGroup* group = VLAlbumGroup::insertInManagedObjectContext(context.get());
        group->setName(VLAlbumGroup::defaultNameForAlbumGroupID(groupID, libraryType, version.get()));
        group->setIdValue(groupID);
    }
}

void VLArchiveLoadOperation::addContainerToGroup(VLContainer* container)
{
    const std::int32_t groupID = VLAlbumGroup::groupTypeForContainer(container);
    auto* group = dynamic_cast<VLAlbumGroup*>(existingObjectForID(groupID, QStringLiteral("VLAlbumGroup")));
    if (!group) {
        qCWarning(lcVLReaderToolkit).noquote()
            << platform::format("Couldn't find album group for %@", platform::Value::fromObject(container));
        return;
    }
    const std::size_t index = group->defaultInsertionIndexForContainer(container);
    if (index == platform::NotFound) {
        throw platform::Exception(platform::Exception::InternalInconsistency,
                                  platform::format("Could not find insertion index for container %@ into group %@",
                                                   platform::Value::fromObject(container),
                                                   platform::Value::fromObject(group)));
    }
    group->insertObjectInOrderedValueForKeyAtIndex(container, VLContainer::childAlbumsKey(), index);
}

// ---- AlbumData dictionaries

QString VLArchiveLoadOperation::albumData2Path() const
{
    return {};
}

namespace vlreadertoolkitobjects {

// The property list at `path` when it is a dictionary; else an empty one, so
// that a missing or damaged file is read only once.
platform::ValueDictionary readAlbumDataFile(const QString& path)
{
    platform::ErrorPtr error;
    const platform::Value plist = platform::readPropertyListFile(path, nullptr, &error);
    if (!plist.isDictionary())
        return {};
    return plist.dictionary();
}

// Reads past the container just met, checking it as a whole read would,
// without keeping its values.
void passOverContainer(platform::PropertyListReader& reader)
{
    using Kind = platform::PropertyListReader::Kind;
    for (int open = 1; open > 0;) {
        const Kind kind = reader.next();
        if (kind == Kind::End) {
            if (reader.hasFailed())
                return;
            --open;
        } else if (kind == Kind::Dictionary || kind == Kind::Array) {
            ++open;
        }
    }
}

// Reads the root of an album data file, keeping only its "List of Albums";
// false when the reader refuses the file.
bool readAlbumListFrom(platform::PropertyListReader& reader, platform::ValueDictionary* kept)
{
    using Kind = platform::PropertyListReader::Kind;
    const QString albumsKey = QStringLiteral("List of Albums");
    if (reader.next() != Kind::Dictionary)
        return false;
    for (Kind kind = reader.next(); kind != Kind::End; kind = reader.next()) {
        if (reader.key() == albumsKey)
            kept->insert_or_assign(albumsKey, reader.value());
        else if (kind == Kind::Dictionary || kind == Kind::Array)
            passOverContainer(reader);
    }
    return !reader.hasFailed() && reader.finish();
}

// What readAlbumDataFile() answers with only its "List of Albums" kept: the
// photo lists of a library's albums without the file's photo dictionaries
// ever being made. The rest is still checked, so a file that the whole read
// refuses gives an empty dictionary here too. The photo entries are checked
// outside the reader, by a scan that trusts only what the reader certainly
// takes; when it cannot vouch for them, the file is read again whole. Once
// `stop` is raised, every read of the file fails and the answer is empty.
platform::ValueDictionary readAlbumDataAlbumList(const QString& path, const std::atomic<bool>* stop)
{
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    const int fd = platform::openRegularFileForReading(path);
    bool binary = false;
    if (fd >= 0) {
        char head[8] = {};
        binary = ::pread(fd, head, sizeof head, 0) == qint64(sizeof head) && std::memcmp(head, "bplist00", 8) == 0;
        if (!binary) {
            VLAlbumDataPhotoListHider hider(fd, VLAlbumDataPhotoListHider::Entries::Checked);
            platform::PropertyListReader reader;
            reader.openSource(
                [&hider, &stopped](char* buffer, qint64 size) { return stopped() ? -1 : hider.read(buffer, size); },
                path);
            platform::ValueDictionary kept;
            const bool read = readAlbumListFrom(reader, &kept);
            if (stopped() || hider.isTrustworthy()) {
                ::close(fd);
                return read && !stopped() ? kept : platform::ValueDictionary();
            }
        }
    }
    platform::PropertyListReader reader;
    platform::ValueDictionary kept;
    bool read = false;
    if (fd >= 0 && !binary && ::lseek(fd, 0, SEEK_SET) == 0) {
        // The same file again, from its start, as it stands.
        reader.openSource(
            [fd, &stopped](char* buffer, qint64 size) -> qint64 {
                if (stopped())
                    return -1;
                ssize_t got;
                do
                    got = ::read(fd, buffer, std::size_t(size));
                while (got < 0 && errno == EINTR);
                return got;
            },
            path);
        read = readAlbumListFrom(reader, &kept);
    } else if (!stopped()) {
        platform::ErrorPtr error;
        read = reader.openFile(path, &error) && readAlbumListFrom(reader, &kept);
    }
    if (fd >= 0)
        ::close(fd);
    return read && !stopped() ? kept : platform::ValueDictionary();
}

} // namespace vlreadertoolkitobjects

platform::ValueDictionary VLArchiveLoadOperation::readAlbumDataAlbumList(const QString& path, const std::atomic<bool>* stop)
{
    return vlreadertoolkitobjects::readAlbumDataAlbumList(path, stop);
}

void VLArchiveLoadOperation::prefetchAlbumDataAlbumList()
{
    dropPrefetchedAlbumDataAlbumList();
    if (!m_prefetchesAlbumDataAlbumList || m_albumDataDict || m_albumDataAlbumList)
        return;
    const std::shared_ptr<VLArchive> snapshot = archive();
    const std::shared_ptr<VLLibrary> library = snapshot ? snapshot->library() : nullptr;
    const QString path = library ? library->albumXMLPath() : QString();
    if (path.isEmpty())
        return;
    if (!m_albumDataAlbumListPrefetch)
        m_albumDataAlbumListPrefetch = std::make_unique<platform::PrefetchedResult<platform::ValueDictionary>>();
    m_albumDataAlbumListPrefetch->start(
        [path](const std::atomic<bool>& stop) { return vlreadertoolkitobjects::readAlbumDataAlbumList(path, &stop); });
}

void VLArchiveLoadOperation::dropPrefetchedAlbumDataAlbumList()
{
    if (m_albumDataAlbumListPrefetch)
        m_albumDataAlbumListPrefetch->cancel();
}

bool VLArchiveLoadOperation::isPrefetchingAlbumDataAlbumList() const
{
    return m_albumDataAlbumListPrefetch && m_albumDataAlbumListPrefetch->isPending();
}

const platform::ValueDictionary* VLArchiveLoadOperation::albumDataAlbumListDict()
{
    if (m_albumDataDict) {
        dropPrefetchedAlbumDataAlbumList();
        return &*m_albumDataDict;
    }
    if (!m_albumDataAlbumList && isPrefetchingAlbumDataAlbumList())
        m_albumDataAlbumList = m_albumDataAlbumListPrefetch->take();
    if (!m_albumDataAlbumList) {
        const std::shared_ptr<VLArchive> snapshot = archive();
        const std::shared_ptr<VLLibrary> library = snapshot ? snapshot->library() : nullptr;
        const QString path = library ? library->albumXMLPath() : QString();
        if (path.isEmpty())
            return nullptr;
        m_albumDataAlbumList = vlreadertoolkitobjects::readAlbumDataAlbumList(path, nullptr);
    }
    return &*m_albumDataAlbumList;
}

const platform::ValueDictionary* VLArchiveLoadOperation::albumDataDict()
{
    if (!m_albumDataDict) {
        const std::shared_ptr<VLArchive> snapshot = archive();
        const std::shared_ptr<VLLibrary> library = snapshot ? snapshot->library() : nullptr;
        const QString path = library ? library->albumXMLPath() : QString();
        if (path.isEmpty())
            return nullptr;
        m_albumDataDict = vlreadertoolkitobjects::readAlbumDataFile(path);
    }
    return &*m_albumDataDict;
}

const platform::ValueDictionary* VLArchiveLoadOperation::albumData2Dict()
{
    if (!m_albumData2Dict) {
        const QString path = albumData2Path();
        if (path.isEmpty())
            return nullptr;
        m_albumData2Dict = vlreadertoolkitobjects::readAlbumDataFile(path);
    }
    return &*m_albumData2Dict;
}

std::shared_ptr<VLIDList> VLArchiveLoadOperation::photoIDListFromAlbumDataDictForAlbumID(std::int64_t albumID)
{
    const platform::ValueDictionary* albumData = albumDataAlbumListDict();
    if (!albumData)
        return nullptr;
    const platform::ValueDictionary* album = VLReaderToolkit::albumDictionaryWithID(*albumData, albumID);
    if (!album)
        return nullptr;
    const auto keyList = album->find(QStringLiteral("KeyList"));
    return keyList == album->end() ? nullptr : VLReaderToolkit::idListFromKeyList(keyList->second);
}

std::shared_ptr<VLIDList> VLArchiveLoadOperation::photoIDListFromAlbumData2DictForAlbumID(std::int64_t albumID)
{
    const platform::ValueDictionary* albumData = albumData2Dict();
    if (!albumData)
        return nullptr;
    const platform::ValueDictionary* album = VLReaderToolkit::albumDictionaryWithID(*albumData, albumID);
    if (!album)
        return nullptr;
    const auto keyList = album->find(QStringLiteral("KeyListString"));
    return keyList == album->end() ? nullptr : VLReaderToolkit::idListFromKeyListString(keyList->second);
}

std::optional<std::vector<VLPhoto*>> VLArchiveLoadOperation::photoListFromAlbumData2DictForAlbumID(std::int64_t albumID)
{
    const std::shared_ptr<VLIDList> ids = photoIDListFromAlbumData2DictForAlbumID(albumID);
    if (!ids)
        return std::nullopt;
    std::vector<VLPhoto*> photos;
    photos.reserve(ids->count());
    for (std::int64_t photoID : ids->ids()) {
        if (VLPhoto* photo = photoForID(photoID, false))
            photos.push_back(photo);
    }
    return photos;
}

// ---- keywords

VLKeyword* VLArchiveLoadOperation::createOrUpdateKeywordWithID(std::int64_t keywordID, const QString& name,
                                                               const QString& shortcut)
{
    const QString keywordEntity = QStringLiteral("VLKeyword");
    VLKeyword* keyword = nullptr;
    if (loadMode() == 1 || loadMode() == 2) {
        keyword = dynamic_cast<VLKeyword*>(objectForEntityName(*managedObjectContext(), keywordEntity,
                                                               platform::Value(keywordID), QStringLiteral("id")));
        if (keyword) {
            logDebugFormat(QStringLiteral("Reusing keyword %@"), name);
            setObject(keyword, keywordID, keywordEntity);
        }
    }
    if (!keyword) {
        logDebugFormat(QStringLiteral("Creating keyword %@"), name);
        keyword = keywordForID(keywordID, true);
    }
    if (loadMode() == 1) {
        if (!name.isNull() && keyword->name() != name)
            keyword->setName(name);
        if (!shortcut.isNull() && keyword->shortcut() != shortcut)
            keyword->setShortcut(shortcut);
    } else {
        keyword->setName(name);
        keyword->setShortcut(shortcut);
    }
    return keyword;
}

// ---- named faces

const QStringList& VLArchiveLoadOperation::namedFaceKeys()
{
    return VLReaderToolkit::namedFaceKeys();
}

const QStringList& VLArchiveLoadOperation::detectedFaceAttributeKeys() const
{
    static const QStringList none;
    return none;
}

VLNamedFace* VLArchiveLoadOperation::createOrUpdateNamedFaceWithID(std::int64_t namedFaceID,
                                                                   const AttributeProvider& provider,
                                                                   platform::ErrorPtr* error)
{
    const QString faceEntity = QStringLiteral("VLNamedFace");
    platform::ErrorPtr result;
    VLNamedFace* face = nullptr;
    if (loadMode() == 1) {
        face = dynamic_cast<VLNamedFace*>(
            objectForEntityName(*managedObjectContext(), faceEntity, platform::Value(namedFaceID), &result));
    }
    if (!result) {
        if (face) {
            setObject(face, namedFaceID, faceEntity);
        } else {
            face = namedFaceForID(namedFaceID, true);
            for (const QString& key : namedFaceKeys())
                storeAttributeValue(face, key, provider(key), false);
        }
        logDebugObject(*face, namedFaceKeys(), {});
        result = checkForCancellation();
    }
    if (error)
        *error = result;
    return face;
}

// ---- places

const QStringList& VLArchiveLoadOperation::placeAttributeKeys() const
{
    return VLReaderToolkit::placeAttributeKeys(loadAllPlaceAttributes());
}

VLPlace* VLArchiveLoadOperation::createOrUpdatePlaceWithID(std::int64_t placeID, std::int64_t parentID,
                                                           const AttributeProvider& provider,
                                                           const PlaceNamesLoader& placeNamesLoader,
                                                           platform::ErrorPtr* error)
{
    const QString placeEntity = QStringLiteral("VLPlace");
    VLPlace* place = nullptr;
    if (loadMode() == 1) {
        place = dynamic_cast<VLPlace*>(existingObjectForID(placeID, placeEntity));
        if (place)
            setObject(place, placeID, placeEntity);
    }
    if (!place) {
        place = placeForID(placeID, true);
        startTimingForName(QStringLiteral("places.attributeLoading"));
        fetchAttributes(placeAttributeKeys(), place, provider);
        endTimingForName(QStringLiteral("places.attributeLoading"));
        startTimingForName(QStringLiteral("places.placeNameLoading"));
        if (placeNamesLoader)
            placeNamesLoader(place);
        endTimingForName(QStringLiteral("places.placeNameLoading"));
    }
    m_placeParentMap.insert(place->idValue(), parentID);
    logDebugObject(*place, placeAttributeKeys(), {{QStringLiteral("parent"), {QStringLiteral("id")}}});
    const platform::ErrorPtr result = checkForCancellation();
    if (error)
        *error = result;
    return place;
}

void VLArchiveLoadOperation::createPlaceHierarchy()
{
    startTimingForName(QStringLiteral("places.createHierarchy"));
    const VLObjectMap& places = objectMapForEntityName(QStringLiteral("VLPlace"));
    // The links this read asks for, among the places it read; a link that
    // would close a loop is left out.
    QHash<std::int64_t, std::int64_t> parents;
    parents.reserve(places.size());
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        const std::int64_t parentID = m_placeParentMap.value(it.key(), 0);
        parents.insert(it.key(), places.contains(parentID) ? parentID : 0);
    }
    for (std::int64_t placeID : VLReaderToolkit::breakParentLoops(parents)) {
        logInfoString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLArchiveLoadOperation.log.placeLoopBroken"),
            QStringLiteral("The place with ID %lld is inside its own parents; it is kept without a parent."),
            static_cast<long long>(placeID)));
    }
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        auto* place = dynamic_cast<VLPlace*>(it.value());
        if (!place)
            continue;
        const std::int64_t parentID = parents.value(it.key(), 0);
        auto* parent = parentID != 0 ? dynamic_cast<VLPlace*>(places.value(parentID)) : nullptr;
        if (place->parent() != parent)
            place->setParent(parent);
    }
    endTimingForName(QStringLiteral("places.createHierarchy"));
}
