// VLPhotoTransferListItem: building the preview (stage 3) and what follows it.

#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"

#include "Varnel/Source/Transfer/VLPhotoTransferListItem_p.h"

#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"
#include "Varnel/Source/Commit/VLTransferStats.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Desktop/DesktopNotifier.h"

using platform::ErrorPtr;
using vlphototransferlistitem::text;

std::shared_ptr<VLPhotoTransferOperation> VLPhotoTransferListItem::createPhotoTransferOperation()
{
    return VLPhotoTransferOperation::photoTransferOperationForSourceArchives(m_sourceArchives, m_destinationArchive,
                                                                             duplicateAnalysis());
}

ErrorPtr VLPhotoTransferListItem::startPhotoTransfer()
{
    determineNumDuplicatePhotosSkipped();
    const auto transfer = createPhotoTransferOperation();
    if (!transfer) {
        const auto installed = VLIPhotoVersion();
        auto builder = ZRErrorBuilder::errorBuilder();
        builder->setDomain(VLErrorDomain);
        builder->setCode(1003);
        builder->setLocalizedDescription(
            text("transferOperationCreationError",
                 QStringLiteral("The %@ could not be started because it cannot be performed with the installed "
                                "version of iPhoto (%@)"),
                 localizedActionNoun(), installed ? installed->versionString() : QString()));
        return builder->generateError();
    }
    m_transferOperation = transfer;
    transfer->setLogger(logger());
    transfer->setCopyFaces(m_copyFaces);
    transfer->setCopyPlaces(m_copyPlaces);
    transfer->setCombineAlbumContents(m_combineAlbumContents);
    transfer->setCopyLibraryAlbum(m_copyLibraryAlbum);
    transfer->setCopySpecialAlbums(m_copySpecialAlbums);
    transfer->setCopyPhotosInTrash(m_copyPhotosInTrash);
    transfer->setAddLibraryNameToSpecialAlbums(m_addLibraryNamesToSpecialAlbums);
    if (m_showPreview) {
        transfer->setName(localizedActionNoun());
        transfer->setLocalizedTitle(text("transferOperationPreviewTitle", QStringLiteral("Building Preview")));
        if (const auto log = logger())
            log->logInfoString(text("log.buildingPreview", QStringLiteral("Building preview")));
    }
    const auto archives = snapshotsInUse();
    releaseSnapshotsFromThread(archives);
    whenFinished<VLPhotoTransferOperation>(transfer, &VLPhotoTransferListItem::transferDidFinish, archives);
    startInStage(transfer, TransferringStage);
    return nullptr;
}

void VLPhotoTransferListItem::transferDidFinish(const std::shared_ptr<VLPhotoTransferOperation>& transfer)
{
    m_operationCompleted = true;
    if (wasCancelled(transfer)) {
        setCurrentStage(FinishedStage);
        if (m_transferOperation == transfer)
            m_transferOperation = nullptr;
        return;
    }
    // Whatever is shown from here (an error, the message that nothing was
    // copied) is the transfer's last word: the item ends once it is dismissed.
    ErrorPtr toDisplay = transfer->operationError();
    if (!toDisplay) {
        const auto& stats = *transfer->transferStats();
        m_transferStats->addCountsFromStats(stats);
        const bool nothing = stats.countForKey(VLTransferStatsPhotosTransferred) == 0
            && stats.countForKey(VLTransferStatsAlbumsCopied) == 0 && stats.countForKey(VLTransferStatsEventsCopied) == 0;
        if (nothing) {
            toDisplay = createCompletionErrorWithError(nullptr);
        } else if (m_showPreview) {
            if (const auto log = logger())
                log->logInfoString(text("log.previewComplete", QStringLiteral("Preview complete")));
            setOperation(nullptr);
            platform::DesktopNotifier::shared()->post(
                text("previewComplete.title", QStringLiteral("Preview complete")),
                text("previewComplete.description", QStringLiteral("The preview for “%@” is complete"), name()),
                QStringLiteral("Generating Preview Complete"), 0, false);
            setCurrentStage(PreviewStage);
        } else {
            // A commit that could not start leaves nothing running, unless
            // its error's option starts anew ("Regenerate Preview").
            toDisplay = startCommitChanges();
        }
    }
    if (m_transferOperation == transfer)
        m_transferOperation = nullptr;
    if (!toDisplay)
        return;
    const std::weak_ptr<VLPhotoTransferListItem> weakItem = self();
    displayError(toDisplay, [weakItem, transfer](const ErrorPtr&) {
        if (const auto item = weakItem.lock())
            item->finishAfterTransferMessage(transfer);
    });
}

void VLPhotoTransferListItem::finishAfterTransferMessage(const std::shared_ptr<VLOperation>& finished)
{
    // Whatever the chosen option started (a regenerated preview) is now the
    // item's operation and ends the item in its own time.
    if (operation() != finished)
        return;
    setOperation(nullptr);
    setCurrentStage(FinishedStage);
}

ErrorPtr VLPhotoTransferListItem::regeneratePreviewFromScratch()
{
    // Unread, so that the transfer reads the library as it is now.
    if (m_destinationArchive) {
        // The analysis's groups keep pointing at the photos of the snapshot
        // replaced here, so it stays alive as long as the item.
        if (duplicateAnalysis())
            m_replacedDestinationArchives.push_back(m_destinationArchive);
        setDestinationArchive(vlphototransferlistitem::unreadCopyOf(*m_destinationArchive));
    }
    m_transferStats = std::make_shared<VLTransferStats>();
    return startPhotoTransfer();
}
