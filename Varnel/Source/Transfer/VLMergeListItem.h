#pragma once

// The task item that merges one or more source libraries into one
// destination: an existing catalogued library (destination type 0) or a new
// library created at destinationLibraryPath() when the merge is committed
// (type 1). A transfer item of type 4 (VLPhotoTransferListItem runs the
// stages); this class adds its settings, the choice of destination, the
// checks before the task starts, one snapshot per source, an empty
// destination snapshot for a new library, the rule list that prefers the
// destination's photos, and the creation of the new library at the commit.
//
// Made by the main window's merge command (which gives it the catalogue) or
// by a drop of library folders onto a library row (VLPhotoTransferItemFactory,
// which gives it the sources' catalogue); both leave it in stage 0, where the
// setup pane edits it and calls beginTransfer().
//
// Invariants the setters keep:
//   1. The destination library is never one of the sources: setting it
//      removes it from the sources; sources that hold it clear it.
//   2. Type 0: destinationLibraryPath() is the destination library's path
//      (null without one).
//   3. Type 1: the destination library stays only while its path equals
//      destinationLibraryPath() as text.
//   4. The item is a user of its destination library from the moment it
//      becomes the destination until it is replaced or the item goes away.
//
// Settings: "mergeCombineAlbumContents", "mergeCreateLibraryAlbum",
// "mergeEliminateDuplicates", "mergeAnalyzeOriginals" and
// "mergeEnableFilenameDateIndexing" are read when the item is made and
// written back when a transfer begins; the rule "mergeDuplicateRule" is read
// when the item is made (the default from Defaults.plist when the stored
// one is missing or unreadable; the item always holds a rule) and written
// back at every change of the item's rule.
//
// Observable keys: the transfer item's, plus "sourceLibraries",
// "destinationLibrary", "destinationLibraryPath", "destinationType" and
// "libraryManager".
//
// Threads: main thread, like the transfer item.

#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class DraggingInfo;
class Notification;
class NotificationObserverToken;
enum class DragOperation;
} // namespace platform

class VLLibraryManager;

// The settings of the merge, in the user defaults.
extern const QString VLMergeCombineAlbumContentsKey;          // "mergeCombineAlbumContents"
extern const QString VLMergeCreateLibraryAlbumKey;            // "mergeCreateLibraryAlbum"
extern const QString VLMergeEliminateDuplicatesKey;           // "mergeEliminateDuplicates"
extern const QString VLMergeAnalyzeOriginalsKey;              // "mergeAnalyzeOriginals"
extern const QString VLMergeEnableFilenameDateIndexingKey;    // "mergeEnableFilenameDateIndexing"
extern const QString VLMergeDuplicateRuleKey;                 // "mergeDuplicateRule"

// Errors of the merge, in the application's domain.
inline constexpr std::int64_t VLMergeNoSourceLibraryError = 1400;
inline constexpr std::int64_t VLMergeInvalidDestinationError = 1401;
inline constexpr std::int64_t VLMergeBadDestinationVersionError = 1000;
inline constexpr std::int64_t VLMergeDestinationCreateError = 1104;

class VLMergeListItem : public VLPhotoTransferListItem
{
    PLATFORM_OBJECT(VLMergeListItem, VLPhotoTransferListItem)

public:
    using LibraryList = std::vector<std::shared_ptr<VLLibrary>>;

    enum DestinationType : std::int32_t {
        ExistingDestination = 0,
        NewDestination = 1,
    };

    // The item as the merge command and the drop make it: texts, icon
    // "merge_libraries", the settings and rule from the user defaults, the
    // rule observed. Main thread.
    static std::shared_ptr<VLMergeListItem> create();
    // A bare item; create() makes real ones.
    VLMergeListItem();
    // Gives up the use of the destination library.
    ~VLMergeListItem() override;

    // The transfer item's entries plus "destinationLibrary", "destinationType"
    // and "destinationLibraryPath".
    platform::ValueDictionary debugDictionary() const override;

    // ---- catalogue and destination

