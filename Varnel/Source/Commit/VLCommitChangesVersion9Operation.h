#pragma once

// The commit into libraries of iPhoto 9: album order, image adjustments and
// thumbnails are written after iPhoto has quit.
//
// What it writes, in time order:
//   1. pre-processing (iPhoto quit): the photos new to the library forget
//      the uuid they had in the library they were copied from (iPhoto gives
//      them their own, looked up by id when needed); the user's own places
//      copied into Properties.apdb (copyPlaces), then Faces.db backed up
//      beside itself (copyFaces);
//   2. the base's steps (iPhoto running with the launch arguments below):
//      the library album selected before each batch of photo attributes;
//      every new photo whose edited version was copied is recorded for its
//      edits and thumbnail (photosNeedingThumbnailUpdate());
//   3. album order (iPhoto quit): every regular album ('albm') with manual
//      order whose photo list changed gets the snapshot's order in
//      RKCustomSortOrder (256, 512, ...; photos whose import failed left
//      out), one transaction per album under the library's write lock: a
//      failure or a kill leaves the album's old order whole;
//   4. post-processing: the base's queued statements; then, for the
//      recorded photos, their image adjustments (installed iPhoto 9.3 or
//      later; iPhoto quit) and iPhoto made to rebuild their thumbnails
//      (iPhoto relaunched; one 'EDIT' per photo before 9.4, batches from
//      9.4 on); then, with copyFaces, Faces.db put back from this run's
//      backup, the faces copied and their tiles rebuilt (whatever the copy
//      gave, unless the user cancelled).
//
// Launch arguments: the base's with "AutoSplitNonCameraImport" "NO" (one
// event per import) and "GeocodeLookupPreference" "2", and for a library of
// version 9.2 or later "AssetManagementShouldUploadAutomaticallyUserDefaultsKey"
// "NO". Progress: the base's segments with "updateThumbnails" (40) and
// "copyImageAdjustments" (10).
//
// Made by name through the version table ("commitClassName"). Commit thread
// only, like the base's steps. Held as std::shared_ptr (make_shared).

#include "Varnel/Source/Commit/VLCommitChangesOperation.h"

#include <atomic>
#include <map>
#include <unordered_set>
#include <vector>

class VLChange;
class VLLibrary;
namespace platform {
class SqliteDatabase;
}

extern const QString VLCommitSegmentUpdateThumbnails;      // "updateThumbnails"
extern const QString VLCommitSegmentCopyImageAdjustments;  // "copyImageAdjustments"

class VLCommitChangesVersion9Operation : public VLCommitChangesOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLCommitChangesVersion9Operation, VLCommitChangesOperation,
                               VLCommitChangesOperationClass)

public:
    explicit VLCommitChangesVersion9Operation(std::shared_ptr<VLArchive> archive);
    ~VLCommitChangesVersion9Operation() override;

    platform::ValueDictionary iPhotoUserDefaults() const override;

    // True only once this run has backed Faces.db up; the restore does
    // nothing while it is false.
    bool didBackupFacesDatabase() const { return m_didBackupFacesDatabase.load(); }

    // The photos whose edits and thumbnail are written after the base's
    // steps, each once, in the order they were recorded. Emptied at the
    // start of pre-processing.
    const std::vector<VLPhoto*>& photosNeedingThumbnailUpdate() const { return m_photosNeedingThumbnailUpdate; }
    // Records the photo (once).
    void addPhotoNeedingThumbnailUpdate(VLPhoto* photo);

    // ---- new photos' edited versions

    // The base's answer; then, with the photo's source library and the
    // installed iPhoto both 9.3 or later, an unedited photo (edit state 0)
    // only when it has an adjustment other than "RKRawDecodeOperation" or is
    // turned; before 9.3 only an edited one.
    bool shouldCopyOriginalForPhoto(VLPhoto* photo) override;
    // The base's; a photo it answers true for is recorded.
    bool copyOriginalForPhoto(VLPhoto* photo, platform::ErrorPtr* error) override;

    // ---- album order (RKCustomSortOrder of Library.apdb)

    // The album's uuid in RKAlbum, or null with the error.
    QString fetchUUIDForAlbum(VLAlbum* album, platform::SqliteDatabase& database, platform::ErrorPtr* error);
    // Gives the album's photos without guid (and with a permanent id) the
    // uuid of their RKVersion row, all in one query; a row missing is the
    // error "Found %lu photo records, expected %lu".
    platform::ErrorPtr fetchPhotoGUIDsForAlbum(VLAlbum* album, platform::SqliteDatabase& database);
    // The album's custom order replaced by the snapshot's in one
    // transaction; failure: rolled back, error 1604 with the error met as
    // underlying error.
    platform::ErrorPtr correctOrderingForAlbum(VLAlbum* album, platform::SqliteDatabase& database);

    // ---- image adjustments and thumbnails of the recorded photos

    // Nothing without recorded photos; else the adjustments (installed
    // iPhoto 9.3 or later), then the thumbnails.
    platform::ErrorPtr updateThumbnails();
    // In the segment "copyImageAdjustments": iPhoto quit, Library.apdb opened
    // with History.apdb and ImageProxies.apdb attached, each recorded photo
    // copied (its error logged).
    platform::ErrorPtr transferImageAdjustments();
    // One photo's adjustments, change records, masks, version values and
    // proxy rotation, all or nothing. `maskMap`: source mask uuid to the uuid
    // of its copy, shared by the photos of one run.
    platform::ErrorPtr transferImageAdjustmentsForPhoto(VLPhoto* photo, platform::SqliteDatabase& database,
                                                        std::map<QString, QString>& maskMap);
    // One row per change into the table; the first error.
    platform::ErrorPtr transferChanges(const std::vector<VLChange*>& changes, const QString& tableName,
                                       platform::SqliteDatabase& database);
    // The source library's mask file copied under a new uuid into the
    // destination's Masks; the new uuid, or null (also without error when the
    // source has no such file).
    QString transferMaskWithUuid(const QString& uuid, const std::shared_ptr<VLLibrary>& fromLibrary,
                                 platform::ErrorPtr* error);
    // "Masks/<u>/<uu>/<uuid>.tiff" with the first one and two characters in
    // lower case.
    static QString maskPathForUuid(const QString& uuid);
    // In the segment "updateThumbnails": iPhoto relaunched with the library,
    // then batches (installed 9.4 or later) or one photo at a time.
    platform::ErrorPtr performThumbnailUpdate();
    platform::ErrorPtr updateThumbnailsInBatches();
    platform::ErrorPtr updateThumbnailsIndividually();

protected:
    void calculateSegmentCosts() override;
    platform::ErrorPtr performPreProcessing() override;
    platform::ErrorPtr performPostProcessing() override;
    // Selects iPhoto's library album.
    platform::ErrorPtr prepareToCopyPhotoAttributes() override;
    // iPhoto quit, then every changed regular album with manual order
    // reordered, each error logged.
    platform::ErrorPtr correctAlbumOrdering() override;
    platform::ErrorPtr backupFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library) override;
    platform::ErrorPtr restoreFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library) override;

private:
    std::atomic<bool> m_didBackupFacesDatabase{false};
    std::vector<VLPhoto*> m_photosNeedingThumbnailUpdate;
    std::unordered_set<VLPhoto*> m_recordedPhotos;
};
