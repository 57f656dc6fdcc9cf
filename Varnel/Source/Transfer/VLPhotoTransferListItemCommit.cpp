// VLPhotoTransferListItem: the backup (stage 6), the destination check, the
// commit (stage 7) and the completion message.

#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"

#include "Varnel/Source/Transfer/VLPhotoTransferListItem_p.h"

#include "Varnel/Source/Catalogue/VLDuplicateLibraryOperation.h"
#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLCommitChangesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Commit/VLTransferStats.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Desktop/DesktopNotifier.h"

using platform::ErrorPtr;
using vlphototransferlistitem::text;

namespace vlphototransferlistitem {

// The completion text's lines, in this order whatever the order of counting.
const QStringList& completionKeyOrder()
{
    static const QStringList keys{VLTransferStatsPhotosImported,   VLTransferStatsAlbumsCopied,
                                  VLTransferStatsEventsCopied,     VLTransferStatsDuplicatesSkipped,
                                  VLTransferStatsPhotosNotFound,   VLTransferStatsPhotosNoData,
                                  VLTransferStatsPhotosImportFailed, VLTransferStatsChangesNotWritten,
                                  VLTransferStatsErrorsLogged};
    return keys;
}

} // namespace vlphototransferlistitem

// ---- the preview pane's commit button

void VLPhotoTransferListItem::commitChanges()
{
    displayError(startCommitChanges(), nullptr);
}

// ---- backing up

std::shared_ptr<VLDuplicateLibraryOperation> VLPhotoTransferListItem::createBackupOperation()
{
    const auto library = m_destinationArchive ? m_destinationArchive->library() : nullptr;
    if (!library)
        return nullptr;
    return std::make_shared<VLDuplicateLibraryOperation>(library, m_backupLibraryPath);
}

ErrorPtr VLPhotoTransferListItem::startLibraryBackup()
{
    const auto backup = createBackupOperation();
    // Nothing to back up (no library yet): straight to the commit.
    if (!backup) {
        displayError(startCommitChanges(), nullptr);
        return nullptr;
    }
    const auto library = m_destinationArchive->library();
    backup->setLocalizedTitle(
        text("duplicateOperation.title", QStringLiteral("Backing up library “%@”"), library ? library->name() : QString()));
    backup->setLogger(logger());
    whenFinished<VLDuplicateLibraryOperation>(backup, &VLPhotoTransferListItem::backupDidFinish, {});
    startInStage(backup, BackupStage);
    return nullptr;
}

void VLPhotoTransferListItem::backupDidFinish(const std::shared_ptr<VLDuplicateLibraryOperation>& backup)
{
    // Cleared first, so that a commit started here is the operation of stage 7.
    m_operationCompleted = true;
    setOperation(nullptr);
    if (wasCancelled(backup)) {
        setCurrentStage(FinishedStage);
        return;
    }
    const ErrorPtr failure = backup->operationError();
    if (!failure) {
        displayError(startCommitChanges(), nullptr);
        return;
    }
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    builder->setCode(VLBackupFailedError);
    builder->setLocalizedDescription(text("backupFailed.description", QStringLiteral("Backup failed")));
    builder->setLocalizedRecoverySuggestion(
        text("backupFailed.recoverySuggestion",
             QStringLiteral("The backup could not be completed (%@). Would you like to continue with the %@ anyway?"),
             failure->localizedDescription(), localizedActionNoun()));
    const std::weak_ptr<VLPhotoTransferListItem> weakItem = self();
    builder->addRecoveryOptionWithTitle(uppercaseFirst(localizedActionVerb()), [weakItem](const ErrorPtr&) -> ErrorPtr {
        const auto item = weakItem.lock();
        return item ? item->startCommitChanges() : nullptr;
    });
    builder->addRecoveryOptionWithTitle(text("backupFailed.cancelButton", QStringLiteral("Cancel")),
                                        [weakItem](const ErrorPtr&) -> ErrorPtr {
                                            if (const auto item = weakItem.lock())
                                                item->setCurrentStage(item->showPreview() ? PreviewStage : SettingsStage);
                                            return nullptr;
                                        });
    const ErrorPtr backupFailed = builder->generateError();
    // Going on may itself be refused (the destination changed: 1613); that
    // answer is shown too, so that the choice never ends in silence.
    displayError(backupFailed, [weakItem, backupFailed](const ErrorPtr& answer) {
        const auto item = weakItem.lock();
        if (item && answer && answer != backupFailed && !isUserCancelledError(answer))
            item->displayError(answer, nullptr);
    });
}

// ---- the destination check

