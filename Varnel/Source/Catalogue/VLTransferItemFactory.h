#pragma once

// What a drop on a library row asks of the photo transfer: new task items
// that copy albums, events or photos into a library, import files into it or
// merge libraries into it, and starting or finishing such an item. The
// transfer registers its implementation when the program starts; until then
// none is registered and a drop that needs one creates nothing.
//
// Main thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QList>
#include <QtCore/QUrl>

#include <cstdint>
#include <memory>
#include <vector>

class VLLibrary;
class VLListItem;
class VLManagedObject;
class VLPhoto;

class VLTransferItemFactory
{
public:
    // The stage of a transfer item that has finished (its list item state becomes 2).
    static constexpr std::int64_t finishedStage = 8;

    virtual ~VLTransferItemFactory();

    // A new, unstarted item that copies the albums and events (objects of
    // another library's display snapshot) into the library.
    virtual std::shared_ptr<VLListItem> photoTransferListItemToCopyAlbums(
        const std::vector<VLManagedObject*>& albumsAndEvents, const std::shared_ptr<VLLibrary>& library) = 0;
    // The same for photos.
    virtual std::shared_ptr<VLListItem> photoTransferListItemToCopyPhotos(const std::vector<VLPhoto*>& photos,
                                                                          const std::shared_ptr<VLLibrary>& library) = 0;
    // A new, unstarted item that imports the files and folders into the library.
    virtual std::shared_ptr<VLListItem> photoTransferListItemToImportURLs(const QList<QUrl>& urls,
                                                                          const std::shared_ptr<VLLibrary>& library) = 0;
    // A new merge item of the sources into the destination, waiting in its
    // settings stage until the user starts it.
    virtual std::shared_ptr<VLListItem> mergeListItem(const std::vector<std::shared_ptr<VLLibrary>>& sourceLibraries,
                                                      const std::shared_ptr<VLLibrary>& destinationLibrary) = 0;

    // Starts a transfer item made here; the error that kept it from starting, else null.
    virtual platform::ErrorPtr beginTransfer(const std::shared_ptr<VLListItem>& item) = 0;
    // Sets the stage (0 to 8) of a transfer item made here.
    virtual void setCurrentStage(const std::shared_ptr<VLListItem>& item, std::int64_t stage) = 0;

    // The registered implementation; null when none is.
    static std::shared_ptr<VLTransferItemFactory> registered();
    // Null unregisters.
    static void registerFactory(std::shared_ptr<VLTransferItemFactory> factory);
};
