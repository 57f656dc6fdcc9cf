#include "Varnel/Source/VLManagedObject/VLAlbum.h"

#include "Varnel/Source/VLScriptObject/VLScriptAlbum.h"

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

std::vector<VLAlbum*> albumsBelow(const std::vector<VLAlbum*>& top, const VLAlbum* root)
{
    std::vector<VLAlbum*> result;
    QSet<const VLAlbum*> seen;
    if (root)
        seen.insert(root);
    std::vector<std::pair<std::vector<VLAlbum*>, std::size_t>> stack;
    stack.emplace_back(top, 0);
    while (!stack.empty()) {
        auto& [level, next] = stack.back();
        if (next == level.size()) {
            stack.pop_back();
            continue;
        }
        VLAlbum* album = level[next++];
        if (!album || seen.contains(album))
            continue;
        seen.insert(album);
        result.push_back(album);
        std::vector<VLAlbum*> children = album->orderedChildAlbums();
        if (!children.empty())
            stack.emplace_back(std::move(children), 0);
    }
    return result;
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
    return vlalbum::albumsBelow(orderedChildAlbums(), this);
}

std::vector<VLAlbum*> VLAlbum::albumsWithDescendants(const std::vector<VLAlbum*>& albums)
{
    return vlalbum::albumsBelow(albums, nullptr);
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
    // Up the parents without recursion; a loop of parents has no group.
    QSet<const VLAlbum*> seen;
    for (const VLAlbum* album = this; album && !seen.contains(album); album = album->parentAlbum()) {
        if (VLAlbumGroup* group = album->albumGroup())
            return group;
        seen.insert(album);
    }
    return nullptr;
}

void VLAlbum::refreshPhotosFromChildAlbums()
{
    if (containerType() != platform::fourCC("fldr"))
        return;
    // Post-order over the folders below, with a stack of our own instead of
    // recursion: a damaged library may nest folders as deep as it has albums.
    // A folder met again while it is still open (a loop of parents) is not
    // entered a second time; its lists count as they stand.
    struct Frame {
        VLAlbum* folder;
        std::vector<VLAlbum*> children;
        std::size_t next = 0;
    };
    QSet<VLAlbum*> open;
    std::vector<Frame> stack;
    stack.push_back({this, orderedChildAlbums()});
    open.insert(this);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.children.size()) {
            VLAlbum* child = frame.children[frame.next++];
            if (child && child->containerType() == platform::fourCC("fldr") && !open.contains(child)) {
                open.insert(child);
                std::vector<VLAlbum*> grandChildren = child->orderedChildAlbums();
                stack.push_back({child, std::move(grandChildren)});
            }
            continue;
        }
        QSet<std::int64_t> seenAll;
        QSet<std::int64_t> seenVisible;
        std::vector<std::int64_t> all;
        std::vector<std::int64_t> visible;
        for (VLAlbum* child : frame.children) {
            if (!child)
                continue;
            vlalbum::addNewIDs(child->photoIDList(), seenAll, all);
            vlalbum::addNewIDs(child->visiblePhotoIDList(), seenVisible, visible);
        }
        frame.folder->setPhotoIDList(std::make_shared<VLIDList>(all.data(), all.size()));
        frame.folder->setVisiblePhotoIDList(std::make_shared<VLIDList>(visible.data(), visible.size()));
        stack.pop_back();
    }
}

platform::ValueArray VLAlbum::albumPath() const
{
    // A step without a name, a top without a group, or a loop of parents has
    // no path. Collected bottom up without recursion, then turned around.
    std::vector<QString> names;
    QSet<const VLAlbum*> seen;
    const VLAlbum* album = this;
    while (true) {
        const QString ownName = album->name();
        if (ownName.isNull() || seen.contains(album))
            return {};
        seen.insert(album);
        names.push_back(ownName);
        const VLAlbum* parent = album->parentAlbum();
        if (!parent)
            break;
        album = parent;
    }
    const VLAlbumGroup* group = album->albumGroup();
    if (!group)
        return {};
    platform::ValueArray path;
    path.reserve(names.size() + 1);
    path.emplace_back(group->idValue());
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        path.emplace_back(*name);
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

std::shared_ptr<VLScriptAlbum> VLAlbum::scriptAlbum()
{
    return std::dynamic_pointer_cast<VLScriptAlbum>(scriptObject());
}
