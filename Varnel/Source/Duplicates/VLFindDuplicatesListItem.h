#pragma once

// The task item of finding duplicates: a row of the library list (group
// "Operations") that owns the search's settings, its analysis, the rule list
// that assigns actions, the running task and the task log, and walks the
// user from the setup to the applied actions. The main window makes it
// (create()) and hands it the catalogue and, when a library row is selected,
// that library as the first to search; the content and setup panes show one
// view per stage and call startFindingDuplicates(); the chooser panes show the
// analysis in stage 2 and call applyDuplicateChoices().
//
// Stages (currentStage(); the action noun each sets):
//   0 setup                   "duplicate search"
//   1 searching               "duplicate search"
//   2 assigning actions       "action assignment"
//   3 viewing the log         "action assignment"
//   4 applying the actions    "action processing"
//   5 finished                "duplicate search"  (list-item state 2)
// Transitions:
//   0 -> 1  a search starts                 1 -> 2  it found at least one group
//   1 -> 5  it found none (error 1500)       1 -> 5  it was cancelled
//   1 -> 0  it failed, once its message has been dismissed (indexing required)
//   2 -> 0  the chooser's back button       2 <-> 3 the log is shown and left
//   2 -> 4  "Apply Actions" confirmed       4 -> 5  applying succeeded or was cancelled
//   4 -> 2  applying failed (its message shown)
//   any -> 5  a cancellation while no task runs
// setCurrentStage() ignores the current stage; a stage outside 0-5 is kept
// and changes nothing else.
//
// Searching: the first search (and every search after a change of the
// libraries or of one of the five settings) reads fresh snapshots of the
// libraries and indexes them before the rules are evaluated; a search
// repeated without a change only evaluates the rules again over the kept
// analysis, its old actions removed first.
//
// Settings are read from the standard user defaults at each use (a missing
// key, or a value that is no boolean, number or text, reads as NO); a change
// of any of the five keys, made in this process or brought in from another
// by synchronize(), makes the next search index again.
//
// Threads: the item lives on the main thread, and every change of it (stage,
// analysis, task, displayed messages) is made there. Its tasks run on the
// shared task queue; their completion blocks run on the task's thread, where
// only the analysis is written to the task log and the snapshots are handed
// back, then move to the main thread.
//
// Observable keys: the list item's, plus "currentStage", "librariesToSearch",
// "libraryManager", "duplicateAnalysis", "duplicateRuleList" and the action
// counts "numTrashedPhotos", "numKeywordPhotos", "numFlaggedPhotos",
// "numHiddenPhotos", "numAddToAlbumPhotos" (which follow "duplicateAnalysis").

#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Duplicates/VLDuplicateChoiceListItem.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class DraggingInfo;
class Predicate;
enum class DragOperation;
} // namespace platform

class VLApplyDuplicateActionsOperation;
class VLArchive;
class VLDuplicateRuleList;
class VLEvaluateDuplicateRulesOperation;
class VLLibrary;
class VLLibraryManager;
class VLTransferStats;
class ZRObservationManager;

// The settings of the task, in the user defaults.
extern const QString VLFindDuplicatesSkipHiddenPhotosKey;            // "findDuplicatesSkipHiddenPhotos"
extern const QString VLFindDuplicatesSkipTrashedPhotosKey;           // "findDuplicatesSkipTrashedPhotos"
extern const QString VLFindDuplicatesSkipDuplicateKeywordPhotosKey;  // "findDuplicatesSkipDuplicateKeywordPhotos"
extern const QString VLFindDuplicatesAnalyzeOriginalsKey;            // "findDuplicatesAnalyzeOriginals"
extern const QString VLFindDuplicatesEnableFilenameDateKey;          // "findDuplicatesEnableFilenameDate"