ErrorPtr VLPhotoTransferListItem::checkIfDestinationArchiveChanged()
{
    const auto library = m_destinationArchive ? m_destinationArchive->library() : nullptr;
    if (!library)
        return nullptr;
    // Read as the reader read it when it recorded the snapshot's date, so that
    // an untouched file compares equal.
    const std::optional<platform::FileStatus> status =
        VLFileManager::currentThreadFileManager().fileManager().statusOfItemAtPath(library->albumXMLPath(), true,
                                                                                   nullptr);
    const std::optional<platform::Date> recorded = m_destinationArchive->archiveModificationDate();
    if (!status || !recorded)
        return nullptr;
    if (!(*recorded < status->modificationDate))
        return nullptr;
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    builder->setCode(VLDestinationChangedError);
    builder->setLocalizedDescription(
        text("regeneratePreviewError.description", QStringLiteral("Destination library changed")));
    builder->setLocalizedRecoverySuggestion(
        text("regeneratePreviewError.recoverySuggestion",
             QStringLiteral("The destination library has changed since the preview for this %@ was generated. Varnel "
                            "must regenerate the preview before %@ can proceed."),
             localizedActionNoun(), localizedActionGerund()));
    const std::weak_ptr<VLPhotoTransferListItem> weakItem = self();
    builder->addRecoveryOptionWithTitle(
        text("regeneratePreviewError.regenerateButton", QStringLiteral("Regenerate Preview")),
        [weakItem](const ErrorPtr&) -> ErrorPtr {
            const auto item = weakItem.lock();
            return item ? item->regeneratePreviewFromScratch() : nullptr;
        });
    builder->addRecoveryOptionWithTitle(text("regeneratePreviewError.cancelButton", QStringLiteral("Cancel")),
                                        [](const ErrorPtr&) -> ErrorPtr { return nullptr; });
    return builder->generateError();
}

// ---- committing

std::shared_ptr<VLCommitChangesOperation> VLPhotoTransferListItem::createCommitChangesOperation()
{
    return VLCommitChangesOperation::commitOperationForArchive(m_destinationArchive);
}

ErrorPtr VLPhotoTransferListItem::startCommitChanges()
{
    if (ErrorPtr changed = checkIfDestinationArchiveChanged())
        return changed;
    const auto commit = createCommitChangesOperation();
    m_commitChangesOperation = commit;
    commit->setLogger(logger());
    commit->setCopyFaces(m_copyFaces);
    commit->setCopyPlaces(m_copyPlaces);
    commit->setName(localizedActionNoun());
    commit->setLocalizedTitle(text("commitOperation.title", QStringLiteral("%@ — Applying Changes"),
                                   uppercaseFirst(localizedActionVerb())));
    commit->setLocalizedLongActionDescription(localizedLongActionDescription());
    const std::vector<std::shared_ptr<VLArchive>> archives{m_destinationArchive};
    releaseSnapshotsFromThread(archives);
    whenFinished<VLCommitChangesOperation>(commit, &VLPhotoTransferListItem::commitDidFinish, archives);
    startInStage(commit, CommitStage);
    // The sources' photos are no longer needed while iPhoto is driven.
    for (const auto& source : m_sourceArchives)
        source->discardContentIfPossible();
    return nullptr;
}

void VLPhotoTransferListItem::commitDidFinish(const std::shared_ptr<VLCommitChangesOperation>& commit)
{
    m_operationCompleted = true;
    if (const auto destination = m_destinationArchive)
        setResultItem(destination->library());
    setCurrentStage(FinishedStage);
    if (const auto stats = commit->transferStats())
        m_transferStats->addCountsFromStats(*stats);
    const bool cancelled = commit->isCancelled() || isUserCancelledError(commit->operationError());
    ErrorPtr message;
    if (!cancelled) {
        const ErrorPtr failure = commit->operationError();
        // Only a commit that succeeded has copied anything to announce.
        if (!failure) {
            const auto library = m_destinationArchive ? m_destinationArchive->library() : nullptr;
            platform::DesktopNotifier::shared()->post(
                text("transferComplete.title", QStringLiteral("Photo copy complete")),
                text("transferComplete.description", QStringLiteral("%ld photos have been copied to the library “%@”"),
                     static_cast<long>(m_transferStats->countForKey(VLTransferStatsPhotosImported)),
                     library ? library->name() : QString()),
                QStringLiteral("Copying Photos Complete"), 0, false);
        }
        message = createCompletionErrorWithError(failure);
    }
    setOperation(nullptr);
    m_commitChangesOperation = nullptr;
    displayError(message, [](const ErrorPtr&) {});
}

// ---- completion texts

QString VLPhotoTransferListItem::localizedCompletionMessage() const
{
    const auto log = logger();
    m_transferStats->setCount(log ? static_cast<std::uint64_t>(log->numErrorsLogged()) : 0, VLTransferStatsErrorsLogged);
    return m_transferStats->localizedCompletionMessageWithKeyOrdering(vlphototransferlistitem::completionKeyOrder());
}

QString VLPhotoTransferListItem::localizedSearchHintsMessage() const
{
    return m_transferStats->localizedSearchHintMessageWithKeyOrdering(std::nullopt);
}
