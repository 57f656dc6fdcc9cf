#pragma once

// The task item that rebuilds a library: it reads the library into a snapshot
// and transfers everything it holds into an empty new library, created at
// destinationLibraryPath() only when the user commits. A way to recover the
// photos of a library whose own data is damaged. A transfer item of type 5
// (VLPhotoTransferListItem runs the stages: 3 transfer into the empty
// snapshot, 4 preview, 7 commit into the new library, 8); it differs in how
// the source is read, how the empty destination snapshot is made and that
// the destination library is made at the commit.
//
// Reading the source: the registry's default reader for it; with
// scavengeOrphanedPhotos a chain in load mode 2 of that reader (reading
// unedited previews too) and then the damaged-library reader, which adds
// every image file the first did not account for, so that a library without
// readable data still gives up its photos. Without scavenging, a source its
// default reader cannot read fails the transfer with the reader's error.
//
// Invariants:
//   1. The source library is only ever read: its snapshot keeps no store
//      file, the item never registers as one of its users, and a commit whose
//      destination is the source library or lies inside its folder is
//      refused before anything is made.
//   2. No library exists before the commit; a commit whose library cannot be
//      made leaves the item in the preview, with no destination library, so
//      that the user may commit again.
//   3. Every start of the transfer reads the destination from the installed
//      iPhoto's empty album-data template (a regenerated preview too).
//   4. A rebuild always stops at the preview, whatever "showPreview" says,
//      and never eliminates duplicates.
//
// Made by the main window's rebuild command, which then sets
// copyPhotosInTrash, adds the item to the source list, selects it and calls
// beginTransfer(). Threads: main thread, like the transfer item.

#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

class VLLibrary;

// The rebuild's destination cannot be made (at the source library itself).
inline constexpr std::int64_t VLRebuildDestinationCreateError = 1104;

class VLRebuildListItem : public VLPhotoTransferListItem
{
    PLATFORM_OBJECT(VLRebuildListItem, VLPhotoTransferListItem)

public:
    // The item for the library, to be made at the path; nothing runs yet.
    // Main thread.
    static std::shared_ptr<VLRebuildListItem> create(const std::shared_ptr<VLLibrary>& library,
                                                     const QString& destinationPath, bool scavengeOrphanedPhotos);
    // A bare item; create() makes real ones.
    VLRebuildListItem();
    ~VLRebuildListItem() override;

    std::shared_ptr<VLLibrary> sourceLibrary() const { return m_sourceLibrary; }
    void setSourceLibrary(const std::shared_ptr<VLLibrary>& library) { m_sourceLibrary = library; }
    QString destinationLibraryPath() const { return m_destinationLibraryPath; }
    void setDestinationLibraryPath(const QString& path) { m_destinationLibraryPath = path; }
    // The new library, from the commit on.
    std::shared_ptr<VLLibrary> destinationLibrary() const { return m_destinationLibrary; }
    void setDestinationLibrary(const std::shared_ptr<VLLibrary>& library) { m_destinationLibrary = library; }
    bool scavengeOrphanedPhotos() const { return m_scavengeOrphanedPhotos; }
    void setScavengeOrphanedPhotos(bool scavenge) { m_scavengeOrphanedPhotos = scavenge; }

    // An empty destination snapshot when there is none (a regenerated
    // preview keeps the transfer item's copy), read every time from the
    // empty album-data template, in the source's catalogue; the two choices
    // logged; then the transfer item's start.
    platform::ErrorPtr startPhotoTransfer() override;
    // Creates the new library in the source's catalogue (1104 when that
    // fails or when the destination is the source itself: the stage stays,
    // nothing is made), then the transfer item's commit into it.
    platform::ErrorPtr startCommitChanges() override;

protected:
    // init: the transfer item's, then the source snapshot with its reader,
    // the task log, the texts and the settings a rebuild fixes.
    void initializeRebuildItem(const std::shared_ptr<VLLibrary>& library, const QString& destinationPath,
                               bool scavengeOrphanedPhotos);
    // The transfer item's, describing itself as the rebuild does.
    std::shared_ptr<VLPhotoTransferOperation> createPhotoTransferOperation() override;

private:
    // Null when the destination may be created; else why not.
    platform::ErrorPtr refusalToCreateDestination() const;

    std::shared_ptr<VLLibrary> m_sourceLibrary;
    QString m_destinationLibraryPath;
    std::shared_ptr<VLLibrary> m_destinationLibrary;
    bool m_scavengeOrphanedPhotos = false;
};
