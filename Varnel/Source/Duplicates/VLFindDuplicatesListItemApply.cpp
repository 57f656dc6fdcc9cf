// The find-duplicates item's last steps: the confirmation of what will
// change in which library, the apply task and its completion message.

#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"

#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem_p.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Duplicates/VLApplyDuplicateActionsOperation.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Commit/VLTransferStats.h"

#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QStringList>


QString VLFindDuplicatesListItem::localizedCompletionMessage() const
{
    // Actions that failed were logged and passed over: the count tells the
    // user to look, whatever the counters of what succeeded say.
    const std::shared_ptr<ZRLogger> log = logger();
    m_transferStats->setCount(log ? log->numErrorsLogged() : 0, VLTransferStatsErrorsLogged);
    return m_transferStats->localizedCompletionMessageWithKeyOrdering(QStringList{
        VLTransferStatsPhotosFlagged, VLTransferStatsPhotosTrashed, VLTransferStatsPhotosHidden,
        VLTransferStatsPhotosAddedToAlbum, VLTransferStatsPhotosAssignedKeyword, VLTransferStatsChangesNotWritten,
        VLTransferStatsErrorsLogged});
}

QString VLFindDuplicatesListItem::createApplyActionsConfirmationMessage() const
{
    using vlfindduplicateslistitem::text;
    QStringList blocks{ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindDuplicateListItem.confirmationMessage.header"),
                                                         QStringLiteral("The following actions will be applied to your photos:"))};
    if (!m_duplicateAnalysis)
        return blocks.join(QStringLiteral("\n\n"));
    const auto libraryWithGUID = [this](const QString& guid) -> std::shared_ptr<VLLibrary> {
        if (m_libraryManager)
            if (auto library = m_libraryManager->libraryWithGUID(guid))
                return library;
        // A library taken out of the catalogue since the search is still
        // the analysis's.
        for (const auto& library : m_duplicateAnalysis->libraries())
            if (library && library->GUID() == guid)
                return library;
        return nullptr;
    };
    const platform::ValueDictionary perLibrary = m_duplicateAnalysis->perLibraryActionInfo();
    for (const auto& [guid, perClass] : perLibrary) {
        const std::shared_ptr<VLLibrary> library = libraryWithGUID(guid);
        if (!library)
            continue;
        QStringList lines{text(QStringLiteral("confirmationMessage.perLibraryHeader"), QStringLiteral("In the library “%@”:"),
                               library->name())};
        if (!isLibraryTypeCompatibleForApplyingDuplicateActions(*library)) {
            lines << text(QStringLiteral("confirmationMessage.wrongLibraryType"),
                          QStringLiteral("No actions will be applied because duplicate actions are not supported in %@ "
                                         "libraries."),
                          VLLibraryTypeAppName(library->libraryType()));
        } else if (!isLibraryVersionCompatibleForApplyingDuplicateActions(*library)) {
            const auto version = library->versionNumber();
            const auto installed = VLIPhotoVersion();
            lines << text(QStringLiteral("confirmationMessage.wrongLibraryVersion"),
                          QStringLiteral("No actions will be applied because the library's version (%@) is different "
                                         "from the installed version of iPhoto (%@)."),
                          version ? version->versionString() : QString(),
                          installed ? installed->versionString() : QString());
        } else {
            // The map keeps its class names in ascending order.
            for (const auto& [className, number] : perClass.dictionary()) {
                const platform::Class* actionClass = platform::Class::named(className);
                if (!actionClass)
                    continue;
                const auto count = static_cast<unsigned>(number.toInt64());
                lines << platform::format(VLDuplicateAction::localizedConfirmationMessageForCount(*actionClass, count),
                                          static_cast<unsigned long>(count));
            }
        }
        blocks << lines.join(QLatin1Char('\n'));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

platform::ErrorPtr VLFindDuplicatesListItem::applyDuplicateChoices()
{
    using vlfindduplicateslistitem::text;
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    if (!m_duplicateAnalysis || m_duplicateAnalysis->numDuplicateActionsOfClass(nullptr) == 0) {
        builder->setCode(VLFindDuplicatesNoActionsError);
        builder->setLocalizedDescription(
            text(QStringLiteral("noDuplicateActions.description"), QStringLiteral("No actions assigned")));
        builder->setLocalizedRecoverySuggestion(text(
            QStringLiteral("noDuplicateActions.recoverySuggestion"),
            QStringLiteral("No actions have been assigned to any of your duplicate photos. Please either configure one "
                           "or more duplicate rules to assign actions automatically, or manually assign actions to "
                           "specific photos yourself.")));
        return builder->generateError();
    }
    builder->setCode(VLFindDuplicatesConfirmActionsError);
    builder->setLocalizedDescription(text(QStringLiteral("confirmationAlert.description"), QStringLiteral("Confirm Actions")));
    builder->setLocalizedRecoverySuggestion(createApplyActionsConfirmationMessage());
    const std::weak_ptr<VLFindDuplicatesListItem> weak =
        std::static_pointer_cast<VLFindDuplicatesListItem>(shared_from_this());
    builder->addRecoveryOptionWithTitle(
        text(QStringLiteral("confirmationAlert.applyButton"), QStringLiteral("Apply Actions")),
        [weak](const platform::ErrorPtr&) -> platform::ErrorPtr {
            if (const auto item = weak.lock())
                item->startApplyDuplicateActionsOperation();
            return nullptr;
        });
    builder->addRecoveryOptionWithTitle(text(QStringLiteral("confirmationAlert.cancelButton"), QStringLiteral("Cancel")),
                                        [](const platform::ErrorPtr&) -> platform::ErrorPtr { return nullptr; });
    return builder->generateError();
}

void VLFindDuplicatesListItem::startApplyDuplicateActionsOperation()
{
    using vlfindduplicateslistitem::text;
    const auto task = std::make_shared<VLApplyDuplicateActionsOperation>(m_duplicateAnalysis);
    task->setLocalizedTitle(
        text(QStringLiteral("processDuplicatesStage.title"), QStringLiteral("Find Duplicates — Applying Actions")));
    task->setLogger(logger());
    task->setTransferStats(m_transferStats);
    const std::weak_ptr<VLFindDuplicatesListItem> weak =
        std::static_pointer_cast<VLFindDuplicatesListItem>(shared_from_this());
    const std::weak_ptr<VLApplyDuplicateActionsOperation> weakTask = task;
    task->setCompletionBlock([weak, weakTask] {
        const auto item = weak.lock();
        const auto finished = weakTask.lock();
        if (item && finished)
            item->applyDidFinish(finished);
    });
    // The panes read the snapshots here; the task's thread changes them.
    releaseArchivesFromThread();
    setOperation(task);
    task->startInBackground();
    setCurrentStage(4);
}

void VLFindDuplicatesListItem::applyDidFinish(const std::shared_ptr<VLApplyDuplicateActionsOperation>& task)
{
    releaseArchivesFromThread();
    const auto self = std::static_pointer_cast<VLFindDuplicatesListItem>(shared_from_this());
    platform::MainQueue::async([self, task] {
        // A cancel that came as the task ended has finished the item already.
        if (self->listItemState() == 2)
            return;
        if (task->isCancelled()) {
            self->setCurrentStage(5);
            return;
        }
        if (const platform::ErrorPtr error = task->operationError()) {
            // A failure is told as one, not as "… complete".
            const platform::ErrorPtr message = self->createCompletionErrorWithError(error);
            self->setCurrentStage(2);
            self->displayError(message, [](const platform::ErrorPtr&) {});
            return;
        }
        // Built before the stage changes: it is the message of applying the actions.
        const platform::ErrorPtr message = self->createCompletionErrorWithError(nullptr);
        const auto affected = task->affectedArchives();
        if (!affected.empty())
            self->setResultItem(affected.front()->library());
        self->setCurrentStage(5);
        self->displayError(message, [](const platform::ErrorPtr&) {});
    });
}
