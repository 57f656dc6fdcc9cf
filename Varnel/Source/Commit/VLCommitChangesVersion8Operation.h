#pragma once

// The commit into libraries of iPhoto 8: what iPhoto 8's scripting cannot set
// is written with SQL into the library's databases after iPhoto has quit.
//
// What it writes, in time order:
//   1. pre-processing (iPhoto quit): face.db and face_blob.db backed up
//      beside themselves (copyFaces), then the new places created in
//      iPhotoMain.db (copyPlaces). Faces come before places here;
//   2. the base's steps (iPhoto running with the launch arguments below):
//      statements queued for after iPhoto has quit, never run meanwhile:
//        - event attributes ("UPDATE <table> SET <column>=? WHERE primaryKey=?"
//          on iPhotoMain.db), the value stored as iPhoto stores it (through
//          the column's value transformer; dates as iPhoto's day numbers);
//        - event places ("UPDATE SqEvent SET <column>=? …"): "namedPlace"
//          for the user's own place, the column of its level otherwise; a
//          place of a level without column is passed over, and a place that
//          is not in the library yet (temporary id) is logged and left out;
//        - hidden photos (isUserHidden 1; a photo shown queues nothing);
//        - edit state (iPhotoMain.db) and edit list with raw method version
//          (iPhotoAux.db) of the new photos whose edited version the base
//          copied or whose thumbnail needs a refresh; a photo with an edit
//          list or raw method version first gets the row iPhoto keeps them
//          in, which a photo just imported does not have;
//      and through scripting: the library album selected before each batch
//      of photo attributes, and reverse geocoding of photos with both
//      coordinates (copyPlaces);
//   3. album order (iPhoto running): every regular album whose photo list
//      changed gets the snapshot's order through scripting: sort order set
//      to manual (0) while iPhoto's photos are removed and added again in
//      order, then set back. An album already in order is not emptied;
//      photos whose import failed (temporary ids) are left out of both the
//      comparison and the refill.
//      iPhoto's scripting has no single reorder and writes each step at
//      once, so a Varnel killed during it leaves the album in manual order
//      holding its old photos, none, or the new order. Before the sort
//      order is touched the reorder goes into the library's album order
//      journal (VLAlbumOrderJournal, beside the databases: album, photos
//      wanted, photos held before, sort order), synced to disk; its entry
//      goes once the album has its order and sort order back. The next
//      commit into the library first finishes each entry left, where the
//      album still holds what a kill can leave (its photos before under the
//      sort order they were read in; with the sort order made manual, its
//      photos before in any order when they were read sorted, or a prefix
//      of those wanted): refilled with the wanted photos the library still
//      has, sort order put back. An album changed since (a sort order the
//      user chose included) or gone is left alone (logged, entry dropped);
//      a failed recovery is logged (1604) and its entry kept; a malformed
//      journal is logged and set aside ("<journal>.malformed"), never
//      trusted;
//   4. post-processing: iPhoto quit, the queued statements run (one
//      transaction per database, under the library's write lock); then,
//      with copyFaces, the face databases put back from the backups made in
//      step 1 of this run, the faces copied and their tiles rebuilt.
//
// A backup is only ever put back when this run made both (see
// didBackupFacesDatabase()): a ".varnbak" an earlier run left behind would
// turn the library's faces back to some older state.
//
// Launch arguments: the base's with "AutoSplitNonCameraImport" "NO" (one
// event per import), "PublishPollingInterval2" "0" and
// "GeocodeLookupPreference" "2". Progress: the base's segments, no more.
//
// Made by name through the version table ("commitClassName"). Commit
// thread only, like the base's steps. Held as std::shared_ptr (make_shared).

#include "Varnel/Source/Commit/VLCommitChangesOperation.h"

#include <atomic>
#include <memory>

class VLAlbumOrderJournal;
struct VLAlbumOrderEntry;
class VLManagedObject;
namespace platform {
class ValueTransformer;
}

