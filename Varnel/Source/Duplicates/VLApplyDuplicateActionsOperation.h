#pragma once

// The last stage of finding duplicates: performs every action assigned in a
// duplicate analysis inside the snapshots that hold the photos, then commits
// each changed snapshot to its library through the commit the version table
// names for the installed iPhoto.
//
// The run (performOperationWithError(), on the task's thread):
//   1. determineAffectedArchives(): group by group, action by action, the
//      snapshot of the action's photo is accepted (affectedArchives()) or
//      rejected, each decision made once per snapshot:
//        - a library that is not iPhoto's (Aperture) is rejected with the
//          log line "Not applying duplicate changes to library “%@” because
//          duplicate actions are not supported in %@ libraries": the
//          confirmation before applying told the user that nothing is
//          applied there, and the iPhoto commit must never write into it;
//        - an iPhoto library that the installed iPhoto cannot use, or would
//          upgrade on opening, is rejected with the line "Not applying
//          duplicate changes to library ”%@“ because its version (%@) does
//          not match the installed version of iPhoto (%@)";
//      the actions of rejected snapshots are dropped, never performed;
//   2. applyDuplicateActions() (segment "applyDuplicateActions", 10): each
//      kept action performed in order; an action's error goes through
//      logError() (with a task log: written, cleared, the next action
//      follows), then the cancellation check; the first error left stops;
//   3. only without an error, commitChanges() (segment "commitChanges", 90):
//      each accepted snapshot with uncommitted changes committed in turn as
//      a sub-operation with an equal share, places and faces not copied,
//      the attributes the actions change ("flagged", "hidden", "keywords")
//      written whatever the transfers' "preservePhoto<Key>" defaults say,
//      the task's statistics handed on; the first commit error or cancellation
//      ends the task, libraries committed before it stay committed.
// The error of the last step run is the task's; its result is none.
//
// Made by the find-duplicates task item with the analysis it confirmed;
// configured before it starts (statistics, log); run once. Takes the
// operation lock as every task that drives iPhoto. The snapshots are the
// analysis's working snapshots, which nobody else uses meanwhile; they are
// handed back (released from the task's thread) when it ends.

#include "Varnel/Source/Catalogue/VLOperation.h"

#include <memory>
#include <mutex>
#include <vector>

class VLArchive;
class VLDuplicateAction;
class VLDuplicateAnalysis;
class VLTransferStats;

// The segments of the task's progress.
extern const QString VLApplyDuplicateActionsSegmentApply;   // "applyDuplicateActions"
extern const QString VLApplyDuplicateActionsSegmentCommit;  // "commitChanges"

class VLApplyDuplicateActionsOperation : public VLOperation
{
    PLATFORM_OBJECT(VLApplyDuplicateActionsOperation, VLOperation)

public:
    // No snapshots and no actions yet, the title and action description,
    // percent complete known.
    explicit VLApplyDuplicateActionsOperation(std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis);
    ~VLApplyDuplicateActionsOperation() override;

    std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis() const { return m_duplicateAnalysis; }

    // Handed to every commit, which counts what it changes into it.
    std::shared_ptr<VLTransferStats> transferStats() const;
    void setTransferStats(const std::shared_ptr<VLTransferStats>& transferStats);

    // The accepted snapshots (committed or not, with or without changes),
    // in the order they were first met. Read once the task has ended.
    std::vector<std::shared_ptr<VLArchive>> affectedArchives() const;
    // The actions kept by step 1, in the order they are performed.
    std::vector<std::shared_ptr<VLDuplicateAction>> allDuplicateActions() const;

    // ---- the steps

    void determineAffectedArchives();
    platform::ErrorPtr applyDuplicateActions();
    platform::ErrorPtr commitChanges();

    // ---- ZROperation

    // "applyDuplicateActions" 10, "commitChanges" 90.
    void calculateSegmentCosts() override;
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    // Gives the contexts of the accepted snapshots up, so that the task item
    // (or whoever reads them next) may use them on its own thread.
    void releaseArchivesFromThread();

    const std::shared_ptr<VLDuplicateAnalysis> m_duplicateAnalysis;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<VLDuplicateAction>> m_allDuplicateActions;
    std::vector<std::shared_ptr<VLArchive>> m_affectedArchives;
    std::shared_ptr<VLTransferStats> m_transferStats;
};
