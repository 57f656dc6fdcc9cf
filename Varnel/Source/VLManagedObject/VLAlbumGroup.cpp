#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"

#include "Platform/Foundation/Range.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLPublishedAlbum.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include <QtCore/QHash>

const platform::EntityClass& VLAlbumGroup::staticClass()
{
    // "children" and "isLeaf" are what the album outline's tree controller
    // reads; the children change with the members and their order.
    static const platform::EntityClass cls(
        platform::ClassBuilder<VLAlbumGroup>(QStringLiteral("VLAlbumGroup"))
            .orderedToMany<&VLAlbumGroup::childrenValue>(QStringLiteral("children"))
            .attribute<&VLAlbumGroup::isLeaf>(QStringLiteral("isLeaf"))
            .dependentKey(QStringLiteral("children"),
                          {QStringLiteral("childAlbums"), QStringLiteral("childAlbumsOrdering")}),
        &platform::makeManagedObject<VLAlbumGroup>);
    return cls;
}
PLATFORM_REGISTER_CLASS(VLAlbumGroup);

platform::ValueArray VLAlbumGroup::childrenValue() const
{
    // Reading the members only fills the kept order, which is no part of
    // the group's value.
    platform::ValueArray values;
    for (VLContainer* child : const_cast<VLAlbumGroup*>(this)->orderedAlbums())
        values.push_back(platform::Value::fromObject(child));
    return values;
}

std::int32_t VLAlbumGroup::groupTypeForContainer(const VLContainer* container)
{
    using platform::fourCC;
    if (!container)
        return -1;
    switch (container->containerType().value()) {
    case fourCC("aral"):
        return 0;
    case fourCC("tral"):
    case fourCC("flag"):
    case fourCC("lstM"):
    case fourCC("lstR"):
    case fourCC("sevt"):
        return 1;
    case fourCC("roll"):
        return 2;
    case fourCC("subs"):
        return 3;
    case fourCC("albm"):
    case fourCC("fldr"):
    case fourCC("smrt"):
        return 4;
    case fourCC("pubs"):
        if (const auto* published = dynamic_cast<const VLPublishedAlbumBase*>(container)) {
            const QString service = published->publishServiceKey();
            if (service == QLatin1String("IPHPublishServiceFlickr"))
                return 7;
            if (service == QLatin1String("IPHPublishServiceFacebook"))
                return 6;
        }
        return 5;
    case fourCC("book"):
        return 8;
    case fourCC("slds"):
        return 9;
    default:
        return -1;
    }
}

QString VLAlbumGroup::defaultNameForAlbumGroupID(std::int32_t groupID, std::int32_t libraryType,
                                                 const ZRVersionNumber* version)
{
    const platform::Value names = VLContainerServices::shared()->infoValueForKey(QStringLiteral("albumGroupNames"),
                                                                                 libraryType, version, false);
    if (!names.isArray() || groupID < 0 || static_cast<std::size_t>(groupID) >= names.array().size())
        return {};
    // A key without a text reads as itself.
    return ZRLocalizedString(names.array()[static_cast<std::size_t>(groupID)].toString(), QString());
}

platform::Value VLAlbumGroup::identiferForObject(platform::ManagedObject* object, const QString& key)
{
    if (key != VLContainer::childAlbumsKey())
        return VLAlbumGroupBase::identiferForObject(object, key);
    return VLContainer::orderingIdentifierForChild(object);
}

platform::ManagedObject* VLAlbumGroup::objectInOrderedValueForKeyWithIdentifier(const QString& key,
                                                                                const platform::Value& identifier) const
{
    if (key != VLContainer::childAlbumsKey())
        return VLAlbumGroupBase::objectInOrderedValueForKeyWithIdentifier(key, identifier);
    return VLContainer::childForOrderingIdentifier(childAlbums(), identifier);
}

platform::ManagedObject* VLAlbumGroup::objectInOrderedValueForKey(
    const QString& key, const platform::Value& identifier, const std::vector<platform::ManagedObject*>& objects) const
{
    if (key != VLContainer::childAlbumsKey())
        return VLAlbumGroupBase::objectInOrderedValueForKey(key, identifier, objects);
    return VLContainer::childForOrderingIdentifier(objects, identifier);
}