    // The catalogue a new destination is created in.
    std::shared_ptr<VLLibraryManager> libraryManager() const { return m_libraryManager; }
    void setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager);
    std::shared_ptr<VLLibrary> destinationLibrary() const { return m_destinationLibrary; }
    // Only when the library differs (by identity): moves the item's use to
    // it, removes it from the sources, names it in the long action
    // description, then refreshes the destination.
    void setDestinationLibrary(const std::shared_ptr<VLLibrary>& library);
    QString destinationLibraryPath() const { return m_destinationLibraryPath; }
    // Only when the path differs; then refreshes the destination.
    void setDestinationLibraryPath(const QString& path);
    std::int32_t destinationType() const { return m_destinationType; }
    // Only when the type differs; then refreshes the destination.
    void setDestinationType(std::int32_t type);
    // Invariants 2 and 3 for the current type; nothing for other types.
    void refreshDestinationLibraryPath();

    // The transfer item's setter, then the destination is cleared when it
    // is among the new sources. Observable as "sourceLibraries".
    void setSourceLibraries(const LibraryList& libraries) override;

    // ---- starting

    // 1400 without sources; 1401 without a destination, or with a
    // destination among the sources; 1000 when the installed iPhoto cannot
    // take the destination's version: all before any snapshot or log is
    // made. Then the source snapshots, the task log, a destination snapshot
    // when there is none (for a new library one read from the version's
    // empty album-data template), the five settings written back, and the
    // transfer item's start.
    platform::ErrorPtr beginTransfer() override;
    // A new transfer snapshot of each source, in order, each with the
    // transfer item's default reader.
    std::vector<std::shared_ptr<VLArchive>> createSourceArchivesFromLibraries();
    // Empty (never null) without duplicate elimination; else one copy of the
    // item's rule whose criteria are: belongsToLibrary(destination), the
    // rule's own, belongsToLibrary of each source in order, random.
    std::shared_ptr<VLDuplicateRuleList> createDuplicateRuleList() override;
    // Creates a new destination first (1104 when the catalogue cannot; the
    // stage stays), then the transfer item's commit.
    platform::ErrorPtr startCommitChanges() override;

    // ---- the preview's "Change Setup"

    bool canChangeSettings() const override { return true; }
    // Drops the destination snapshot (and the duplicate analysis, which
    // points into it), so that the next transfer reads the destination anew,
    // and returns to stage 0.
    void changeSettings() override;

    // ---- drops on the item's row

    // In stage 0, a link for libraries of the catalogue on the pasteboard;
    // otherwise none.
    platform::DragOperation validateDrop(const platform::DraggingInfo& info) const override;
    // In stage 0, appends each dropped library that is not a source yet (as
    // observable changes of "sourceLibraries") and answers true; otherwise
    // false. Never sets the out-parameters.
    bool acceptDrop(const platform::DraggingInfo& info, std::shared_ptr<VLListItem>* newListItem,
                    platform::ErrorPtr* error) override;

    // ---- the rule

    // Also moves the observation to the new rule, so that the rule whose
    // changes are written back is always the item's.
    void setDuplicateRule(const std::shared_ptr<VLDuplicateRule>& rule) override;
    // Writes the item's rule to "mergeDuplicateRule".
    void duplicateRuleDidChange(const platform::Notification& notification);

protected:
    // init: the texts, icon and settings, then the rule and its observation.
    void initializeMergeItem();

private:
    std::shared_ptr<VLMergeListItem> mergeSelf();
    void observeDuplicateRule();
    // The catalogue a new destination is created in: the item's, else the
    // first source's.
    std::shared_ptr<VLLibraryManager> catalogueForNewDestination() const;
    // The destination's name for texts: the library's, else the last
    // component of the path.
    QString destinationDisplayName() const;

    std::shared_ptr<VLLibraryManager> m_libraryManager;
    std::shared_ptr<VLLibrary> m_destinationLibrary;
    QString m_destinationLibraryPath;
    std::int32_t m_destinationType = ExistingDestination;
    std::shared_ptr<platform::NotificationObserverToken> m_ruleObservation;
};
