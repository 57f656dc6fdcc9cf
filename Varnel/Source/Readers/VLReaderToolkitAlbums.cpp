// Reader toolkit: albums, the album tree and smart albums.
//
// The album tree is built once all albums are read, from the parent and
// sibling index each album call recorded:
//   1. every album of the read by id (the map of VLAlbum, then those of its
//      subentities; a later map wins an id both hold);
//   2. parents: 0 or a read album; any other id names a parent that was not
//      read: the album is top-level when the read is restricted to chosen
//      albums and admits it, else it is deleted (information line), and the
//      albums inside it go with it;
//   3. loops of parents (damaged data) are broken at their lowest id, which
//      becomes top-level (information line), so that no later walk of the
//      tree runs without end;
//   4. children are ordered by sibling index, stably in the order of the
//      album calls; top-level albums go to their album group;
//   5. the folders of group 4 take the union of their children's photos.
// Nothing here recurses along a chain of parents: a damaged library may nest
// as deep as it has albums.

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLReaderToolkit.h"
#include "Varnel/Source/Readers/VLReadersLogging.h"

#include "Platform/Foundation/Format.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "SharedParts/CoreData/ZROrderedManagedObject.h"
#include "Varnel/Source/Model/VLManagedObjectContextAdditions.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include <algorithm>

namespace vlreadertoolkitalbums {

const QString& albumEntityName()
{
    static const QString name = QStringLiteral("VLAlbum");
    return name;
}

// "VLAlbum" and its subentities in the transfer model, in model order.
const QStringList& albumEntityNames()
{
    static const QStringList names = [] {
        QStringList result{albumEntityName()};
        const auto model = VLManagedObject::transferManagedObjectModel();
        const platform::EntityDescription* album = model ? model->entityForName(albumEntityName()) : nullptr;
        if (!album)
            return result;
        std::vector<const platform::EntityDescription*> pending(album->subentities().begin(),
                                                                album->subentities().end());
        for (std::size_t i = 0; i < pending.size(); ++i) {
            result << pending[i]->name();
            pending.insert(pending.end(), pending[i]->subentities().begin(), pending[i]->subentities().end());
        }
        return result;
    }();
    return names;
}

QString albumName(const VLContainer* album)
{
    const auto* plain = dynamic_cast<const VLAlbum*>(album);
    return plain ? plain->name() : QString();
}

} // namespace vlreadertoolkitalbums

const QStringList* VLArchiveLoadOperation::albumKeysForEntityName(const QString& entityName)
{
    return VLReaderToolkit::albumKeysForEntityName(entityName);
}

VLContainer* VLArchiveLoadOperation::createOrUpdateAlbumWithID(std::int64_t albumID, platform::FourCharCode albumType,
                                                               const AttributeProvider& provider,
                                                               const ContainerLoader& photoLoader,
                                                               std::int64_t parentAlbumID, std::int64_t siblingIndex,
                                                               platform::ErrorPtr* error)
{
    if (!shouldLoadObjectWithID(albumID, vlreadertoolkitalbums::albumEntityName()))
        return nullptr;
    const QString entityName = VLContainer::entityNameForAlbumType(albumType);

    VLContainer* album = nullptr;
    if (loadMode() == 1 || loadMode() == 2) {
        // Only an album of the very entity: a smart album of that id is no plain album.
        platform::ManagedObject* existing = existingObjectForID(albumID, entityName);
        if (existing && existing->entity()->name() == entityName)
            album = dynamic_cast<VLContainer*>(existing);
        if (album) {
            logDebugFormat(QStringLiteral("Reusing album with ID %lld"), static_cast<long long>(albumID));
            setObject(album, albumID, entityName);
        }
    }
    if (!album) {
        album = albumForID(albumID, albumType, true);
        const QStringList* keys = albumKeysForEntityName(entityName);
        startTimingForName(QStringLiteral("albums.attributeLoading"));
        if (keys)
            fetchAttributes(*keys, album, provider);
        endTimingForName(QStringLiteral("albums.attributeLoading"));
        startTimingForName(QStringLiteral("albums.photoLoading"));
        if (photoLoader)
            photoLoader(album);
        endTimingForName(QStringLiteral("albums.photoLoading"));
        QStringList logKeys = keys ? *keys : QStringList();
        logKeys << QStringLiteral("photoIDList") << QStringLiteral("hasManualPhotoOrdering");
        logDebugObject(*album, logKeys, {});
    }
    m_albumParentMap.insert(albumID, parentAlbumID);
    m_albumSiblingIndexes.insert(albumID, siblingIndex);
    m_albumCallOrder.insert(albumID, ++m_albumCallCount);

    const platform::ErrorPtr result = checkForCancellation();
    if (error)
        *error = result;
    return album;
}