// Errors of the task, in the application's domain.
inline constexpr std::int64_t VLFindDuplicatesVersionWarningError = 1000;
inline constexpr std::int64_t VLFindDuplicatesTypeWarningError = 1006;
inline constexpr std::int64_t VLFindDuplicatesNoLibrariesError = 1400;
inline constexpr std::int64_t VLFindDuplicatesNoDuplicatesError = 1500;
inline constexpr std::int64_t VLFindDuplicatesNoActionsError = 1501;
inline constexpr std::int64_t VLFindDuplicatesConfirmActionsError = 1503;

class VLFindDuplicatesListItem : public VLListItem, public VLDuplicateChoiceListItem
{
    PLATFORM_OBJECT(VLFindDuplicatesListItem, VLListItem)

public:
    using LibraryList = std::vector<std::shared_ptr<VLLibrary>>;
    using ArchiveList = std::vector<std::shared_ptr<VLArchive>>;
    // A recovery option's work: the error to give back, or none.
    using RecoveryHandler = std::function<platform::ErrorPtr()>;

    // The item as the main window makes it: name, icon, texts, stage 0,
    // indexing required, the stored rule list, the settings observed. Main thread.
    static std::shared_ptr<VLFindDuplicatesListItem> create();
    // A bare item without texts, rule list or observations; create() makes real ones.
    VLFindDuplicatesListItem();
    ~VLFindDuplicatesListItem() override;

    // ---- libraries and catalogue

