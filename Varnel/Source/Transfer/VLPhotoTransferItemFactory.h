#pragma once

// The photo transfer's answer to drops on a library row: the transfer items
// of VLPhotoTransferListItem behind the catalogue's VLTransferItemFactory.
// VLPhotoTransferStartUp() registers it, so that a drop of albums, events,
// photos or files onto a library starts a real task, and a drop of library
// folders makes a merge item that waits in its settings stage. Main thread.

#include "Varnel/Source/Catalogue/VLTransferItemFactory.h"

class VLPhotoTransferItemFactory : public VLTransferItemFactory
{
public:
    std::shared_ptr<VLListItem> photoTransferListItemToCopyAlbums(const std::vector<VLManagedObject*>& albumsAndEvents,
                                                                  const std::shared_ptr<VLLibrary>& library) override;
    std::shared_ptr<VLListItem> photoTransferListItemToCopyPhotos(const std::vector<VLPhoto*>& photos,
                                                                  const std::shared_ptr<VLLibrary>& library) override;
    std::shared_ptr<VLListItem> photoTransferListItemToImportURLs(const QList<QUrl>& urls,
                                                                  const std::shared_ptr<VLLibrary>& library) override;
    // A VLMergeListItem in stage 0 with the sources' catalogue; none without
    // sources or destination.
    std::shared_ptr<VLListItem> mergeListItem(const std::vector<std::shared_ptr<VLLibrary>>& sourceLibraries,
                                              const std::shared_ptr<VLLibrary>& destinationLibrary) override;
    // Any transfer item (merges included); another item: error -1, nothing started.
    platform::ErrorPtr beginTransfer(const std::shared_ptr<VLListItem>& item) override;
    void setCurrentStage(const std::shared_ptr<VLListItem>& item, std::int64_t stage) override;
};

// The transfer area's start-up, run once by the application before the
// library list takes drops: the transfer operation's classes for the version
// table's names, and the drop factory above. A static initialiser would not
// do (the linker drops registrations nothing references). Calling it again
// changes nothing. Main thread.
void VLPhotoTransferStartUp();
