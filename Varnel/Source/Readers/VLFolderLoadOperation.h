#pragma once

// The folder reader: fills an import-scan snapshot (kind 2) from the files
// and folders a user dropped on a library or chose for import, instead of
// from a library. Each folder becomes an album (one with sub-folders a folder
// album), each importable image or movie file a photo, and the photos lying
// directly in one file-system folder form one event. The import transfer
// makes one with the dropped URLs and installs it as the snapshot's loader
// prototype; every load runs a copy, which starts with no events and sibling
// index 0, so nothing of an earlier load is carried over.
//
// It is never chosen by score (the base answers -1 and it is not
// registered). Of the staged read it overrides only the photo stage, which
// scans the roots in order and creates albums, photos and then events; the
// base's album-hierarchy step builds the album tree from the parent ids and
// sibling indexes recorded here. All ids are the snapshot's temporary ones.
//
// Scanning one URL:
//   - a folder that is a library (VLLibrary::isValidLibraryAtPath) ends the
//     read with error 1600 naming its path; the events of the photos scanned
//     so far are still made;
//   - any other folder becomes an album made before its contents (so its
//     sibling index is smaller), then its entries are scanned in listing
//     order; with sub-folders it becomes a 'fldr' and its own photos go to a
//     last child album "Other", made after everything inside it;
//   - a file VLPhoto::isURLValidForImport accepts becomes a photo (its
//     current image file, EXIF capture date and size); other files are
//     skipped without error. Hidden entries and packages are scanned like
//     any other entry.
// A folder that cannot be listed, or an entry whose kind cannot be read,
// ends the read with that error.
//
// Choices of this implementation:
//   - folders are listed through the thread's VLFileManager, whose listing
//     is in path order (code points), and event records are visited in path
//     order, so the order of albums, photos and events is the same at every
//     read of the same tree;
//   - below the roots, a symbolic link to a folder is not entered: a link
//     back up the tree would otherwise be scanned without end. A link to a
//     file is imported like the file; a link that leads nowhere (or to
//     itself) is skipped like any file that is not importable. A root that
//     is itself a link is followed once, and keeps the name it was dropped
//     under;
//   - photos are held by id, never by object, between the scan and the event
//     and album steps: the periodic flush turns all but the last batch of
//     photos into faults, and ids keep 100,000 files to a few megabytes;
//   - a photo's capture date is the EXIF one as VLImageFile reads it; a file
//     without one (no image, a truncated JPEG, broken EXIF) is a photo
//     without a date, never an error. The debug line of each photo gives the
//     date as text in its ISO 8601 form in the system time zone, or "no
//     capture date";
//   - the reader sets no segment costs, so its read moves no percentage.
//
// Nothing here writes into the scanned folders. One thread: the read's.

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class ManagedObject;
}

class VLContainer;
class VLPhoto;

class VLFolderLoadOperation : public VLArchiveLoadOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLFolderLoadOperation, VLArchiveLoadOperation, VLArchiveLoadOperationClass)

public:
    // The photos of one file-system folder: the folder's last path component
    // and the ids of the photos whose current image lies directly in it, in
    // creation order.
    struct EventRecord {
        QString name;
        std::vector<std::int64_t> photoIDs;
    };

    // No roots.
    VLFolderLoadOperation();
    // The dropped files and folders, scanned in this order.
    explicit VLFolderLoadOperation(const QList<QUrl>& urls);
    ~VLFolderLoadOperation() override;

    const QList<QUrl>& rootURLs() const { return m_rootURLs; }
    void setRootURLs(const QList<QUrl>& urls) { m_rootURLs = urls; }

    // The base copy plus the roots; no event records, sibling index 0.
    std::shared_ptr<VLArchiveLoadOperation> copyWithZone() const override;

    // Now: a read that runs only when the source changed always runs.
    std::optional<platform::Date> archiveModificationDate() const override;

    // Sets no cost: every segment of the read has weight 0.
    void calculateSegmentCosts() override;

    // Scans every root (stopping at the first error), then makes the events;
    // the scan's error is the stage's.
    platform::ErrorPtr loadPhotos() override;

    // The album or photo made from the URL, or null (skipped, or an error).
    platform::ManagedObject* scanURL(const QUrl& url, VLContainer* parentAlbum, platform::ErrorPtr* error);
    // The folder's album, after its contents were scanned.
    VLContainer* createAlbumFromURL(const QUrl& url, VLContainer* parentAlbum, platform::ErrorPtr* error);
    // The photo of an importable file, recorded for its folder's event.
    VLPhoto* createPhotoForURL(const QUrl& url, platform::ErrorPtr* error);
    // Adds the photo to the event record of the folder of its current image.
    void determineEventOrganizationForPhoto(VLPhoto* photo);
    // One event per record, in path order. An event's error is logged and
    // the next one made, unless the log hands it back (a cancellation, or no
    // logger): then it stops and is returned.
    platform::ErrorPtr createEvents();

    // Folder path -> its event record, for this read.
    const std::map<QString, EventRecord>& eventInfoDicts() const { return m_eventInfoDicts; }
    // The next sibling index an album or event will take.
    std::uint64_t siblingIndex() const { return m_siblingIndex; }

    // Error 1600 "Cannot import iPhoto library", naming the library's path in
    // its recovery suggestion.
    static platform::ErrorPtr libraryInsideError(const QString& libraryPath);

private:
    // A listed entry below a root: links to folders and links that lead
    // nowhere are skipped; anything else is scanned.
    platform::ManagedObject* scanEntry(const QUrl& url, VLContainer* parentAlbum, platform::ErrorPtr* error);
    std::uint64_t nextSiblingIndex() { return m_siblingIndex++; }

    QList<QUrl> m_rootURLs;
    std::map<QString, EventRecord> m_eventInfoDicts;
    std::uint64_t m_siblingIndex = 0;
};