class VLCommitChangesVersion8Operation : public VLCommitChangesOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLCommitChangesVersion8Operation, VLCommitChangesOperation,
                               VLCommitChangesOperationClass)

public:
    explicit VLCommitChangesVersion8Operation(std::shared_ptr<VLArchive> archive);
    ~VLCommitChangesVersion8Operation() override;

    platform::ValueDictionary iPhotoUserDefaults() const override;

    // True only once this run has backed up both face databases; the restore
    // does nothing while it is false.
    bool didBackupFacesDatabase() const { return m_didBackupFacesDatabase.load(); }

    // Queues "UPDATE <table> SET <column>=? WHERE primaryKey=?" for the
    // destination's iPhotoMain.db with the value as iPhoto stores it and the
    // id of the object's proxy. No value (or the null marker) queues
    // nothing. An entity without table raises "No SQL table name found for
    // entity %@", a key without column "No SQL table name found for key %@ of
    // entity %@".
    void addSQLStatementToSetValue(const platform::Value& value, const QString& key, VLManagedObject* object);

    // The event's attribute queued as SQL: iPhoto 8's scripting cannot set
    // an event's attributes. No error.
    platform::ErrorPtr copyAttributeForEvent(const QString& key, VLEvent* event) override;
    // "hidden": a hidden photo is queued as SQL and counted once in
    // "photosHidden"; a shown one queues nothing. Any other key: the base's.
    platform::ErrorPtr copyAttributeForPhoto(const QString& key, VLPhoto* photo) override;
    // The base's; then, with copyPlaces() and both coordinates, iPhoto is
    // asked to look up the photo's place; a refused look-up is logged and
    // the photo's edited version still follows.
    platform::ErrorPtr copyAttributesForPhoto(VLPhoto* photo) override;
    // The base's; when it answers true, the photo's edit state and edit list
    // are queued.
    bool copyOriginalForPhoto(VLPhoto* photo, platform::ErrorPtr* error) override;

    // One album into the snapshot's order (see step 3 above); nothing for an
    // album whose photo list did not change, an error naming the album for a
    // new album iPhoto did not create (its id still temporary), which iPhoto
    // has no album for. Failure: error 1604 with the
    // error met as underlying error (a journal that cannot be written fails
    // the album before anything of it changes).
    platform::ErrorPtr correctOrderingForAlbum(VLAlbum* album);

protected:
    platform::ErrorPtr performPreProcessing() override;
    platform::ErrorPtr performPostProcessing() override;
    // Selects iPhoto's library album.
    platform::ErrorPtr prepareToCopyPhotoAttributes() override;
    // The event's place columns queued (see step 2 above). No error.
    platform::ErrorPtr copyPlacesForEvent(VLEvent* event) override;
    // The journal's unfinished reorders, then every changed regular album
    // ('albm') in order, each error logged.
    platform::ErrorPtr correctAlbumOrdering() override;
    // face.db, then face_blob.db, backed up; didBackupFacesDatabase() false
    // from the start of the backup until both succeeded.
    platform::ErrorPtr backupFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library) override;
    // face.db, then face_blob.db, put back, only after this run's backup.
    platform::ErrorPtr restoreFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library) override;

private:
    // The value as the column of `key` stores it.
    platform::Value storedValue(const platform::Value& value, const QString& key, VLManagedObject* object) const;
    QString mainDatabasePath() const;
    QString auxDatabasePath() const;
    // The destination library's album order journal, read at first use (a
    // malformed one logged and set aside); null without a library.
    VLAlbumOrderJournal* albumOrderJournal();
    // Finishes the reorder an earlier, killed run left in the entry (see
    // step 3 above); the entry goes unless the recovery failed (1604).
    platform::ErrorPtr finishInterruptedReorder(const VLAlbumOrderEntry& entry);

    std::atomic<bool> m_didBackupFacesDatabase{false};
    // Day dates of this library, made at first use (it reads AlbumData.xml).
    mutable std::shared_ptr<const platform::ValueTransformer> m_dayDates;
    std::unique_ptr<VLAlbumOrderJournal> m_albumOrderJournal;
};
