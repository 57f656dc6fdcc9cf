#include "Varnel/Source/VLManagedObject/VLAlbum.h"

#include "Platform/Foundation/Format.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"

#include <QtCore/QSet>

namespace vlalbum {

// Adds the ids of `list` not yet in `seen` to `ids`, in list order.
void addNewIDs(const std::shared_ptr<VLIDList>& list, QSet<std::int64_t>& seen, std::vector<std::int64_t>& ids)
{
    if (!list)
        return;
    for (std::int64_t id : list->ids()) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.push_back(id);
        }
    }
}

VLAlbum* childNamed(const std::vector<VLAlbum*>& albums, const QString& name)
{
    for (VLAlbum* album : albums) {
        if (album->name() == name)
            return album;
    }
    return nullptr;
}

} // namespace vlalbum

PLATFORM_DEFINE_ENTITY_CLASS(VLAlbum);

QString VLAlbum::icon() const
{
    return VLContainerServices::shared()->iconNameForContainer(*this);
}

platform::ManagedObject* VLAlbum::objectInOrderedValueForKey(const QString&, const platform::Value& identifier,
                                                             const std::vector<platform::ManagedObject*>& objects) const
{
    // Serves the order as last saved too, whatever the key.
    return childForOrderingIdentifier(objects, identifier);
}

platform::ManagedObject* VLAlbum::objectInOrderedValueForKeyWithIdentifier(const QString& key,
                                                                           const platform::Value& identifier) const
{
    if (key != childAlbumsKey())
        return VLAlbumBase::objectInOrderedValueForKeyWithIdentifier(key, identifier);
    return childForOrderingIdentifier(childAlbums(), identifier);
}

platform::Value VLAlbum::identiferForObject(platform::ManagedObject* object, const QString& key)
{
    if (key != childAlbumsKey())
        return VLAlbumBase::identiferForObject(object, key);
    return orderingIdentifierForChild(object);
}

ZROrderedValueProxy VLAlbum::orderedAlbums()
{
    return orderedValueForKey(childAlbumsKey());
}

std::vector<VLAlbum*> VLAlbum::orderedChildAlbums()
{
    std::vector<VLAlbum*> albums;
    for (platform::ManagedObject* object : orderedAlbums().toVector())
        albums.push_back(dynamic_cast<VLAlbum*>(object));
    return albums;
}

void VLAlbum::setOrderedAlbums(const std::vector<VLAlbum*>& albums)
{
    setOrderedValue(std::vector<platform::ManagedObject*>(albums.begin(), albums.end()), childAlbumsKey());
}

std::vector<VLAlbum*> VLAlbum::orderedRecursiveChildAlbums()
{
    std::vector<VLAlbum*> result;
    for (VLAlbum* album : orderedChildAlbums()) {
        result.push_back(album);
        const std::vector<VLAlbum*> below = album->orderedRecursiveChildAlbums();
        result.insert(result.end(), below.begin(), below.end());
    }
    return result;
}

std::vector<VLContainer*> VLAlbum::children()
{
    const std::vector<VLAlbum*> albums = orderedChildAlbums();
    return std::vector<VLContainer*>(albums.begin(), albums.end());
}

bool VLAlbum::isLeaf() const
{
    return containerType() != platform::fourCC("fldr");
}

QString VLAlbum::displayTitle() const
{
    return platform::format("%@ (%ld)", name(), static_cast<long>(visiblePhotoCount()));
}

bool VLAlbum::isCopiableAlbum() const
{
    using platform::fourCC;
    switch (containerType().value()) {
    case fourCC("albm"):
    case fourCC("fldr"):
    case fourCC("smrt"):
    case fourCC("flag"):
    case fourCC("tral"):
    case fourCC("lstM"):
    case fourCC("lstR"):
    case fourCC("aral"):
        return true;
    default:
        return false;
    }
}

VLAlbumGroup* VLAlbum::rootAlbumGroup() const
{
    if (VLAlbumGroup* group = albumGroup())
        return group;
    const VLAlbum* parent = parentAlbum();
    return parent ? parent->rootAlbumGroup() : nullptr;
}

void VLAlbum::refreshPhotosFromChildAlbums()
{
    if (containerType() != platform::fourCC("fldr"))
        return;
    QSet<std::int64_t> seenAll;
    QSet<std::int64_t> seenVisible;
    std::vector<std::int64_t> all;
    std::vector<std::int64_t> visible;
    for (VLAlbum* child : orderedChildAlbums()) {
        child->refreshPhotosFromChildAlbums();
        vlalbum::addNewIDs(child->photoIDList(), seenAll, all);
        vlalbum::addNewIDs(child->visiblePhotoIDList(), seenVisible, visible);
    }
    setPhotoIDList(std::make_shared<VLIDList>(all.data(), all.size()));
    setVisiblePhotoIDList(std::make_shared<VLIDList>(visible.data(), visible.size()));
}

platform::ValueArray VLAlbum::albumPath() const
{
    // A step without a name, or a top without a group, has no path.
    const QString ownName = name();
    if (ownName.isNull())
        return {};
    platform::ValueArray path;
    if (const VLAlbum* parent = parentAlbum()) {
        path = parent->albumPath();
        if (path.empty())
            return {};
    } else if (const VLAlbumGroup* group = albumGroup()) {
        path.emplace_back(group->idValue());
    } else {
        return {};
    }
    path.emplace_back(ownName);
    return path;
}

VLAlbum* VLAlbum::albumForPath(const std::vector<VLAlbumGroup*>& groups, const platform::ValueArray& path)
{
    if (path.size() < 2 || !path.front().isNumber())
        return nullptr;
    VLAlbumGroup* group = nullptr;
    for (VLAlbumGroup* candidate : groups) {
        if (candidate && candidate->idValue() == path.front().toInt64()) {
            group = candidate;
            break;
        }
    }
    if (!group)
        return nullptr;
    std::vector<VLAlbum*> level;
    for (VLContainer* member : group->orderedAlbums()) {
        if (auto* album = dynamic_cast<VLAlbum*>(member))
            level.push_back(album);
    }
    VLAlbum* album = nullptr;
    for (std::size_t step = 1; step < path.size(); ++step) {
        if (!path[step].isString())
            return nullptr;
        album = vlalbum::childNamed(level, path[step].string());
        if (!album)
            return nullptr;
        if (step + 1 < path.size())
            level = album->orderedChildAlbums();
    }
    return album;
}

QByteArray VLAlbum::archiverData() const
{
    return {};
}

QStringList VLAlbum::readableTypesForPasteboard()
{
    return {VLPasteboardReference::albumPasteboardType()};
}

QStringList VLAlbum::writableTypesForPasteboard()
{
    return {VLPasteboardReference::albumPasteboardType()};
}

VLAlbum* VLAlbum::albumFromPasteboardPropertyList(const QByteArray& data, const QString& type,
                                                  const VLPasteboardReference::ContextResolver& resolver)
{
    return dynamic_cast<VLAlbum*>(objectFromPasteboardData(data, type, VLPasteboardReference::albumPasteboardType(),
                                                           VLPasteboardReference::Kind::Album, resolver));
}

QByteArray VLAlbum::pasteboardPropertyListForType(const QString&) const
{
    const std::optional<VLPasteboardReference> reference = pasteboardReference();
    return reference ? reference->data() : QByteArray();
}

std::optional<VLPasteboardReference> VLAlbum::pasteboardReference() const
{
    return pasteboardReferenceOfKind(VLPasteboardReference::Kind::Album);
}
