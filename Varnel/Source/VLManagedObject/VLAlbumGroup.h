#pragma once

#include "VLAlbumGroupBase.h"

#include "Platform/Foundation/FourCharCode.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class VLAlbum;
class ZRVersionNumber;

// One of the ten top-level sections of the album list, numbered by `id`:
// 0 library, 1 the photo application's own collections, 2 events,
// 3 subscriptions, 4 albums, folders and smart albums, 5 published albums,
// 6 Facebook, 7 Flickr, 8 books, 9 slideshows. Its members (childAlbums)
// keep a stored order (childAlbumsOrdering) that names each member by its
// `id`; orderedAlbums() is built from it once and kept until the members
// change through this group.
//
// Threads: the context's.
class VLAlbumGroup : public VLAlbumGroupBase
{
    PLATFORM_ENTITY(VLAlbumGroup, VLAlbumGroupBase)
public:
    // The group a top-level container of that type belongs to; -1 for none.
    static std::int32_t groupTypeForContainer(const VLContainer* container);
    // The localized default name of a group for a library type (0 iPhoto,
    // 1 Aperture) and version, from the version table's "albumGroupNames";
    // null for a number outside the table.
    static QString defaultNameForAlbumGroupID(std::int32_t groupID, std::int32_t libraryType,
                                              const ZRVersionNumber* version);

    // ---- order of the members: each is named by its id

    platform::Value identiferForObject(platform::ManagedObject* object, const QString& key) override;
    platform::ManagedObject* objectInOrderedValueForKeyWithIdentifier(const QString& key,
                                                                      const platform::Value& identifier) const override;
    platform::ManagedObject* objectInOrderedValueForKey(
        const QString& key, const platform::Value& identifier,
        const std::vector<platform::ManagedObject*>& objects) const override;
    void insertObjectInOrderedValueForKeyAtIndex(platform::ManagedObject* object, const QString& key,
                                                 std::size_t index) override;
    void removeObjectFromOrderedValueForKey(const QString& key, std::size_t index) override;
    void toManyRelationshipDidChange(const platform::RelationshipDescription& relationship,
                                     platform::ManagedObject* member, bool added) override;

    // Where a new container goes among the members (platform::NotFound when
    // it belongs to another group): group 4 keeps folders first, then smart
    // albums, then albums, each newcomer at the end of its run; every other
    // group adds at the end.
    std::size_t defaultInsertionIndexForContainer(const VLContainer* container);
    std::size_t defaultInsertionIndexForContainerType(platform::FourCharCode type);

    // The members in the stored order; members missing from the order are
    // left out. For group 2 these are the events.
    const std::vector<VLContainer*>& orderedAlbums();
    // Makes these the members, in this order.
    void setOrderedAlbums(const std::vector<VLContainer*>& albums);
    // Every album below the group, depth first: each member followed by the
    // albums below it.
    std::vector<VLAlbum*> orderedRecursiveChildAlbums();

    // ---- the album outline
    std::vector<VLContainer*> children() { return orderedAlbums(); }
    bool isLeaf() const { return false; }
    // children() for key-value coding ("children"); observers hear a change
    // when the members or their order change.
    platform::ValueArray childrenValue() const;
    QString displayTitle() const { return name(); }

    const std::optional<std::vector<VLContainer*>>& cachedOrderedAlbums() const { return m_cachedOrderedAlbums; }
    void setCachedOrderedAlbums(std::optional<std::vector<VLContainer*>> albums);

private:
    std::optional<std::vector<VLContainer*>> m_cachedOrderedAlbums;
};
