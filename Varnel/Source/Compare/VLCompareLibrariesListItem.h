#pragma once

// The task row of comparing two libraries. The main window makes it (its
// libraries preselected from the last comparison's paths) and selects it; its
// content pane lets the user pick the libraries and start, then follows the
// task's progress.
//
// Stages (compareLibrariesStage()): 0 while the libraries are picked; 1 from
// startComparison() on, never back to 0.
//
// Starting (startComparison()), with the first and the last library:
//   1. the task log "Compare %@ to %@" with both names;
//   2. "VLCompareLibraries.defaultLibraryPaths" := the libraries' paths, in order;
//   3. a new transfer snapshot of each (archiveForLibrary());
//   4. the task (VLCompareLibrariesOperation) with "logMappingInfo" from the
//      boolean default "VLCompareLibraries.logMappingInfo" (NO when absent),
//      the item's logger, and a completion step on the main thread;
//   5. the task starts on the shared task queue (no operation lock); stage 1.
//
// Ending (the completion step, whatever the outcome; it refers to the item
// weakly): the task log opens in the desktop's default application
// (VLListItem::openLogFile()), the item goes to state 2, and, unless the task
// was cancelled, the completion message built from the task's error is shown
// (createCompletionErrorWithError() through displayError()), so that a
// comparison that failed says so instead of leaving a log that looks clean.
//
// Cancelling: a cancellation carried out (asked for or not) puts the item in
// state 2 at once, without waiting for the task to wind down; the caller's
// handler hears whether it was carried out. canCancel() is false in state 2,
// so a finished comparison is never offered for cancelling at quit.
//
// Observable keys: the list item's, plus "libraries" (indexed changes, for the
// library picker's binding), "compareOperation", "operation" (follows
// "compareOperation") and "compareLibrariesStage". Held as std::shared_ptr.
// Main thread.

#include "Varnel/Source/Catalogue/VLListItem.h"

#include <cstdint>
#include <memory>
#include <vector>

class VLArchive;
class VLCompareLibrariesOperation;
class VLLibrary;

class VLCompareLibrariesListItem : public VLListItem
{
    PLATFORM_OBJECT(VLCompareLibrariesListItem, VLListItem)

public:
    using LibraryList = std::vector<std::shared_ptr<VLLibrary>>;

    static QString defaultLibraryPathsKey() { return QStringLiteral("VLCompareLibraries.defaultLibraryPaths"); }
    static QString logMappingInfoKey() { return QStringLiteral("VLCompareLibraries.logMappingInfo"); }

    // "Compare Libraries", group "Operations", the application's icon, no libraries.
    VLCompareLibrariesListItem();
    ~VLCompareLibrariesListItem() override;

    // A new, unloaded transfer snapshot of the library, for the task to own.
    // A virtual library's is read by the cached-store reader, as its own
    // display snapshot is; any other by the registry's best reader.
    std::shared_ptr<VLArchive> archiveForLibrary(const std::shared_ptr<VLLibrary>& library) const;

    // True until the item is finished (state 2).
    bool canCancel() const override;
    // State 2, nothing else.
    void cancel();
    // After a cancellation was carried out (VLListItem::cancelWithUserConfirmation()): cancel().
    void handleCancellation() override;

    // See the class comment; nothing without two libraries or once started.
    void startComparison();

    // ---- fields

    std::shared_ptr<VLCompareLibrariesOperation> compareOperation() const { return m_compareOperation; }
    void setCompareOperation(const std::shared_ptr<VLCompareLibrariesOperation>& operation);
    std::int32_t compareLibrariesStage() const { return m_compareLibrariesStage; }
    void setCompareLibrariesStage(std::int32_t stage);

    LibraryList libraries() const { return m_libraries; }
    void setLibraries(const LibraryList& libraries);
    std::uint32_t countOfLibraries() const { return static_cast<std::uint32_t>(m_libraries.size()); }
    std::shared_ptr<VLLibrary> objectInLibrariesAtIndex(std::uint32_t index) const { return m_libraries.at(index); }
    void insertObjectInLibrariesAtIndex(const std::shared_ptr<VLLibrary>& library, std::uint32_t index);
    void removeObjectFromLibrariesAtIndex(std::uint32_t index);

private:
    void comparisonDidFinish(const std::shared_ptr<VLCompareLibrariesOperation>& operation);

    LibraryList m_libraries;
    std::shared_ptr<VLCompareLibrariesOperation> m_compareOperation;
    std::int32_t m_compareLibrariesStage = 0;
};
