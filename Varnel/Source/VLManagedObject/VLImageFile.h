#pragma once

// One file of a photo on disk: its current image (kind 6), original (1) or
// thumbnail (5). Besides the stored attributes it answers what the rest of
// the program asks of the file itself, each read from the disk at most once
// per object in memory and then remembered:
//
// - whether it exists: fileExists() asks the thread's file manager and
//   waits; existenceWithTimeout() waits at most a time limit for a check on
//   a worker thread (the photo grid, which shows a file that did not answer
//   in time as present: fileExistsForDisplayWithTimeout());
// - its size and modification date (fetchFileAttributes(); a size read from
//   the disk is stored like any other change);
// - the capture date in its EXIF data (photoDate());
// - its uniform type identifier, from the stored file type or the path's
//   extension.
//
// Files the photo application keeps through an alias are resolved to their
// target first (resolveAliasPath()).
//
// Threads: used on its context's thread. The timed check alone runs on a
// worker thread; it reads only the path taken when it started and writes only
// the shared existence state below, which it keeps alive itself, so it may end
// after its image file is gone (context reset, snapshot discarded).

#include "VLImageFileBase.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

// Kinds of image file (imageType).
enum VLImageFileKind : std::int32_t {
    VLImageFileKindOriginal = 1,
    VLImageFileKindThumbnail = 5,
    VLImageFileKindCurrent = 6,
    // The photo application's version-8 databases know this kind of original;
    // readers store it as VLImageFileKindOriginal.
    VLImageFileKindVersion8Original = 8,
};

// What is known of the file's existence.
enum class VLImageFileExistence : std::int8_t {
    CheckRunning = -2,  // a timed check has not answered yet
    Unchecked = -1,
    Missing = 0,
    Exists = 1,
};

// The existence answer that an image file and its timed check share. Written
// by the check's worker thread and read on the object's thread, so atomic.
class VLImageFileExistenceState
{
public:
    VLImageFileExistence load() const { return static_cast<VLImageFileExistence>(m_value.load()); }
    void store(VLImageFileExistence value) { m_value.store(static_cast<std::int8_t>(value)); }

private:
    std::atomic<std::int8_t> m_value{static_cast<std::int8_t>(VLImageFileExistence::Unchecked)};
};

class VLImageFile : public VLImageFileBase
{
    PLATFORM_ENTITY(VLImageFile, VLImageFileBase)
public:
    VLImageFile();

    // The kind under which a file of the photo application's database kind
    // is stored: version-8 originals (8) become originals (1), others stay.
    static std::int32_t storedImageType(std::int32_t databaseImageType);

    // Both start the object's existence state afresh: an answer, or a timed
    // check, from before belongs to the values it had then.
    void awakeFromFetch() override;
    void awakeFromInsert() override;

    // For a file kept through an alias (aliasPath set) whose path names an
    // alias file: path becomes the alias's target (no volume is mounted) and
    // aliasPath the alias file's path. The resolution's error, else null;
    // nothing changes on an error or when there is nothing to resolve.
    platform::ErrorPtr resolveAliasPath();

    // Whether the file exists, asked once of the thread's file manager (after
    // resolving an alias) and then remembered.
    bool fileExists();
    // Exists or Missing when known within `seconds`; CheckRunning when the
    // check on a worker thread has not answered in time (or is still running
    // from an earlier call). The check goes on and its answer is kept.
    VLImageFileExistence existenceWithTimeout(double seconds);
    // For display only: existenceWithTimeout() taking a file whose check did
    // not answer in time as present. Never use it to decide about data.
    bool fileExistsForDisplayWithTimeout(double seconds);
    // The state as it is now, without asking the disk.
    VLImageFileExistence existence() const { return m_existence->load(); }
    // The state the object and its running timed check share.
    std::shared_ptr<const VLImageFileExistenceState> existenceState() const { return m_existence; }

    // Reads size and modification date once, when the file exists; the size
    // is stored through the observed setter, so the object counts as changed.
    void fetchFileAttributes();
    bool fetchedAttributes() const { return m_fetchedAttributes; }
    void setFetchedAttributes(bool fetched) { m_fetchedAttributes = fetched; }

    // The stored size; without one, read from the disk first (absent for a
    // missing file).
    std::optional<std::int64_t> fileSize() const override;
    // The content modification date, read from the disk on first use; absent
    // for a missing file.
    std::optional<platform::Date> modificationDate();

    // The capture date from the image's EXIF original date and time, read as
    // GMT and then moved by the system time zone's offset from GMT at that
    // date, as the photo application dates its photos. Remembered once found;
    // a file without one is read again at every call.
    std::optional<platform::Date> photoDate();

    // The type registered for the four-character imageFormat; when there is
    // none, or only a dynamic one, the type of the path's extension.
    QString typeIdentifier() const;

private:
    std::shared_ptr<VLImageFileExistenceState> m_existence;
    std::optional<platform::Date> m_modificationDate;
    std::optional<platform::Date> m_photoDate;
    bool m_fetchedAttributes = false;
};
