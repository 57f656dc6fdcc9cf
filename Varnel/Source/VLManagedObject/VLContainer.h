#pragma once

#include "VLContainerBase.h"

#include "Platform/Foundation/FourCharCode.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class VLAlbumGroup;
class VLLibrary;
class VLPhoto;

// Common base of albums and events (an abstract entity): a collection of
// photos kept not as a relationship but as two lists of photo ids, all of
// them (photoIDList) and the visible ones (visiblePhotoIDList), in the
// container's order. The photo objects are fetched by id when asked for and
// kept until flushCachedPhotos(), addPhotoWithID() or setOrderedPhotos();
// setting a list directly does not drop them.
//
// A stored id list is shared with the store and never changed in place:
// addPhotoWithID() appends to a copy the first time after a save.
//
// Threads: the context's.
class VLContainer : public VLContainerBase
{
    PLATFORM_ENTITY(VLContainer, VLContainerBase)
public:
    // The entity that holds containers of `type`: "VLBookAlbum", "VLSmartAlbum",
    // "VLPublishedAlbum", "VLEvent", or "VLAlbum" for every other type.
    static QString entityNameForAlbumType(platform::FourCharCode type);

    // The container's type code.
    platform::FourCharCode containerType() const
    {
        return platform::FourCharCode(static_cast<std::uint32_t>(typeValue()));
    }

    // ---- the album outline

    // The name of the container's icon image; null here, albums and events
    // answer the version table's.
    virtual QString icon() const;
    // Whether the container may be copied to another library.
    virtual bool isCopiableAlbum() const;
    // The album group at the top of the container's branch.
    virtual VLAlbumGroup* rootAlbumGroup() const;
    virtual std::vector<VLContainer*> children();
    virtual bool isLeaf() const;
    // children() for key-value coding ("children"); observers hear a change
    // when a folder's members or their order change.
    platform::ValueArray childrenValue() const;
    virtual QString displayTitle() const;

    // ---- photos

    // The photos of photoIDList in list order; ids without a photo are left
    // out. Fetched on first use (by id below 1000 ids, else every photo of
    // the snapshot) and kept; a failed fetch is logged and gives none. The
    // reference holds until the kept photos change.
    const std::vector<VLPhoto*>& orderedPhotos();
    // The container holds exactly these photos, in this order.
    void setOrderedPhotos(const std::vector<VLPhoto*>& photos);
    // The visible photos of orderedPhotos(), in order; for the trash all of them.
    std::vector<VLPhoto*> visiblePhotos();
    // The number of ids in visiblePhotoIDList.
    std::uint64_t visiblePhotoCount() const;
    // The sum of the file sizes of the visible photos.
    std::int64_t totalSize();
    void flushCachedPhotos();
    // Appends a photo id to photoIDList and, when visible, to
    // visiblePhotoIDList; drops the kept photos.
    void addPhotoWithID(std::int64_t photoID, bool visible);

    // The kept photos; none until orderedPhotos() or setOrderedPhotos().
    const std::optional<std::vector<VLPhoto*>>& cachedOrderedPhotos() const { return m_cachedOrderedPhotos; }
    // Events override it to point the photos back at themselves.
    virtual void setCachedOrderedPhotos(std::optional<std::vector<VLPhoto*>> photos);

    // ---- copies

    // The catalogued library at originalLibraryPath, once found; looked up
    // again on every call until then.
    std::shared_ptr<VLLibrary> originalLibrary();

    using VLContainerBase::createCopyInManagedObjectContext;
    // A new container of the entity and type `type` in `context`, with this
    // one's copied attributes and relationships, the library it came from
    // and empty photo lists. This container must have every attribute that
    // the new entity copies.
    VLContainer* createCopyInManagedObjectContext(platform::ManagedObjectContext* context, platform::FourCharCode type);

    // ---- the order of child albums (albums and album groups): a child is
    // named by its id

    static const QString& childAlbumsKey();
    // The child's id as an ordering identifier.
    static platform::Value orderingIdentifierForChild(platform::ManagedObject* child);
    // The container among `objects` that the identifier names; null when none.
    template <class Objects>
    static VLContainer* childForOrderingIdentifier(const Objects& objects, const platform::Value& identifier)
    {
        if (!identifier.isNumber())
            return nullptr;
        const std::int64_t id = identifier.toInt64();
        for (platform::ManagedObject* object : objects) {
            auto* container = dynamic_cast<VLContainer*>(object);
            if (container && container->idValue() == id)
                return container;
        }
        return nullptr;
    }

protected:
    // ---- pasteboard references of albums and events

    // This container as a reference of `kind` in its catalogued library;
    // nothing when its snapshot belongs to none.
    std::optional<VLPasteboardReference> pasteboardReferenceOfKind(VLPasteboardReference::Kind kind) const;
    // The object that `data` names when it is a reference of `kind` under
    // `expectedType`, through the resolver or else the shared services'.
    static platform::ManagedObject* objectFromPasteboardData(const QByteArray& data, const QString& type,
                                                             const QString& expectedType,
                                                             VLPasteboardReference::Kind kind,
                                                             const VLPasteboardReference::ContextResolver& resolver);

private:
    std::optional<std::vector<VLPhoto*>> m_cachedOrderedPhotos;
    // Not owned: the catalogue owns its libraries.
    std::weak_ptr<VLLibrary> m_originalLibrary;
};