void VLArchiveLoadOperation::createAlbumHierarchyWithChildArrays(
    const QHash<std::int64_t, std::vector<platform::ManagedObject*>>& childArrays,
    const std::function<platform::ManagedObject*(std::int64_t key)>& parentProvider)
{
    std::vector<std::int64_t> keys(childArrays.keyBegin(), childArrays.keyEnd());
    std::sort(keys.begin(), keys.end());
    for (std::int64_t key : keys) {
        const std::vector<platform::ManagedObject*>& children = childArrays[key];
        auto* parent = dynamic_cast<ZROrderedManagedObject*>(parentProvider(key));
        if (!parent)
            continue;
        std::vector<std::optional<std::int64_t>> indexes;
        indexes.reserve(children.size());
        for (platform::ManagedObject* child : children) {
            const std::int64_t childID = child->valueForKey(QStringLiteral("id")).toInt64();
            const auto index = m_albumSiblingIndexes.constFind(childID);
            if (index == m_albumSiblingIndexes.cend()) {
                qCWarning(lcVLReaderToolkit).noquote()
                    << platform::format("Could not find sibling order for album %@", platform::Value::fromObject(child));
                indexes.emplace_back();
            } else {
                indexes.emplace_back(*index);
            }
        }
        std::vector<platform::ManagedObject*> ordered;
        ordered.reserve(children.size());
        for (std::size_t position : VLReaderToolkit::siblingOrder(indexes))
            ordered.push_back(children[position]);
        startTimingForName(QStringLiteral("albums.createHierarchy.setOrderedAlbums"));
        parent->setOrderedValue(ordered, VLContainer::childAlbumsKey());
        endTimingForName(QStringLiteral("albums.createHierarchy.setOrderedAlbums"));
    }
}