    // A copy of the list.
    LibraryList librariesToSearch() const { return m_librariesToSearch; }
    // Replaces the list (and requires indexing) when it differs from the current one.
    void setLibrariesToSearch(const LibraryList& libraries);
    std::shared_ptr<VLLibraryManager> libraryManager() const { return m_libraryManager; }
    // Also resolves the rule list's library placeholders against the catalogue.
    void setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager);
    // The snapshots of the last search that indexed.
    ArchiveList archivesToSearch() const { return m_archivesToSearch; }
    void setArchivesToSearch(const ArchiveList& archives) { m_archivesToSearch = archives; }

    // ---- stages

    std::int32_t currentStage() const { return m_currentStage; }
    void setCurrentStage(std::int32_t stage);

    // ---- action counts (a number, or none when 0)

    platform::Value numTrashedPhotos() const;
    platform::Value numKeywordPhotos() const;
    platform::Value numFlaggedPhotos() const;
    platform::Value numHiddenPhotos() const;
    platform::Value numAddToAlbumPhotos() const;

    // ---- VLListItem

    // True unless finished (stage 5).
    bool canCancel() const override;
    // Saves the rule list; stage 5 unless a task is still running (its
    // completion ends the task then).
    void handleCancellation() override;
    // The counters in the order flagged, trashed, hidden, added to album,
    // keyword assigned, errors logged (the log's error count at this moment).
    QString localizedCompletionMessage() const override;

    // ---- drops on the row

    // In stage 0, a link for libraries of the catalogue on the pasteboard;
    // otherwise none.
    platform::DragOperation validateDrop(const platform::DraggingInfo& info) const override;
    // In stage 0, appends each dropped library that is not in the list yet
    // and answers true; otherwise false. Creates no list item.
    bool acceptDrop(const platform::DraggingInfo& info, std::shared_ptr<VLListItem>* newListItem,
                    platform::ErrorPtr* error) override;

    // ---- settings

    // Writes the rule list under "findDuplicatesRuleList".
    void saveDuplicateRuleList();
    bool skipHiddenPhotos() const;
    bool skipTrashedPhotos() const;
    bool skipDuplicateKeywordPhotos() const;
    bool analyzeOriginals() const;
    bool enableFilenameDateIndexing() const;
    // Null when no skip setting is on, else the conditions of those on, in
    // the order hidden, trashed, keyword (several joined by AND).
    std::shared_ptr<const platform::Predicate> currentFilterPredicate() const;

    // ---- library checks

    // An iPhoto library that the installed iPhoto can use without upgrading it.
    bool isLibraryVersionCompatibleForApplyingDuplicateActions(const VLLibrary& library) const;
    // An iPhoto library.
    bool isLibraryTypeCompatibleForApplyingDuplicateActions(const VLLibrary& library) const;
    // None for a library whose duplicates can be acted on; else warning 1006
    // (another type) or 1000 (another version), whose "Continue" and
    // "Cancel" options run the handlers.
    platform::ErrorPtr checkCanApplyDuplicateActionsInLibrary(const std::shared_ptr<VLLibrary>& library,
                                                              const RecoveryHandler& continueHandler,
                                                              const RecoveryHandler& cancelHandler);
    // The warning of the first library (in list order) that has one; its
    // "Continue" goes on with the rest.
    platform::ErrorPtr checkLibraryVersions(const LibraryList& libraries);

    // ---- searching

    // Starts a search over librariesToSearch(): an error for the caller to
    // present (1400, or a warning whose "Continue" goes on), or none once the
    // task runs. Main thread.
    platform::ErrorPtr startFindingDuplicates();
    // The start with the libraries that remain to be checked.
    platform::ErrorPtr startFindingDuplicatesAndCheckLibraryVersions(const LibraryList& librariesToCheck);
    // New snapshots of the libraries (transfer kind); error 1400 without any.
    platform::ErrorPtr createArchivesFromLibraries();
    // The successful search's end, on the main thread: the task dropped,
    // then stage 2 with a notice, or stage 5 with error 1500.
    void completeFindingDuplicates();
    bool indexingRequired() const { return m_indexingRequired; }
    void setIndexingRequired(bool required) { m_indexingRequired = required; }

    // ---- assigning and applying

    // Stage 3.
    void showLogFile();
    // The confirmation: what will happen in which library.
    QString createApplyActionsConfirmationMessage() const;
    // Error 1501 without actions; else confirmation 1503, whose "Apply
    // Actions" starts applying.
    platform::ErrorPtr applyDuplicateChoices() override;
    void startApplyDuplicateActionsOperation();

    // ---- VLDuplicateChoiceListItem and accessors

    std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis() const override { return m_duplicateAnalysis; }
    void setDuplicateAnalysis(const std::shared_ptr<VLDuplicateAnalysis>& analysis);
    // This task never sets one.
    std::shared_ptr<VLDuplicateRule> duplicateRule() const override { return m_duplicateRule; }
    void setDuplicateRule(const std::shared_ptr<VLDuplicateRule>& rule) override { m_duplicateRule = rule; }
    // The rule unchanged: this task has no destination to fit it to.
    std::shared_ptr<VLDuplicateRule> customizedDuplicateRuleSet() override { return m_duplicateRule; }
    std::shared_ptr<VLDuplicateRuleList> duplicateRuleList() const { return m_duplicateRuleList; }
    void setDuplicateRuleList(const std::shared_ptr<VLDuplicateRuleList>& ruleList);
    std::shared_ptr<VLTransferStats> transferStats() const { return m_transferStats; }

private:
    void observeSettings();
    // The search task's end, on its thread.
    void searchDidFinish(const std::shared_ptr<VLOperation>& task,
                         const std::shared_ptr<VLEvaluateDuplicateRulesOperation>& evaluation);
    void searchDidFail(const std::shared_ptr<VLOperation>& task, const platform::ErrorPtr& error);
    // The apply task's end, on its thread.
    void applyDidFinish(const std::shared_ptr<VLApplyDuplicateActionsOperation>& task);
    // Gives the snapshots' contexts up on this thread, for the next thread
    // that works on the analysis.
    void releaseArchivesFromThread() const;
    QString settingsDescription() const;

    LibraryList m_librariesToSearch;
    ArchiveList m_archivesToSearch;
    std::int32_t m_currentStage = 0;
    std::shared_ptr<VLLibraryManager> m_libraryManager;
    std::shared_ptr<VLDuplicateAnalysis> m_duplicateAnalysis;
    std::shared_ptr<VLDuplicateRuleList> m_duplicateRuleList;
    std::shared_ptr<VLDuplicateRule> m_duplicateRule;
    bool m_indexingRequired = true;
    std::unique_ptr<ZRObservationManager> m_observationManager;
    std::shared_ptr<VLTransferStats> m_transferStats;
};
