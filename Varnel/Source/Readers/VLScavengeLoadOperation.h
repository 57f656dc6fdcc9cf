#pragma once

// The damaged-library reader: recovers photos from the image files a library
// keeps in its folders. It scans the originals ("Masters", else "Originals")
// and the modified files and previews ("Previews", else "Modified") through
// the thread's VLFileManager (so in mock mode from the checksum records),
// pairs each modified file with its original by three passes of decreasing
// strictness, makes a photo of every pair and of every file left over,
// groups the photos into events by the folders they lie in, and puts the
// photos it made into the library album and into "Scavenged Photos" (group
// 4, after the folders and smart albums). Photos made here are scavenged.
//
// The rebuild runs it in a load-mode-2 chain after the library's default
// reader: the toolkit then hands back the photo that already uses a file's
// path, so only the orphaned files become new photos, and a folder whose
// first handled file belongs to a library photo takes that photo's event.
// It is not registered with the reader registry.
//
// The passes (keys per event folder F and image file f):
//   1. F's relative path + "/" + f's name;
//   2. F's relative path + "/" + f's name without extension;
//   3. f's name in lower case + "\n" + the text of f's capture date.
// Per key, equal counts of modified and original files pair in path order;
// unequal counts leave the key's files for the next pass. Leftover modified
// files become photos alone; a leftover original joins the event of its own
// folder's photos (of several, the one of shortest span) or a new event
// made from its folder. An event folder named "…YYYYMMDD-hhmmss…" gives an
// event dated local midnight of that day without a name; any other folder
// name names its event.
//
// Choices of this implementation:
//   - event folders, index keys and the files of each folder are visited in
//     path order, so photo and event order is reproducible;
//   - a capture date's text in the third key is its ISO form in the system
//     time zone; a missing date is "-" for every file;
//   - cancellation is checked between the folders of the scans and between
//     the keys of the passes, and ends the photo stage with the cancel error;
//   - a folder that cannot be listed ends the scan of that tree with an error
//     line in the task log; an entry whose kind cannot be read is logged and
//     skipped;
//   - in mock mode a file missing on disk is importable by its extension's
//     type (there is no file to ask);
//   - a store photo's image path is found also when the scanned name differs
//     from the library data's only in case or Unicode normalisation, as names
//     from Mac disks do, so such a file is not scavenged twice;
//   - a "YYYYMMDD" that is no calendar day (month 13) names the event;
//   - a library album this reader has to create is put into its album group
//     (group 0), as every other reader's is;
//   - "Scavenged %ld photos…)" has a key of its own
//     ("VLScavengeLoadOperation.progress.scavengedPhotos").
//
// Nothing is written into the library folder. Memory: each file's
// temporaries end with its loop step; periodic flushing is off for this read.

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class VLEvent;
class VLImageFile;
class VLPhoto;

// One folder of image files found in the library, and the event made for it.
class VLPackageEventFolder : public ZRObject
{
    PLATFORM_OBJECT(VLPackageEventFolder, ZRObject)

public:
    VLPackageEventFolder();
    ~VLPackageEventFolder() override;

    platform::ValueDictionary debugDictionary() const override;

    // Absolute path of the folder that gives the event.
    const QString& folderPath() const { return m_folderPath; }
    void setFolderPath(const QString& path) { m_folderPath = path; }
    // That path below the scanned root; "" for the root itself.
    const QString& relativePath() const { return m_relativePath; }
    void setRelativePath(const QString& path) { m_relativePath = path; }
    // The scanned files of the folder, in the order they were added (path order).
    const std::vector<VLImageFile*>& imageFiles() const { return m_imageFiles; }
    void addImageFile(VLImageFile* imageFile) { m_imageFiles.push_back(imageFile); }
    // The event of the folder's photos; none until its first photo is placed.
    // Owned by the reader's context.
    VLEvent* event() const { return m_event; }
    void setEvent(VLEvent* event) { m_event = event; }

private:
    QString m_folderPath;
    QString m_relativePath;
    std::vector<VLImageFile*> m_imageFiles;
    VLEvent* m_event = nullptr;
};

class VLScavengeLoadOperation : public VLArchiveLoadOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLScavengeLoadOperation, VLArchiveLoadOperation, VLArchiveLoadOperationClass)