void VLArchiveLoadOperation::createAlbumHierarchy()
{
    const auto context = managedObjectContext();
    if (!context)
        return;
    startTimingForName(QStringLiteral("albums.createHierarchy"));

    // 1. Every album of the read by id.
    QHash<std::int64_t, VLContainer*> albums;
    for (const QString& entityName : vlreadertoolkitalbums::albumEntityNames()) {
        const VLObjectMap& map = objectMapForEntityName(entityName);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (auto* album = dynamic_cast<VLContainer*>(it.value()))
                albums.insert(it.key(), album);
        }
    }
    // In the order of the album calls (albums mapped otherwise last, by id).
    std::vector<std::int64_t> ids(albums.keyBegin(), albums.keyEnd());
    std::sort(ids.begin(), ids.end(), [&](std::int64_t a, std::int64_t b) {
        const std::uint64_t orderA = m_albumCallOrder.value(a, UINT64_MAX);
        const std::uint64_t orderB = m_albumCallOrder.value(b, UINT64_MAX);
        return orderA != orderB ? orderA < orderB : a < b;
    });

    // 2. Parents among the read albums; loops broken.
    QHash<std::int64_t, std::int64_t> parents;
    parents.reserve(albums.size());
    QHash<std::int64_t, std::int64_t> missingParents;
    for (std::int64_t id : ids) {
        const std::int64_t parentID = m_albumParentMap.value(id, 0);
        if (parentID != 0 && !albums.contains(parentID)) {
            missingParents.insert(id, parentID);
            parents.insert(id, 0);
        } else {
            parents.insert(id, parentID);
        }
    }
    for (std::int64_t id : VLReaderToolkit::breakParentLoops(parents)) {
        logInfoString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLArchiveLoadOperation.log.albumLoopBroken"),
            QStringLiteral("The album “%@” (ID %lld) is inside its own folders; it is placed at the top of its "
                           "album group."),
            vlreadertoolkitalbums::albumName(albums.value(id)), static_cast<long long>(id)));
    }

    // 3. Albums whose parent was not read: top-level when a restriction
    // chose them, else deleted, with every album inside them.
    QSet<std::int64_t> deleted;
    QSet<std::int64_t> topLevel;
    for (std::int64_t id : ids) {
        const auto missing = missingParents.constFind(id);
        if (missing == missingParents.cend())
            continue;
        VLContainer* album = albums.value(id);
        const std::optional<VLObjectIDSet> restriction = objectIDsToLoadForEntityName(album->entity()->name());
        if (restriction && restriction->contains(id)) {
            topLevel.insert(id);
            continue;
        }
        deleted.insert(id);
        logInfoString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLArchiveLoadOperation.log.orphanAlbum"),
            QStringLiteral("The album “%@” (ID %lld) is left out: its parent album (ID %lld) was not read."),
            vlreadertoolkitalbums::albumName(album), static_cast<long long>(id), static_cast<long long>(*missing)));
    }
    if (!deleted.isEmpty()) {
        // Down from each deleted album: every chain ends at 0 now that the
        // loops are broken, so one walk up per album settles it.
        QHash<std::int64_t, std::int64_t> deletedWith;  // album -> the deleted album it is inside
        QSet<std::int64_t> kept;
        std::vector<std::int64_t> path;
        for (std::int64_t id : ids) {
            if (deleted.contains(id) || kept.contains(id))
                continue;
            path.clear();
            std::int64_t node = id;
            std::int64_t reason = 0;
            while (true) {
                if (deleted.contains(node)) {
                    reason = deletedWith.value(node, node);
                    break;
                }
                if (kept.contains(node))
                    break;
                path.push_back(node);
                const std::int64_t parentID = parents.value(node, 0);
                if (parentID == 0)
                    break;
                node = parentID;
            }
            for (std::int64_t member : path) {
                if (reason == 0) {
                    kept.insert(member);
                } else {
                    deleted.insert(member);
                    deletedWith.insert(member, reason);
                }
            }
        }
        for (std::int64_t id : ids) {
            const auto with = deletedWith.constFind(id);
            if (with == deletedWith.cend())
                continue;
            logInfoString(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLArchiveLoadOperation.log.albumInsideOrphan"),
                QStringLiteral("The album “%@” (ID %lld) is left out with the album (ID %lld) it is inside."),
                vlreadertoolkitalbums::albumName(albums.value(id)), static_cast<long long>(id),
                static_cast<long long>(*with)));
        }
        for (std::int64_t id : ids) {
            if (!deleted.contains(id))
                continue;
            VLContainer* album = albums.value(id);
            removeObjectForID(id, album->entity()->name());
            context->deleteObject(album);
        }
    }

    // 4. Child arrays: by parent album, and the top-level albums by group.
    QHash<std::int64_t, std::vector<platform::ManagedObject*>> byParent;
    QHash<std::int64_t, std::vector<platform::ManagedObject*>> byGroup;
    for (std::int64_t id : ids) {
        if (deleted.contains(id))
            continue;
        VLContainer* album = albums.value(id);
        const std::int64_t parentID = parents.value(id, 0);
        if (parentID != 0)
            byParent[parentID].push_back(album);
        else
            byGroup[VLAlbumGroup::groupTypeForContainer(album)].push_back(album);
    }
    createAlbumHierarchyWithChildArrays(byParent, [&](std::int64_t key) -> platform::ManagedObject* {
        return albums.value(key);
    });
    createAlbumHierarchyWithChildArrays(byGroup, [&](std::int64_t key) -> platform::ManagedObject* {
        if (key < 0)
            return nullptr;
        return objectForEntityName(*context, QStringLiteral("VLAlbumGroup"), platform::Value(key));
    });

    // 5. Folders take their children's photos before smart albums are refreshed.
    startTimingForName(QStringLiteral("albums.createHierarchy.refreshPhotos"));
    if (auto* group = dynamic_cast<VLAlbumGroup*>(
            objectForEntityName(*context, QStringLiteral("VLAlbumGroup"), platform::Value(std::int64_t(4))))) {
        for (VLContainer* member : group->orderedAlbums()) {
            if (auto* album = dynamic_cast<VLAlbum*>(member))
                album->refreshPhotosFromChildAlbums();
        }
    }
    endTimingForName(QStringLiteral("albums.createHierarchy.refreshPhotos"));
    endTimingForName(QStringLiteral("albums.createHierarchy"));
}

void VLArchiveLoadOperation::refreshSmartAlbums()
{
    if (!loadSmartAlbumFilters())
        return;
    const VLObjectMap& smartAlbums = objectMapForEntityName(QStringLiteral("VLSmartAlbum"));
    for (auto it = smartAlbums.cbegin(); it != smartAlbums.cend(); ++it) {
        auto* smartAlbum = dynamic_cast<VLSmartAlbum*>(it.value());
        if (!smartAlbum || smartAlbum->isDeleted())
            continue;
        const platform::PredicatePtr predicate = smartAlbum->predicateWithDelegate(this);
        if (const platform::ErrorPtr error = smartAlbum->refreshFilteredPhotosWithPredicate(predicate))
            logDebugString(platform::format("Smart album %@ not refreshed: %@", platform::Value(it.key()),
                                            error->localizedDescription()));
    }
}

platform::PredicatePtr VLArchiveLoadOperation::customPredicateForFilter(VLFilter* filter)
{
    // Every condition builds its own predicate unless a reader answers one.
    (void)filter;
    return nullptr;
}
