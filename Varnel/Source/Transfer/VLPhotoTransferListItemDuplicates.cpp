// VLPhotoTransferListItem: the duplicate step (stage 1), the marking rule and
// what the duplicate chooser panes call.

#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"

#include "Varnel/Source/Transfer/VLPhotoTransferListItem_p.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLMultiOperation.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLDuplicateRuleList.h"
#include "Varnel/Source/Duplicates/VLEvaluateDuplicateRulesOperation.h"
#include "Varnel/Source/Duplicates/VLIndexDuplicatesOperation.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLogger.h"

#include "Platform/Foundation/PredicateParser.h"

#include <algorithm>

using platform::ErrorPtr;
using vlphototransferlistitem::text;

// ---- the marking rule

std::shared_ptr<VLDuplicateRule> VLPhotoTransferListItem::duplicateRuleToMarkPhotoFromLibrary(const VLLibrary& library)
{
    std::vector<std::shared_ptr<VLDuplicateCriterion>> criteria;
    if (const auto prototype = VLDuplicateCriterion::criterionPrototypeWithIdentifier(QStringLiteral("belongsToLibrary"))) {
        auto belongs = prototype->copyWithZone();
        belongs->setUserValue(platform::Value(library.GUID()));
        criteria.push_back(belongs);
    }
    if (const auto prototype = VLDuplicateCriterion::criterionPrototypeWithIdentifier(QStringLiteral("random")))
        criteria.push_back(prototype->copyWithZone());
    auto rule = std::make_shared<VLDuplicateRule>();
    rule->setDuplicateCriteria(criteria);
    rule->setChooseSinglePhoto(true);
    rule->setActionSpecs({VLActionSpec::specWithClass(&VLMarkPhotoDuplicateAction::staticClass(), 0)});
    return rule;
}

std::shared_ptr<VLDuplicateRuleList> VLPhotoTransferListItem::createDuplicateRuleList()
{
    if (!m_eliminateDuplicates)
        return nullptr;
    auto list = std::make_shared<VLDuplicateRuleList>();
    if (m_duplicateRule)
        list->setDuplicateRules({m_duplicateRule});
    return list;
}

std::shared_ptr<VLDuplicateRule> VLPhotoTransferListItem::customizedDuplicateRuleSet()
{
    const auto library = m_destinationArchive ? m_destinationArchive->library() : nullptr;
    if (!library || !m_duplicateRule)
        return m_duplicateRule;
    // The library criterion as the rule editor makes it: its prototype, so
    // that it carries the predicate that picks the library's photos.
    const auto prototype = VLDuplicateCriterion::criterionPrototypeWithIdentifier(QStringLiteral("belongsToLibrary"));
    if (!prototype)
        return m_duplicateRule;
    auto rule = m_duplicateRule->copyWithZone();
    auto criterion = prototype->copyWithZone();
    criterion->setUserValue(platform::Value(library->GUID()));
    criterion->setLibraries({library});
    rule->insertObjectInDuplicateCriteriaAtIndex(criterion, 0);
    return rule;
}

// ---- stage 1

