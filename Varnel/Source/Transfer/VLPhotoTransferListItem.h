#pragma once

// The task item of every transfer of photos into a destination library:
// copying albums, events or photos dropped from other libraries, importing
// files and folders, and (through subclasses) merging and rebuilding. It
// never touches the destination library before the commit.
//
// Stages (currentStage(); the content pane shows one tab per stage):
//
//   0 settings ─beginTransfer─┬─eliminateDuplicates─> 1 finding duplicates ─┐
//                             └───────────────────────────────────────────┴─> 3 transferring
//   3 ─showPreview─> 4 preview ─commitChanges─> 7 commit ─> 8 finished
//   3 ─no preview──────────────────────────────> 7
//   4 ─startLibraryBackup─> 6 backup ─> 7 (or 4/0 after "Cancel", 8 when cancelled)
//   4 <─> 2 choosing duplicates, 4 <─> 5 log; 3 again by regeneratePreviewFromScratch()
//
// Invariants:
//   1. Every path ends in stage 8 (list-item state 2), never left again. A
//      transfer that failed or copied nothing shows its message and, once the
//      user dismissed it, drops the finished task and ends in stage 8.
//   2. operation() is the running task of stages 1, 3, 6 and 7 (in stage 1
//      the container of indexing and rule evaluation, so that a cancel stops
//      either half); in stages 0, 2, 4 and 5 there is none, so a cancellation
//      there ends the item at once.
//   3. A failure never reads as a success: the "Photo copy complete" notice
//      and the completion text follow only a commit that succeeded.
//
// Threads: made, started and changed on the main thread. The tasks run on
// the shared task queue; their completion steps start on the finishing
// thread and make every stage change and error display on the main thread
// (the duplicate step stores its analysis on the finishing thread, hence the
// guarded duplicateAnalysis()).

#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Duplicates/VLDuplicateChoiceListItem.h"
#include "Varnel/Source/Transfer/VLPreviewableListItem.h"

#include <QtCore/QList>
#include <QtCore/QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class VLArchive;
class VLArchiveLoadOperation;
class VLCommitChangesOperation;
class VLDuplicateLibraryOperation;
class VLDuplicateRuleList;
class VLLibrary;
class VLManagedObject;
class VLMultiOperation;
class VLPhoto;
class VLPhotoTransferOperation;
class VLTransferStats;

// No duplicate groups to choose from.
inline constexpr std::int64_t VLNoDuplicatesFoundError = 1500;
// The destination library changed since the preview was built.
inline constexpr std::int64_t VLDestinationChangedError = 1613;
// The backup of the destination failed.
inline constexpr std::int64_t VLBackupFailedError = 1614;

class VLPhotoTransferListItem : public VLListItem, public VLPreviewableListItem, public VLDuplicateChoiceListItem
{
    PLATFORM_OBJECT(VLPhotoTransferListItem, VLListItem)

public:
    enum TransferType : std::int32_t {
        CopyAlbums = 0,
        CopyEvents = 1,
        CopyPhotos = 2,
        ImportFiles = 3,
        MergeLibraries = 4,
        RebuildLibrary = 5,
    };
    enum Stage : std::int32_t {
        SettingsStage = 0,
        FindingDuplicatesStage = 1,
        ChoosingDuplicatesStage = 2,
        TransferringStage = 3,
        PreviewStage = 4,
        LogStage = 5,
        BackupStage = 6,
        CommitStage = 7,
        FinishedStage = 8,
    };

