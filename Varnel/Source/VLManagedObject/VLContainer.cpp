#include "Varnel/Source/VLManagedObject/VLContainer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "SharedParts/CoreData/ZRManagedObjectAdditions.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLModelLogging.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include <QtCore/QHash>

namespace vlcontainer {

// Below this many ids the photos are fetched by id; from it on every photo
// of the snapshot is fetched and picked by id, which is cheaper than a
// predicate with thousands of values.
constexpr std::uint64_t fetchByIDLimit = 1000;

// Whether `list` is the very object last saved under `key`.
bool isCommittedList(const platform::ValueDictionary& committed, const QString& key, const VLIDList* list)
{
    const auto it = committed.find(key);
    return it != committed.end() && it->second.isObject() && it->second.object().get() == list;
}

} // namespace vlcontainer

const platform::EntityClass& VLContainer::staticClass()
{
    // Read by the info pane and the browsing panes by key. The photos are
    // fetched (and kept) on first use, so the getters are not const.
    const auto visiblePhotos = [](const platform::Object& object, const platform::Property&) {
        return platform::toValue(const_cast<VLContainer&>(static_cast<const VLContainer&>(object)).visiblePhotos());
    };
    const auto totalSize = [](const platform::Object& object, const platform::Property&) {
        return platform::toValue(const_cast<VLContainer&>(static_cast<const VLContainer&>(object)).totalSize());
    };
    // Abstract: containers are inserted as albums or events, never as containers.
    // "children" and "isLeaf" are what the album outline's tree controller
    // reads; a folder's children change with its members and their order.
    static const platform::EntityClass cls(
        platform::ClassBuilder<VLContainer>(QStringLiteral("VLContainer"))
            .property({.key = QStringLiteral("visiblePhotos"), .kind = platform::PropertyKind::ToManyOrdered,
                       .get = visiblePhotos})
            .property({.key = QStringLiteral("totalSize"), .get = totalSize})
            .attribute<&VLContainer::visiblePhotoCount>(QStringLiteral("visiblePhotoCount"))
            .orderedToMany<&VLContainer::childrenValue>(QStringLiteral("children"))
            .attribute<&VLContainer::isLeaf>(QStringLiteral("isLeaf"))
            .dependentKey(QStringLiteral("children"),
                          {QStringLiteral("childAlbums"), QStringLiteral("childAlbumsOrdering")}),
        nullptr);
    return cls;
}
PLATFORM_REGISTER_CLASS(VLContainer);

QString VLContainer::entityNameForAlbumType(platform::FourCharCode type)
{
    using platform::fourCC;
    switch (type.value()) {
    case fourCC("book"):
        return QStringLiteral("VLBookAlbum");
    case fourCC("flag"):
    case fourCC("lstM"):
    case fourCC("smrt"):
        return QStringLiteral("VLSmartAlbum");
    case fourCC("pubs"):
    case fourCC("subs"):
        return QStringLiteral("VLPublishedAlbum");
    case fourCC("roll"):
        return QStringLiteral("VLEvent");
    default:
        return QStringLiteral("VLAlbum");
    }
}

QString VLContainer::icon() const
{
    return {};
}

bool VLContainer::isCopiableAlbum() const
{
    return false;
}

VLAlbumGroup* VLContainer::rootAlbumGroup() const
{
    return albumGroup();
}

std::vector<VLContainer*> VLContainer::children()
{
    return {};
}

bool VLContainer::isLeaf() const
{
    return true;
}

platform::ValueArray VLContainer::childrenValue() const
{
    // Reading the children only fills the kept order, which is no part of
    // the container's value.
    platform::ValueArray values;
    for (VLContainer* child : const_cast<VLContainer*>(this)->children())
        values.push_back(platform::Value::fromObject(child));
    return values;
}

QString VLContainer::displayTitle() const
{
    return {};
}

const std::vector<VLPhoto*>& VLContainer::orderedPhotos()
{
    if (m_cachedOrderedPhotos)
        return *m_cachedOrderedPhotos;

    std::vector<VLPhoto*> photos;
    const std::shared_ptr<VLIDList> ids = photoIDList();
    platform::ManagedObjectContext* context = managedObjectContext();
    // Without ids nothing can be found, so nothing is fetched.
    if (ids && ids->count() > 0 && context) {
        platform::FetchRequest request(QStringLiteral("VLPhoto"));
        if (ids->count() < vlcontainer::fetchByIDLimit)
            request.setPredicate(platform::predicateWithFormat(QStringLiteral("id IN %@"), ids->allIDs()));
        platform::ErrorPtr error;
        const auto fetched = context->executeFetchRequest(request, &error);
        if (!fetched) {
            // The result stays short (empty); the log says why.
            qCWarning(lcVLContainer, "Could not fetch the photos of %s: %s", qUtf8Printable(shortDescription()),
                      qUtf8Printable(error ? error->localizedDescription() : QStringLiteral("unknown error")));
        } else {
            QHash<std::int64_t, VLPhoto*> photosByID;
            photosByID.reserve(static_cast<qsizetype>(fetched->size()));
            for (platform::ManagedObject* object : *fetched) {
                if (auto* photo = dynamic_cast<VLPhoto*>(object))
                    photosByID.insert(photo->idValue(), photo);
            }
            photos.reserve(static_cast<std::size_t>(ids->count()));
            for (std::int64_t id : ids->ids()) {
                if (VLPhoto* photo = photosByID.value(id))
                    photos.push_back(photo);
            }
        }
    }
    setCachedOrderedPhotos(std::move(photos));
    return *m_cachedOrderedPhotos;
}