ErrorPtr VLPhotoTransferListItem::startDuplicateAnalysis()
{
    auto container = std::make_shared<VLMultiOperation>();
    container->setLogger(logger());
    container->setLocalizedTitle(text("duplicatesOperation.title", QStringLiteral("Finding Duplicates")));

    const auto archives = archivesToSearch();
    auto indexing = std::make_shared<VLIndexDuplicatesOperation>(archives);
    indexing->setAnalyzeOriginals(m_analyzeOriginals);
    indexing->setEnableFilenameDateIndexer(m_enableFilenameDateIndexing);
    indexing->setFilterPredicate(platform::PredicateParser::parse(QStringLiteral("visible == YES"), {}, nullptr));
    container->addSubOperation(indexing, 50);

    auto evaluation = std::make_shared<VLEvaluateDuplicateRulesOperation>();
    evaluation->setDuplicateAnalysis(indexing->duplicateAnalysis());
    evaluation->setDuplicateRuleList(createDuplicateRuleList());
    container->addSubOperation(evaluation, 50);

    QStringList paths;
    for (const auto& archive : archives)
        if (const auto library = archive->library())
            paths << library->path();
    QStringList settings;
    settings << (m_analyzeOriginals ? text("settings.analyzeOriginals", QStringLiteral("analyze originals"))
                                    : text("settings.analyzeModified", QStringLiteral("analyze modified")));
    if (m_enableFilenameDateIndexing)
        settings << text("settings.fileNameAndDate", QStringLiteral("compare filename + date"));
    if (const auto log = logger())
        log->logInfoString(text("findDuplicatesStage.startLogMessage",
                                QStringLiteral("Starting duplicate analysis of libraries (%@), settings (%@)"),
                                paths.join(QStringLiteral(", ")), settings.join(QStringLiteral(", "))));

    releaseSnapshotsFromThread(archives);
    const std::weak_ptr<VLIndexDuplicatesOperation> weakIndexing = indexing;
    whenFinished<VLMultiOperation>(
        container, &VLPhotoTransferListItem::duplicateStepDidFinish, archives,
        [weakIndexing](VLPhotoTransferListItem& item, VLMultiOperation& finished) {
            // On the finishing thread: the analysis, its clean-up and its log.
            const auto indexed = weakIndexing.lock();
            if (finished.isCancelled() || finished.operationError() || !indexed)
                return;
            const auto analysis = indexed->duplicateAnalysis();
            item.setDuplicateAnalysis(analysis);
            const auto destination = item.destinationArchive();
            const auto library = destination ? destination->library() : nullptr;
            if (analysis && library)
                analysis->removeDuplicateGroupsContainingOnlyPhotosWithOriginalLibraryPath(library->path());
            if (analysis)
                analysis->logAnalysisInfoToLogger(item.logger());
        });
    // The container, not its first half: the progress pane shows both halves
    // and a cancel reaches whichever runs.
    startInStage(container, FindingDuplicatesStage);
    return nullptr;
}

void VLPhotoTransferListItem::duplicateStepDidFinish(const std::shared_ptr<VLMultiOperation>& container)
{
    m_operationCompleted = true;
    setOperation(nullptr);
    if (wasCancelled(container)) {
        setCurrentStage(FinishedStage);
        return;
    }
    ErrorPtr error = container->operationError();
    if (!error)
        error = startPhotoTransfer();
    if (!error)
        return;
    // A failed step, or a transfer that could not start: nothing runs any
    // more, so once the user has read why, the item ends.
    const std::weak_ptr<VLPhotoTransferListItem> weakItem = self();
    displayError(error, [weakItem](const ErrorPtr&) {
        if (const auto item = weakItem.lock())
            item->cancelWithUserConfirmation(false);
    });
}

// ---- what the duplicate panes call

void VLPhotoTransferListItem::determineNumDuplicatePhotosSkipped()
{
    const auto analysis = duplicateAnalysis();
    if (!analysis)
        return;
    for (const auto& group : analysis->duplicateGroups()) {
        if (!group || group->duplicateActions().empty())
            continue;
        for (VLPhoto* photo : group->photosWithNoAction()) {
            // The destination's photos stay where they are; an earlier read
            // of it (before a regenerated preview) counts as the destination.
            const auto archive = photo->archive();
            if (archive == m_destinationArchive
                || std::find(m_replacedDestinationArchives.begin(), m_replacedDestinationArchives.end(), archive)
                    != m_replacedDestinationArchives.end())
                continue;
            const VLImageFile* image = photo->imageToIndexForDuplicatesAnalyzingOriginals(m_analyzeOriginals);
            if (const auto log = logger())
                log->logInfoString(text("log.skipDuplicate", QStringLiteral("The photo at %@ is a duplicate and will be skipped"),
                                        image ? image->path() : QString()));
            m_transferStats->incrementCountForKey(VLTransferStatsDuplicatesSkipped);
        }
    }
}

ErrorPtr VLPhotoTransferListItem::applyDuplicateChoices()
{
    const auto analysis = duplicateAnalysis();
    if (analysis && analysis->hasManualChanges())
        return regeneratePreviewFromScratch();
    setCurrentStage(PreviewStage);
    return nullptr;
}

void VLPhotoTransferListItem::showDuplicateAnalysis()
{
    const auto analysis = duplicateAnalysis();
    if (analysis && !analysis->duplicateGroups().empty()) {
        setCurrentStage(ChoosingDuplicatesStage);
        return;
    }
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    builder->setCode(VLNoDuplicatesFoundError);
    builder->setLocalizedDescription(text("noDuplicatesFoundError.description", QStringLiteral("No duplicates found")));
    builder->setLocalizedRecoverySuggestion(text("noDuplicatesFoundError.recoverySuggestion",
                                                 QStringLiteral("No duplicate photos were found in the photos being copied")));
    displayError(builder->generateError(), [](const ErrorPtr&) {});
}