    // A new item set up as every transfer starts (icon "merge", group
    // "Operations", the settings from the user defaults, empty statistics).
    static std::shared_ptr<VLPhotoTransferListItem> create();
    // Albums and events of one source snapshot; type 0 when an album is among
    // them, else 1. Ready for beginTransfer().
    static std::shared_ptr<VLPhotoTransferListItem> photoTransferListItemToCopyAlbums(
        const std::vector<VLManagedObject*>& albumsAndEvents, const std::shared_ptr<VLLibrary>& library);
    // Photos of one or more snapshots; those of the destination are left out
    // (but counted in the log's name).
    static std::shared_ptr<VLPhotoTransferListItem> photoTransferListItemToCopyPhotos(
        const std::vector<VLPhoto*>& photos, const std::shared_ptr<VLLibrary>& library);
    // Files and folders, read by the folder reader into an import scan.
    static std::shared_ptr<VLPhotoTransferListItem> photoTransferListItemToImportURLs(
        const QList<QUrl>& urls, const std::shared_ptr<VLLibrary>& library);
    // Marks, in each duplicate group, a photo of the library when the group
    // holds one, else a random photo; the others get no action.
    static std::shared_ptr<VLDuplicateRule> duplicateRuleToMarkPhotoFromLibrary(const VLLibrary& library);

    VLPhotoTransferListItem();
    ~VLPhotoTransferListItem() override;

    // The list item's entries plus "currentStage", "sourceLibraries", "duplicateRule".
    platform::ValueDictionary debugDictionary() const override;

    // ---- stages (main thread)

    std::int32_t transferType() const { return m_transferType; }
    void setTransferType(std::int32_t type) { m_transferType = type; }
    // Observable: "currentStage".
    std::int32_t currentStage() const { return m_currentStage; }
    // Nothing when unchanged; stage 8 also sets the list-item state 2.
    void setCurrentStage(std::int32_t stage);

    // Starts the task: the version check, then the duplicate step or the
    // transfer. An error means nothing was started; the caller shows it and
    // sets stage 8.
    virtual platform::ErrorPtr beginTransfer();
    platform::ErrorPtr checkVersionCompatibility();
    platform::ErrorPtr startDuplicateAnalysis();
    virtual platform::ErrorPtr startPhotoTransfer();
    // A new, unread copy of the destination snapshot and new statistics, then
    // the transfer again; the duplicate analysis and its choices stay.
    platform::ErrorPtr regeneratePreviewFromScratch();

    // ---- commit, backup, completion (VLPhotoTransferListItemCommit.cpp)

    // Stage 6: the backup to backupLibraryPath(), then the commit.
    platform::ErrorPtr startLibraryBackup();
    // Error 1613 when the destination's AlbumData.xml is newer than the
    // snapshot's recorded date; none when nothing can be compared.
    platform::ErrorPtr checkIfDestinationArchiveChanged();
    // Stage 7: the destination check, then the commit in the background.
    virtual platform::ErrorPtr startCommitChanges();
    QString localizedCompletionMessage() const override;
    QString localizedSearchHintsMessage() const override;

    // ---- VLPreviewableListItem

    void changeSettings() override;
    bool canChangeSettings() const override { return false; }
    void commitChanges() override;
    std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis() const override;
    void showDuplicateAnalysis() override;
    void showLogFile() override;

    // ---- VLDuplicateChoiceListItem

    platform::ErrorPtr applyDuplicateChoices() override;
    std::shared_ptr<VLDuplicateRule> duplicateRule() const override { return m_duplicateRule; }
    void setDuplicateRule(const std::shared_ptr<VLDuplicateRule>& rule) override { m_duplicateRule = rule; }
    // With a destination library: a copy of the rule whose first criterion
    // picks that library's photo; else the rule itself.
    std::shared_ptr<VLDuplicateRule> customizedDuplicateRuleSet() override;

    // ---- cancelling

    // Every stage but 8.
    bool canCancel() const override { return m_currentStage != FinishedStage; }
    void handleCancellation() override;

    // ---- snapshots and libraries

