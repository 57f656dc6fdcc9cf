#include "Varnel/Source/Transfer/VLPhotoTransferItemFactory.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"
#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"
#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

std::shared_ptr<VLListItem> VLPhotoTransferItemFactory::photoTransferListItemToCopyAlbums(
    const std::vector<VLManagedObject*>& albumsAndEvents, const std::shared_ptr<VLLibrary>& library)
{
    if (albumsAndEvents.empty() || !library)
        return nullptr;
    return VLPhotoTransferListItem::photoTransferListItemToCopyAlbums(albumsAndEvents, library);
}

std::shared_ptr<VLListItem> VLPhotoTransferItemFactory::photoTransferListItemToCopyPhotos(
    const std::vector<VLPhoto*>& photos, const std::shared_ptr<VLLibrary>& library)
{
    if (!library)
        return nullptr;
    return VLPhotoTransferListItem::photoTransferListItemToCopyPhotos(photos, library);
}

std::shared_ptr<VLListItem> VLPhotoTransferItemFactory::photoTransferListItemToImportURLs(
    const QList<QUrl>& urls, const std::shared_ptr<VLLibrary>& library)
{
    if (!library)
        return nullptr;
    return VLPhotoTransferListItem::photoTransferListItemToImportURLs(urls, library);
}

std::shared_ptr<VLListItem> VLPhotoTransferItemFactory::mergeListItem(
    const std::vector<std::shared_ptr<VLLibrary>>& sourceLibraries, const std::shared_ptr<VLLibrary>& destinationLibrary)
{
    if (sourceLibraries.empty() || !destinationLibrary)
        return nullptr;
    auto item = VLMergeListItem::create();
    // The drop names no catalogue; the dropped libraries were just added to
    // their own, which is where a new destination would be made too.
    item->setLibraryManager(sourceLibraries.front()->libraryManager());
    item->setSourceLibraries(sourceLibraries);
    item->setDestinationLibrary(destinationLibrary);
    return item;
}

platform::ErrorPtr VLPhotoTransferItemFactory::beginTransfer(const std::shared_ptr<VLListItem>& item)
{
    const auto transfer = std::dynamic_pointer_cast<VLPhotoTransferListItem>(item);
    if (!transfer)
        return errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLPhotoTransferItemFactory.notATransferError"),
            QStringLiteral("This task cannot be started as a photo transfer.")));
    return transfer->beginTransfer();
}

void VLPhotoTransferItemFactory::setCurrentStage(const std::shared_ptr<VLListItem>& item, std::int64_t stage)
{
    if (const auto transfer = std::dynamic_pointer_cast<VLPhotoTransferListItem>(item))
        transfer->setCurrentStage(static_cast<std::int32_t>(stage));
}

void VLPhotoTransferStartUp()
{
    registerPhotoTransferClasses();
    (void)VLPhotoTransferListItem::staticClass();
    (void)VLMergeListItem::staticClass();
    if (!std::dynamic_pointer_cast<VLPhotoTransferItemFactory>(VLTransferItemFactory::registered()))
        VLTransferItemFactory::registerFactory(std::make_shared<VLPhotoTransferItemFactory>());
}
