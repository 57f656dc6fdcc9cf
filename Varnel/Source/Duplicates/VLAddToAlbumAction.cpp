#include "Varnel/Source/Duplicates/VLAddToAlbumAction.h"

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

const platform::Class& VLAddToAlbumAction::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLAddToAlbumAction>(QStringLiteral("VLAddToAlbumAction")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLAddToAlbumAction);

VLAddToAlbumAction::VLAddToAlbumAction()
{
    setImageName(QStringLiteral("album"));
}

VLAddToAlbumAction::~VLAddToAlbumAction() = default;

platform::ErrorPtr VLAddToAlbumAction::performAction()
{
    VLPhoto* target = photo();
    PLATFORM_ASSERT(target != nullptr);
    const std::shared_ptr<VLArchive> snapshot = target->archive();
    platform::ManagedObjectContext* context = target->managedObjectContext();
    PLATFORM_ASSERT(snapshot != nullptr && context != nullptr);

    const QString albumName =
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLAddToAlbumAction.albumName"), QStringLiteral("Duplicates"));
    platform::FetchRequest request(QStringLiteral("VLAlbum"));
    request.setIncludesSubentities(true);
    request.setPredicate(platform::predicateWithFormat(QStringLiteral("name == %@ AND parentAlbum == nil"), albumName));
    platform::ErrorPtr fetchError;
    const auto found = context->executeFetchRequest(request, &fetchError);
    if (!found)
        return fetchError;

    VLAlbum* album = found->empty() ? nullptr : static_cast<VLAlbum*>(found->front());
    if (!album) {
        album = VLAlbum::insertInManagedObjectContext(context);
        album->setTypeValue(static_cast<std::int32_t>(platform::fourCC("albm").value()));
        album->setIdValue(snapshot->createTemporaryObjectID());
        album->setName(albumName);
        album->setPhotoIDList(std::make_shared<VLIDList>());
        album->setVisiblePhotoIDList(std::make_shared<VLIDList>());
        snapshot->addContainerToGroup(*album, context);
        // The snapshot's lookups may have been filled before the album
        // existed; emptied, they list it from the next lookup on.
        snapshot->emptyObjectCaches();
    }
    const std::shared_ptr<VLIDList> listed = album->photoIDList();
    if (!listed || !listed->containsID(target->idValue()))
        album->addPhotoWithID(target->idValue(), true);
    return nullptr;
}
