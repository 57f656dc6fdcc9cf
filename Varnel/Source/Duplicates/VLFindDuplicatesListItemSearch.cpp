// The find-duplicates item's search: its start (log, library checks,
// snapshots, the task of indexing and rule evaluation, or evaluation alone)
// and its completion.

#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"

#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem_p.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLMultiOperation.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLEvaluateDuplicateRulesOperation.h"
#include "Varnel/Source/Duplicates/VLIndexDuplicatesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLogger.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Desktop/DesktopNotifier.h"

#include <QtCore/QStringList>

namespace vlfindduplicateslistitem {

// Costs of the two parts of a search that indexes.
constexpr std::uint64_t IndexingCost = 50;
constexpr std::uint64_t EvaluationCost = 50;

} // namespace vlfindduplicateslistitem

platform::ErrorPtr VLFindDuplicatesListItem::startFindingDuplicates()
{
    return startFindingDuplicatesAndCheckLibraryVersions(m_librariesToSearch);
}

platform::ErrorPtr VLFindDuplicatesListItem::createArchivesFromLibraries()
{
    using vlfindduplicateslistitem::text;
    if (m_librariesToSearch.empty()) {
        auto builder = ZRErrorBuilder::errorBuilder();
        builder->setDomain(VLErrorDomain);
        builder->setCode(VLFindDuplicatesNoLibrariesError);
        builder->setLocalizedDescription(
            text(QStringLiteral("noLibrariesError.description"), QStringLiteral("No libraries to search")));
        builder->setLocalizedRecoverySuggestion(
            text(QStringLiteral("noLibrariesError.recoverySuggestion"),
                 QStringLiteral("Please choose one or more libraries that you would like to search for duplicate photos.")));
        return builder->generateError();
    }
    ArchiveList archives;
    for (const auto& library : m_librariesToSearch)
        archives.push_back(std::make_shared<VLArchive>(library));
    setArchivesToSearch(archives);
    return nullptr;
}

QString VLFindDuplicatesListItem::settingsDescription() const
{
    using vlfindduplicateslistitem::text;
    QStringList settings;
    if (skipHiddenPhotos())
        settings << text(QStringLiteral("settings.skipHiddenPhotos"), QStringLiteral("skip hidden photos"));
    if (skipTrashedPhotos())
        settings << text(QStringLiteral("settings.skipTrashedPhotos"), QStringLiteral("skip trashed photos"));
    if (skipDuplicateKeywordPhotos())
        settings << text(QStringLiteral("settings.skipDuplicateKeywordPhotos"), QStringLiteral("skip keyworded photos"));
    if (analyzeOriginals())
        settings << text(QStringLiteral("settings.analyzeOriginals"), QStringLiteral("analyze original"));
    else
        settings << text(QStringLiteral("settings.analyzeModified"), QStringLiteral("analyze modified"));
    if (enableFilenameDateIndexing())
        settings << text(QStringLiteral("settings.enableFilenameDateIndexing"), QStringLiteral("compare filename + date"));
    return settings.join(QStringLiteral(", "));
}

platform::ErrorPtr VLFindDuplicatesListItem::startFindingDuplicatesAndCheckLibraryVersions(
    const LibraryList& librariesToCheck)
{
    using vlfindduplicateslistitem::text;
    saveDuplicateRuleList();
    if (!logger()) {
        QStringList names;
        for (const auto& library : m_librariesToSearch)
            names << library->name();
        (void)createLogFileWithName(text(QStringLiteral("logFileName"), QStringLiteral("Find duplicates in libraries (%@)"),
                                         names.join(QStringLiteral(", "))));
    }
    if (!librariesToCheck.empty())
        if (platform::ErrorPtr warning = checkLibraryVersions(librariesToCheck))
            return warning;
    if (m_indexingRequired)
        if (platform::ErrorPtr error = createArchivesFromLibraries())
            return error;

    const auto evaluation = std::make_shared<VLEvaluateDuplicateRulesOperation>();
    evaluation->setDuplicateRuleList(m_duplicateRuleList);
    evaluation->setRemoveExistingActions(true);
    std::shared_ptr<VLOperation> task;
    if (m_indexingRequired) {
        const auto indexing = std::make_shared<VLIndexDuplicatesOperation>(m_archivesToSearch);
        indexing->setAnalyzeOriginals(analyzeOriginals());
        indexing->setEnableFilenameDateIndexer(enableFilenameDateIndexing());
        indexing->setFilterPredicate(currentFilterPredicate());
        const auto both = std::make_shared<VLMultiOperation>();
        const std::weak_ptr<VLIndexDuplicatesOperation> weakIndexing = indexing;
        both->addSubOperation(indexing, vlfindduplicateslistitem::IndexingCost,
                              [weakIndexing, evaluation](const platform::ErrorPtr& error) {
                                  if (const auto finished = weakIndexing.lock())
                                      evaluation->setDuplicateAnalysis(finished->duplicateAnalysis());
                                  return error;
                              });
        both->addSubOperation(evaluation, vlfindduplicateslistitem::EvaluationCost);
        task = both;
    } else {
        evaluation->setDuplicateAnalysis(m_duplicateAnalysis);
        // The panes may have read the snapshots here: the task's thread takes them.
        releaseArchivesFromThread();
        task = evaluation;
    }
    task->setLogger(logger());
    task->setName(localizedActionNoun());
    task->setLocalizedTitle(text(QStringLiteral("analyzeStage.title"), QStringLiteral("Find Duplicates — Search")));
    const std::weak_ptr<VLFindDuplicatesListItem> weak =
        std::static_pointer_cast<VLFindDuplicatesListItem>(shared_from_this());
    const std::weak_ptr<VLOperation> weakTask = task;
    task->setCompletionBlock([weak, weakTask, evaluation] {
        const auto item = weak.lock();
        const auto finished = weakTask.lock();
        if (item && finished)
            item->searchDidFinish(finished, evaluation);
    });

    platform::ValueArray paths;
    for (const auto& library : m_librariesToSearch)
        paths.push_back(platform::Value(library->path()));
    if (const auto log = logger())
        log->logInfoString(text(QStringLiteral("analyzeStage.startLogMessage"),
                                QStringLiteral("Starting duplicate analysis of libraries %@ (%@)"),
                                platform::Value(paths), settingsDescription()));

    setOperation(task);
    task->startInBackground();
    setCurrentStage(1);
    if (m_libraryManager)
        m_libraryManager->discardAllLoadedDisplayArchives();
    return nullptr;
}