    // A copy of the list.
    std::vector<std::shared_ptr<VLLibrary>> sourceLibraries() const { return m_sourceLibraries; }
    // Tells the old libraries that the item stops using them and the new ones
    // that it uses them.
    virtual void setSourceLibraries(const std::vector<std::shared_ptr<VLLibrary>>& libraries);
    const std::vector<std::shared_ptr<VLArchive>>& sourceArchives() const { return m_sourceArchives; }
    void setSourceArchives(const std::vector<std::shared_ptr<VLArchive>>& archives) { m_sourceArchives = archives; }
    std::shared_ptr<VLArchive> destinationArchive() const { return m_destinationArchive; }
    // Also the item's display snapshot.
    void setDestinationArchive(const std::shared_ptr<VLArchive>& archive);
    // The sources, then the destination when there is one.
    std::vector<std::shared_ptr<VLArchive>> archivesToSearch() const;
    // Those and the destination snapshots a regenerated preview replaced
    // while the duplicate analysis still holds their photos.
    std::vector<std::shared_ptr<VLArchive>> snapshotsInUse() const;
    void setDuplicateAnalysis(const std::shared_ptr<VLDuplicateAnalysis>& analysis);

    std::shared_ptr<VLPhotoTransferOperation> transferOperation() const { return m_transferOperation; }
    std::shared_ptr<VLCommitChangesOperation> commitChangesOperation() const { return m_commitChangesOperation; }
    std::shared_ptr<VLTransferStats> transferStats() const { return m_transferStats; }
    void setTransferStats(const std::shared_ptr<VLTransferStats>& stats) { m_transferStats = stats; }
    QString backupLibraryPath() const { return m_backupLibraryPath; }
    void setBackupLibraryPath(const QString& path) { m_backupLibraryPath = path; }

    // ---- settings

    bool eliminateDuplicates() const { return m_eliminateDuplicates; }
    void setEliminateDuplicates(bool value) { m_eliminateDuplicates = value; }
    bool analyzeOriginals() const { return m_analyzeOriginals; }
    void setAnalyzeOriginals(bool value) { m_analyzeOriginals = value; }
    bool enableFilenameDateIndexing() const { return m_enableFilenameDateIndexing; }
    void setEnableFilenameDateIndexing(bool value) { m_enableFilenameDateIndexing = value; }
    bool showPreview() const { return m_showPreview; }
    void setShowPreview(bool value) { m_showPreview = value; }
    bool copyFaces() const { return m_copyFaces; }
    void setCopyFaces(bool value) { m_copyFaces = value; }
    bool copyPlaces() const { return m_copyPlaces; }
    void setCopyPlaces(bool value) { m_copyPlaces = value; }
    bool copySpecialAlbums() const { return m_copySpecialAlbums; }
    void setCopySpecialAlbums(bool value) { m_copySpecialAlbums = value; }
    bool copyLibraryAlbum() const { return m_copyLibraryAlbum; }
    void setCopyLibraryAlbum(bool value) { m_copyLibraryAlbum = value; }
    bool copyPhotosInTrash() const { return m_copyPhotosInTrash; }
    void setCopyPhotosInTrash(bool value) { m_copyPhotosInTrash = value; }
    bool combineAlbumContents() const { return m_combineAlbumContents; }
    void setCombineAlbumContents(bool value) { m_combineAlbumContents = value; }
    bool addLibraryNamesToSpecialAlbums() const { return m_addLibraryNamesToSpecialAlbums; }
    void setAddLibraryNamesToSpecialAlbums(bool value) { m_addLibraryNamesToSpecialAlbums = value; }

protected:
    // init: what every transfer item (merges and rebuilds too) is set up with.
    void initializeTransferItem();
    // A reader of the installed iPhoto's empty album-data template for the
    // library type (the version table's "libraryAlbumData"): what a library
    // that does not exist yet holds, for destinations made at the commit.
    static std::shared_ptr<VLArchiveLoadOperation> emptyLibraryReader(std::int32_t libraryType);