public:
    // Relative folder path -> event folder, in path order.
    using EventFolderMap = std::map<QString, std::shared_ptr<VLPackageEventFolder>>;
    // The key of a matching pass for a file of a folder.
    using Indexer = std::function<QString(const VLPackageEventFolder& folder, VLImageFile& imageFile)>;

    VLScavengeLoadOperation();
    ~VLScavengeLoadOperation() override;

    // The library folder's modification date; none when it cannot be read.
    std::optional<platform::Date> archiveModificationDate() const override;
    // Flushing off, empty lists, events by display name.
    platform::ErrorPtr archiveWillLoad() override;

    // The base's costs with "loadPhotos" at 0, and the reader's own segments.
    void calculateSegmentCosts() override;
    // "loadPhotos" is ignored: the reader's own segments run inside it.
    void beginSegment(const QString& name) override;
    void endSegment(const QString& name) override;

    // Scans, matches and makes the photos and events; no error but a cancellation.
    platform::ErrorPtr loadPhotos() override;
    // The library album and "Scavenged Photos"; the last error of its steps.
    platform::ErrorPtr loadAlbums() override;
    // Nothing: the reader places its albums itself.
    void createAlbumHierarchy() override;

    // ---- steps

    // The folders of `folderPath` that hold importable files, each file a new
    // image file of kind `imageType`.
    EventFolderMap scanFolderPath(const QString& folderPath, std::int32_t imageType);
    VLPackageEventFolder* eventFolderForImageFile(VLImageFile* imageFile) const;
    void setEventFolder(VLPackageEventFolder* eventFolder, VLImageFile* imageFile);
    // One pass; answers the cancel error when it was stopped.
    platform::ErrorPtr matchModifiedPhotosWithOriginalsWithIndexer(const Indexer& indexer);
    // Makes (or, in load mode 2, finds) the photo of `modified` (and
    // `original`) and places it in an event; null when none came.
    VLPhoto* createPhotoWithModifiedImageFile(VLImageFile* modified, VLImageFile* original,
                                              VLPackageEventFolder* eventFolder);
    VLEvent* createEventWithPackageFolder(VLPackageEventFolder* eventFolder, VLPhoto* photo);
    platform::ErrorPtr createPhotosForRemainingModifiedImageFiles();
    platform::ErrorPtr createPhotosForRemainingOriginalImageFiles();
    // The event folders (modified ones first) whose event holds a photo of a
    // file of `eventFolder`, each once.
    std::vector<VLPackageEventFolder*> eventFoldersContainingPhotoFromEventFolder(VLPackageEventFolder* eventFolder);

    // ---- state

    const EventFolderMap& originalEventFolders() const { return m_originalEventFolders; }
    const EventFolderMap& modifiedEventFolders() const { return m_modifiedEventFolders; }
    std::uint64_t eventSiblingIndex() const { return m_eventSiblingIndex; }
    const std::vector<VLPhoto*>& scavengedPhotos() const { return m_scavengedPhotos; }

    // The date an event folder's name gives ("([0-9]{8})-[0-9]{6}": local
    // midnight of that day); none for other names and for no calendar day.
    static std::optional<platform::Date> eventDateForFolderName(const QString& name);
    // The date text of the third pass's key.
    static QString dateKeyText(const std::optional<platform::Date>& date);

private:
    // The store's image path for a scanned path that differs from it only in
    // case or normalisation; the path itself otherwise.
    QString storePathForScannedPath(const QString& path);
    bool isImportableFile(const QString& path) const;
    VLEvent* eventOfPhoto(VLPhoto* photo);
    VLPhoto* photoWithID(std::int64_t photoID);
    // latest minus earliest photo date; none when no photo of it is found.
    std::optional<double> spanOfEvent(VLEvent* event);
    // The cancel error once the task is cancelled (kept for the stage).
    platform::ErrorPtr cancelled();

    EventFolderMap m_originalEventFolders;
    EventFolderMap m_modifiedEventFolders;
    std::uint64_t m_eventSiblingIndex = 0;
    std::vector<VLPhoto*> m_scavengedPhotos;
    QHash<VLImageFile*, VLPackageEventFolder*> m_imageFileToEventFolderMap;
    // Folded path -> the store's image path (load mode 2), made on first use.
    std::optional<QHash<QString, QString>> m_foldedStorePaths;
    platform::ErrorPtr m_cancelError;
};