void VLFindDuplicatesListItem::releaseArchivesFromThread() const
{
    for (const auto& archive : m_archivesToSearch)
        if (const auto context = archive->managedObjectContext()) {
            context->processPendingChanges();
            context->releaseFromThread();
        }
}

void VLFindDuplicatesListItem::searchDidFinish(const std::shared_ptr<VLOperation>& task,
                                               const std::shared_ptr<VLEvaluateDuplicateRulesOperation>& evaluation)
{
    const auto self = std::static_pointer_cast<VLFindDuplicatesListItem>(shared_from_this());
    const platform::ErrorPtr error = task->operationError();
    std::shared_ptr<VLDuplicateAnalysis> analysis;
    if (!task->isCancelled() && !error) {
        analysis = evaluation->duplicateAnalysis();
        if (analysis)
            analysis->logAnalysisInfoToLogger(logger());
    }
    // The snapshots were read and searched on this thread; whoever shows or
    // changes the analysis next works on another.
    releaseArchivesFromThread();
    platform::MainQueue::async([self, task, error, analysis] {
        // A cancel that came as the task ended has finished the item already.
        if (self->listItemState() == 2)
            return;
        if (task->isCancelled()) {
            self->setCurrentStage(5);
        } else if (error) {
            self->searchDidFail(task, error);
        } else {
            self->setDuplicateAnalysis(analysis);
            self->completeFindingDuplicates();
        }
    });
}

void VLFindDuplicatesListItem::searchDidFail(const std::shared_ptr<VLOperation>& task, const platform::ErrorPtr& error)
{
    const platform::ErrorPtr message = createCompletionErrorWithError(error);
    const std::weak_ptr<VLFindDuplicatesListItem> weak =
        std::static_pointer_cast<VLFindDuplicatesListItem>(shared_from_this());
    // Left in stage 1 the row would never finish and nothing could be
    // changed: once the message is gone the setup comes back, and the next
    // search reads the libraries again.
    displayError(message, [weak, task](const platform::ErrorPtr&) {
        const auto item = weak.lock();
        if (!item || item->listItemState() == 2 || item->currentStage() != 1)
            return;
        if (item->operation() == task)
            item->setOperation(nullptr);
        item->setIndexingRequired(true);
        item->setCurrentStage(0);
    });
}

void VLFindDuplicatesListItem::completeFindingDuplicates()
{
    using vlfindduplicateslistitem::text;
    setOperation(nullptr);
    const std::size_t groups = m_duplicateAnalysis ? m_duplicateAnalysis->numberOfDuplicateGroups() : 0;
    if (groups > 0) {
        platform::DesktopNotifier::shared()->post(
            text(QStringLiteral("searchComplete.title"), QStringLiteral("Duplicate search finished")),
            text(QStringLiteral("searchComplete.description"), QStringLiteral("%ld groups of duplicate photos were found"),
                 static_cast<long>(groups)),
            QStringLiteral("Finding Duplicates Complete"), 0, false);
        m_indexingRequired = false;
        setCurrentStage(2);
        return;
    }
    setCurrentStage(5);
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    builder->setCode(VLFindDuplicatesNoDuplicatesError);
    builder->setLocalizedDescription(
        text(QStringLiteral("completionError.description"), QStringLiteral("No duplicates found")));
    builder->setLocalizedRecoverySuggestion(text(QStringLiteral("completionError.recoverySuggestion"),
                                                 QStringLiteral("No duplicates were found in the selected libraries")));
    displayError(builder->generateError(), [](const platform::ErrorPtr&) {});
}