void VLContainer::setOrderedPhotos(const std::vector<VLPhoto*>& photos)
{
    setCachedOrderedPhotos(photos);
    auto all = std::make_shared<VLIDList>(photos.size());
    auto visible = std::make_shared<VLIDList>(photos.size());
    for (VLPhoto* photo : photos) {
        all->addId(photo->idValue());
        if (photo->visibleValue())
            visible->addId(photo->idValue());
    }
    setPhotoIDList(all);
    setVisiblePhotoIDList(visible);
}

std::vector<VLPhoto*> VLContainer::visiblePhotos()
{
    const std::vector<VLPhoto*>& photos = orderedPhotos();
    if (containerType() == platform::fourCC("tral"))
        return photos;
    std::vector<VLPhoto*> visible;
    visible.reserve(photos.size());
    for (VLPhoto* photo : photos) {
        if (photo->visibleValue())
            visible.push_back(photo);
    }
    return visible;
}

std::uint64_t VLContainer::visiblePhotoCount() const
{
    const std::shared_ptr<VLIDList> ids = visiblePhotoIDList();
    return ids ? ids->count() : 0;
}

std::int64_t VLContainer::totalSize()
{
    std::int64_t total = 0;
    for (VLPhoto* photo : visiblePhotos())
        total += photo->fileSizeValue();
    return total;
}

void VLContainer::flushCachedPhotos()
{
    m_cachedOrderedPhotos.reset();
}

void VLContainer::addPhotoWithID(std::int64_t photoID, bool visible)
{
    const QString allKey = QStringLiteral("photoIDList");
    const QString visibleKey = QStringLiteral("visiblePhotoIDList");
    const platform::ValueDictionary committed = committedValuesForKeys({allKey, visibleKey});

    // A list that is the one last saved, or any list the store shares, is
    // replaced by a copy before it changes; a container without a list
    // starts one rather than dropping the id.
    const auto writableList = [&](const QString& key, std::shared_ptr<VLIDList> list) {
        if (list && !list->isStored() && !vlcontainer::isCommittedList(committed, key, list.get()))
            return list;
        list = list ? list->copy() : std::make_shared<VLIDList>();
        setValue(platform::Value(list), key);
        return list;
    };
    writableList(allKey, photoIDList())->addId(photoID);
    if (visible)
        writableList(visibleKey, visiblePhotoIDList())->addId(photoID);
    flushCachedPhotos();
}

void VLContainer::setCachedOrderedPhotos(std::optional<std::vector<VLPhoto*>> photos)
{
    m_cachedOrderedPhotos = std::move(photos);
}

std::shared_ptr<VLLibrary> VLContainer::originalLibrary()
{
    return VLContainerServices::originalLibrary(*this, originalLibraryPath(), m_originalLibrary);
}

VLContainer* VLContainer::createCopyInManagedObjectContext(platform::ManagedObjectContext* context,
                                                           platform::FourCharCode type)
{
    auto* copy = dynamic_cast<VLContainer*>(
        platform::EntityDescription::insertNewObjectForEntityForName(entityNameForAlbumType(type), context));
    PLATFORM_ASSERT(copy);
    for (const QString& key : copy->attributeKeysToBeCopied()) {
        if (!entity()->attributeForName(key)) {
            platform::Exception::raise(platform::Exception::InternalInconsistency,
                                       platform::format("%@ has no attribute %@ to copy into a %@", shortDescription(),
                                                        key, copy->entity()->name()));
        }
        copy->setValue(valueForKey(key), key);
    }
    for (const QString& key : copy->relationshipKeysToBeCopied())
        zr_copyRelationshipWithName(*this, key, copy);
    copy->setTypeValue(static_cast<std::int32_t>(type.value()));
    const QString path = originalLibraryPath();
    copy->setOriginalLibraryPath(path.isEmpty() ? VLContainerServices::shared()->libraryPathForObject(*this) : path);
    copy->setPhotoIDList(std::make_shared<VLIDList>());
    copy->setVisiblePhotoIDList(std::make_shared<VLIDList>());
    return copy;
}

const QString& VLContainer::childAlbumsKey()
{
    static const QString key = QStringLiteral("childAlbums");
    return key;
}

platform::Value VLContainer::orderingIdentifierForChild(platform::ManagedObject* child)
{
    auto* container = dynamic_cast<VLContainer*>(child);
    PLATFORM_ASSERT(container);
    return platform::Value(container->idValue());
}

std::optional<VLPasteboardReference> VLContainer::pasteboardReferenceOfKind(VLPasteboardReference::Kind kind) const
{
    const QString guid = VLContainerServices::shared()->libraryGUIDForObject(*this);
    if (!VLPasteboardReference::isValidLibraryGUID(guid))
        return std::nullopt;
    return VLPasteboardReference(guid, kind, idValue());
}

platform::ManagedObject* VLContainer::objectFromPasteboardData(const QByteArray& data, const QString& type,
                                                              const QString& expectedType,
                                                              VLPasteboardReference::Kind kind,
                                                              const VLPasteboardReference::ContextResolver& resolver)
{
    if (type != expectedType)
        return nullptr;
    const std::optional<VLPasteboardReference> reference = VLPasteboardReference::fromData(data);
    if (!reference || reference->kind() != kind)
        return nullptr;
    return reference->resolve(resolver ? resolver : VLContainerServices::displayContextResolver());
}