    // ---- hooks
    virtual std::shared_ptr<VLPhotoTransferOperation> createPhotoTransferOperation();
    virtual std::shared_ptr<VLCommitChangesOperation> createCommitChangesOperation();
    virtual std::shared_ptr<VLDuplicateLibraryOperation> createBackupOperation();
    // The rule list of the duplicate step: the item's rule while duplicates
    // are eliminated, else null.
    virtual std::shared_ptr<VLDuplicateRuleList> createDuplicateRuleList();
    // The registry's default reader for the snapshot, with the item's logger,
    // reading detected-face attributes, smart-album conditions and adjustments.
    virtual std::shared_ptr<VLArchiveLoadOperation> defaultLoaderForSourceArchive(
        const std::shared_ptr<VLArchive>& archive);

private:
    std::shared_ptr<VLPhotoTransferListItem> self();
    // Enters the stage with the task as the item's operation (marked as not
    // yet completed) and starts it on the shared task queue.
    void startInStage(const std::shared_ptr<VLOperation>& task, std::int32_t stage);
    // Once the task has ended: `onFinishingThread` there, the snapshots given
    // up by that thread, then `step` on the main thread (VLPhotoTransferListItem_p.h).
    template <class Task>
    void whenFinished(const std::shared_ptr<Task>& task, void (VLPhotoTransferListItem::*step)(const std::shared_ptr<Task>&),
                      const std::vector<std::shared_ptr<VLArchive>>& archives,
                      std::function<void(VLPhotoTransferListItem&, Task&)> onFinishingThread = nullptr);
    // The main-thread part of each task's end.
    void duplicateStepDidFinish(const std::shared_ptr<VLMultiOperation>& container);
    void transferDidFinish(const std::shared_ptr<VLPhotoTransferOperation>& operation);
    void backupDidFinish(const std::shared_ptr<VLDuplicateLibraryOperation>& operation);
    void commitDidFinish(const std::shared_ptr<VLCommitChangesOperation>& operation);
    // Invariant 1: after the message about a finished transfer is dismissed,
    // the finished task is dropped and the item ends, unless something new
    // (a regenerated preview) was started meanwhile.
    void finishAfterTransferMessage(const std::shared_ptr<VLOperation>& finished);
    // Counts and logs the photos of marked groups that stay behind.
    void determineNumDuplicatePhotosSkipped();
    // Whether the user asked for a cancellation that the task may not have seen.
    bool wasCancelled(const std::shared_ptr<VLOperation>& operation) const;
    // A snapshot's context belongs to one thread at a time: each step gives
    // the snapshots up on the thread that used them (the main thread before a
    // task starts, the task's thread when it ends), so that the next one may
    // take them. Contexts another thread holds stay with it.
    static void releaseSnapshotsFromThread(const std::vector<std::shared_ptr<VLArchive>>& archives);

    std::int32_t m_transferType = CopyAlbums;
    std::int32_t m_currentStage = SettingsStage;
    std::vector<std::shared_ptr<VLLibrary>> m_sourceLibraries;
    std::vector<std::shared_ptr<VLArchive>> m_sourceArchives;
    std::shared_ptr<VLArchive> m_destinationArchive;
    // Kept alive: the duplicate analysis refers to their photos.
    std::vector<std::shared_ptr<VLArchive>> m_replacedDestinationArchives;
    std::shared_ptr<VLDuplicateRule> m_duplicateRule;
    mutable std::mutex m_duplicateAnalysisMutex;
    std::shared_ptr<VLDuplicateAnalysis> m_duplicateAnalysis;
    std::shared_ptr<VLPhotoTransferOperation> m_transferOperation;
    std::shared_ptr<VLCommitChangesOperation> m_commitChangesOperation;
    std::shared_ptr<VLTransferStats> m_transferStats;
    QString m_backupLibraryPath;
    // The item's operation has finished and its completion step has run.
    bool m_operationCompleted = false;

    bool m_eliminateDuplicates = false;
    bool m_analyzeOriginals = false;
    bool m_enableFilenameDateIndexing = false;
    bool m_showPreview = false;
    bool m_copyFaces = false;
    bool m_copyPlaces = false;
    bool m_copySpecialAlbums = false;
    bool m_copyLibraryAlbum = false;
    bool m_copyPhotosInTrash = false;
    bool m_combineAlbumContents = false;
    bool m_addLibraryNamesToSpecialAlbums = false;
};
