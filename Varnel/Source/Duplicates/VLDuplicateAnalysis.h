#pragma once

// The result of one duplicate search: the groups of photos found to be
// copies of one another across one or more snapshots, the group of each
// photo, and the libraries that take part. The indexing task creates it
// empty, hands it the candidate photos and lets its indexers add, merge and
// remove groups; rule evaluation and the duplicate panes assign actions
// inside the groups; the apply task, the task items and the comparison read it.
//
// Invariants, kept by every operation that changes the group list (nothing
// else writes it):
//   1. every photo of every listed group is a key of the photo map, and the
//      map holds no other keys;
//   2. a library's count equals the number of mapped photos of snapshots of
//      that library; a library counted zero times is no member;
//   3. the indexers keep groups disjoint; should two groups share a photo,
//      the map names the group mapped last, and removing the other group
//      leaves that entry in place.
//
// A photo is keyed by its object ID in its snapshot's store: stable while
// the snapshot lives and different between two snapshots, so two snapshots
// of one library (each with its own store file) never share keys.
//
// Iteration orders are insertion orders (groups in the order they were
// added, libraries in the order they first took part, candidates as given),
// so lists, names and log lines repeat from run to run.
//
// Threads: no lock. One thread at a time uses the analysis: the indexing and
// evaluation tasks on their worker while no pane shows it, then the panes on
// the main thread, then the apply task on its worker.

#include "Varnel/Source/Duplicates/VLPhotoGroupMap.h"
#include "Varnel/Source/Duplicates/VLPhotoSet.h"

#include "ZRFoundation/ZRObject.h"

#include "Platform/ObjectStore/ManagedObjectID.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class Class;
} // namespace platform

class VLDuplicateGroup;
class VLLibrary;
class VLPhoto;
class ZRLogger;

class VLDuplicateAnalysis : public ZRObject
{
    PLATFORM_OBJECT(VLDuplicateAnalysis, ZRObject)

public:
    using GroupList = std::vector<std::shared_ptr<VLDuplicateGroup>>;

    // No groups, no candidates, no logger, no manual changes.
    VLDuplicateAnalysis();
    ~VLDuplicateAnalysis() override;

    // The base entries plus "duplicateGroups".
    platform::ValueDictionary debugDictionary() const override;

    // ---- libraries (a counted set)

    // The libraries with at least one mapped photo, in the order they first
    // took part.
    std::vector<std::shared_ptr<VLLibrary>> libraries() const;
    // How many mapped photos come from snapshots of the library.
    std::size_t countForLibrary(const std::shared_ptr<VLLibrary>& library) const;

    // ---- photo map

    // The photo's object ID in its snapshot's store; the null ID for none.
    static platform::ManagedObjectID identifierForPhoto(const VLPhoto* photo);
    // Maps each photo of the group to it and counts its library.
    void mapPhotosInGroup(const std::shared_ptr<VLDuplicateGroup>& group);
    // Drops each photo of the group from the map and uncounts its library.
    void unmapPhotosInGroup(const std::shared_ptr<VLDuplicateGroup>& group);
    // Grows with every change of the group list or the photo map: whoever
    // kept groups of photos can tell whether they still hold.
    std::uint64_t changeCount() const { return m_changeCount; }
    // The group holding the photo; null for a photo in no group.
    std::shared_ptr<VLDuplicateGroup> duplicateGroupForPhoto(const VLPhoto* photo) const;
    // The same without sharing it, for questions asked of every photo:
    // valid while the group is listed.
    VLDuplicateGroup* duplicateGroupOfPhoto(const VLPhoto* photo) const;

    // ---- groups (observable: "duplicateGroups")