void VLAlbumGroup::insertObjectInOrderedValueForKeyAtIndex(platform::ManagedObject* object, const QString& key,
                                                           std::size_t index)
{
    VLAlbumGroupBase::insertObjectInOrderedValueForKeyAtIndex(object, key, index);
    if (key == VLContainer::childAlbumsKey())
        setCachedOrderedAlbums(std::nullopt);
}

void VLAlbumGroup::removeObjectFromOrderedValueForKey(const QString& key, std::size_t index)
{
    VLAlbumGroupBase::removeObjectFromOrderedValueForKey(key, index);
    if (key == VLContainer::childAlbumsKey())
        setCachedOrderedAlbums(std::nullopt);
}

void VLAlbumGroup::toManyRelationshipDidChange(const platform::RelationshipDescription& relationship,
                                               platform::ManagedObject* member, bool added)
{
    VLAlbumGroupBase::toManyRelationshipDidChange(relationship, member, added);
    // A container that joins or leaves from its own side (its albumGroup)
    // changes the order too, so the kept order goes with it.
    if (relationship.name() == VLContainer::childAlbumsKey())
        setCachedOrderedAlbums(std::nullopt);
}

std::size_t VLAlbumGroup::defaultInsertionIndexForContainer(const VLContainer* container)
{
    if (!container || groupTypeForContainer(container) != idValue())
        return platform::NotFound;
    return defaultInsertionIndexForContainerType(container->containerType());
}

std::size_t VLAlbumGroup::defaultInsertionIndexForContainerType(platform::FourCharCode type)
{
    using platform::fourCC;
    const std::vector<VLContainer*>& albums = orderedAlbums();
    if (idValue() != 4)
        return albums.size();
    // The index of the first album whose type is not among `leading`.
    const auto endOfRun = [&albums](std::initializer_list<platform::FourCharCode> leading) {
        std::size_t index = 0;
        while (index < albums.size()
               && std::find(leading.begin(), leading.end(), albums[index]->containerType()) != leading.end())
            ++index;
        return index;
    };
    switch (type.value()) {
    case fourCC("albm"):
        return albums.size();
    case fourCC("fldr"):
        return endOfRun({fourCC("fldr")});
    case fourCC("smrt"):
        return endOfRun({fourCC("fldr"), fourCC("smrt")});
    default:
        return platform::NotFound;
    }
}

const std::vector<VLContainer*>& VLAlbumGroup::orderedAlbums()
{
    if (m_cachedOrderedAlbums)
        return *m_cachedOrderedAlbums;
    QHash<std::int64_t, VLContainer*> membersByID;
    for (VLContainer* member : childAlbums())
        membersByID.insert(member->idValue(), member);
    std::vector<VLContainer*> albums;
    const platform::Value ordering = orderingForKey(VLContainer::childAlbumsKey());
    if (ordering.isArray()) {
        albums.reserve(ordering.array().size());
        for (const platform::Value& identifier : ordering.array()) {
            if (!identifier.isNumber())
                continue;
            if (VLContainer* member = membersByID.value(identifier.toInt64()))
                albums.push_back(member);
        }
    }
    setCachedOrderedAlbums(std::move(albums));
    return *m_cachedOrderedAlbums;
}

void VLAlbumGroup::setOrderedAlbums(const std::vector<VLContainer*>& albums)
{
    setOrderedValue(std::vector<platform::ManagedObject*>(albums.begin(), albums.end()), VLContainer::childAlbumsKey());
    setCachedOrderedAlbums(std::nullopt);
}

std::vector<VLAlbum*> VLAlbumGroup::orderedRecursiveChildAlbums()
{
    std::vector<VLAlbum*> members;
    for (VLContainer* member : orderedAlbums()) {
        if (auto* album = dynamic_cast<VLAlbum*>(member))
            members.push_back(album);
    }
    return VLAlbum::albumsWithDescendants(members);
}

void VLAlbumGroup::setCachedOrderedAlbums(std::optional<std::vector<VLContainer*>> albums)
{
    m_cachedOrderedAlbums = std::move(albums);
}