    // A copy of the groups, in the order they were added.
    GroupList duplicateGroups() const;
    std::size_t numberOfDuplicateGroups() const { return m_liveGroupCount; }
    // Empties the map and the counted set and maps the given groups in their
    // order; candidates, logger and the manual-change flag stay.
    void setDuplicateGroups(const GroupList& groups);
    // Appends the group and maps it.
    void addDuplicateGroup(const std::shared_ptr<VLDuplicateGroup>& group);
    // Unmaps the group at the index, then removes it; an index out of range
    // raises a range exception.
    void removeObjectFromDuplicateGroupsAtIndex(std::size_t index);
    // Removes the group when it is listed; otherwise nothing.
    void removeDuplicateGroup(const std::shared_ptr<VLDuplicateGroup>& group);
    // What removeDuplicateGroup(group) and then addDuplicateGroup(replacement)
    // do, for a replacement holding the same photos as the group, without
    // unmapping and mapping each photo: the group leaves the list (its first
    // listing), the replacement is appended and its photos map to it. A group
    // that is not listed: the replacement is only added.
    void replaceDuplicateGroup(const std::shared_ptr<VLDuplicateGroup>& group,
                               const std::shared_ptr<VLDuplicateGroup>& replacement);
    // Removes every group all of whose photos have that original library
    // path (a group without photos too). A null path removes nothing.
    void removeDuplicateGroupsContainingOnlyPhotosWithOriginalLibraryPath(const QString& path);

    // ---- actions

    // The actions of all groups that are of the class or a subclass; every
    // action for null.
    std::size_t numDuplicateActionsOfClass(const platform::Class* actionClass) const;
    // Group by group, in each group's order, the photos without actions.
    std::vector<VLPhoto*> photosWithNoAction() const;
    // Library GUID -> (action class name -> number of actions). Actions
    // whose photo's snapshot has no library with a GUID are left out.
    platform::ValueDictionary perLibraryActionInfo() const;
    // One info line: "Found duplicates (\n%@)" with the groups' descriptions
    // joined by ",\n", or "No duplicates found".
    void logAnalysisInfoToLogger(const std::shared_ptr<ZRLogger>& logger) const;

    // ---- settings

    // The candidate photos of the search; the indexers walk them in order.
    const VLPhotoSet& photosToSearch() const { return m_photosToSearch; }
    void setPhotosToSearch(const VLPhotoSet& photos) { m_photosToSearch = photos; }
    void setPhotosToSearch(const std::vector<VLPhoto*>& photos) { m_photosToSearch = VLPhotoSet(photos); }
    // The task log of the indexing task that built the analysis.
    std::shared_ptr<ZRLogger> logger() const { return m_logger; }
    void setLogger(const std::shared_ptr<ZRLogger>& logger) { m_logger = logger; }
    // Actions were changed by hand after the rules assigned them.
    bool hasManualChanges() const { return m_hasManualChanges; }
    void setHasManualChanges(bool hasManualChanges);

private:
    struct LibraryCount {
        std::shared_ptr<VLLibrary> library;
        std::size_t count = 0;
    };

    void countLibraryOfPhoto(const VLPhoto* photo, bool add);
    // Drops removed slots once they outnumber the groups.
    void compactGroupsIfNeeded();
    void removeGroupInSlot(std::size_t slot);
    // Empties the slot and forgets that listing of its group, which it answers.
    std::shared_ptr<VLDuplicateGroup> takeGroupFromSlot(std::size_t slot);
    // The slot of the group's first listing; false when it is not listed.
    bool firstSlotOfGroup(const VLDuplicateGroup* group, std::size_t* slot) const;

    // Where a listed group stands: one of its slots (the last one added while
    // it is listed once) and how many times it is listed. Only a group listed
    // more than once ever costs a walk of the list.
    struct GroupSlots {
        std::size_t slot = 0;
        std::size_t listings = 0;
    };

    void noteGroupListedAt(const VLDuplicateGroup* group, std::size_t slot);

    // Removed groups leave a null slot behind, so a removal costs no search
    // and no shift; m_groupSlots finds a group's slot.
    GroupList m_groups;
    QHash<const VLDuplicateGroup*, GroupSlots> m_groupSlots;
    std::size_t m_liveGroupCount = 0;
    // Asked several times per photo by every indexer: arrays by primary key.
    VLPhotoGroupMap m_photoToDuplicateGroupMap;
    std::vector<LibraryCount> m_libraries;
    VLPhotoSet m_photosToSearch;
    std::shared_ptr<ZRLogger> m_logger;
    bool m_hasManualChanges = false;
    std::uint64_t m_changeCount = 0;
};
