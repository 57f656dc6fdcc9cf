#pragma once

// Applies the changes made in a library snapshot to the real library the
// snapshot belongs to, by driving iPhoto: the one way a copy, a merge or a
// duplicate cleanup reaches the user's library.
//
// The commit (performOperationWithError(), on the task's thread). The segment
// costs are set first (calculateSegmentCosts(), which ZROperation::main() runs
// before the work); the snapshot's lookup caches are emptied, so that the
// steps see every object inserted after an earlier lookup; then steps 2 to
// 11 run only while no error has occurred, and a step's error becomes the
// commit's error:
//    2. iPhoto running: quit it and wait; the error of this quit is ignored;
//    3. quit Aperture when the library is Aperture's current library;
//    4. performPreProcessing() (iPhoto not running: face backups, places);
//    5. open the library in iPhoto with iPhotoUserDefaults() as launch
//       arguments and wait for the plug-in (the user may retry a failed
//       opening); nothing when iPhoto has it open already;
//    6. createNewAlbums(), 7. buildAlbumHierarchy(), 8. createNewKeywords();
//    9. importEvents();
//   10. applyChangesToExistingPhotos();
//   11. correctAlbumOrdering(), then performPostProcessing();
//   12. cancelled: iPhoto is asked to quit, without waiting and ignoring the
//       answer; otherwise relaunchiPhotoWithoutCustomPrefs();
//   13. the error goes to the out-parameter, then cleanup().
// Parts done stay done: nothing is undone after a failed step.
//
// Inside a step every item (album, keyword, event, photo) passes its error
// through ZROperation::logError(): with a task log the error is written once
// and cleared and the step goes on; a user cancellation, or any error while
// there is no log, ends the step and therewith the commit. The frame itself
// neither logs a step's error nor wraps it: the task item shows it.
//
// iPhoto's crashes are looked for after each event, each photo, each album
// made or filled, each folder child and each keyword
// (checkForIPhotoCrashWithError()), and before the first event of each step
// that sends iPhoto any (beginStepInIPhoto()), so that an iPhoto that died
// between two steps costs nothing: a
// crashed iPhoto is relaunched through the same opening as step 5, so the
// rest of the commit runs with the commit's launch defaults and a loaded
// plug-in. Only a crash that relaunching cannot mend ends the commit, with
// its own error naming the step's work as not written.
//
// The steps of this class that later work fills (album order) and
// the hooks of the version forms do nothing here and answer no error.
//
// Made for one snapshot by commitOperationForArchive() (the version table's
// "commitClassName" for the installed iPhoto), configured by its caller
// before it starts, run once. Holds the operation lock like every task that
// drives iPhoto. Held as std::shared_ptr (make_shared).

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CUScriptObject;
class VLAlbum;
class VLArchive;
class VLCommitChangesOperation;
class VLEvent;
class VLKeyword;
class VLPhoto;
class VLScriptPhoto;
class VLExecuteSQLStatementsOperation;
class VLScriptAlbum;
class VLScriptApplication;
class VLScriptKeyword;
class VLTransferStats;
class VLVersionHelper;
class ZRVersionNumber;
class VLScriptEvent;
class ZRIndexMap;

// The segments of a commit's progress.
extern const QString VLCommitSegmentCreateAlbums;          // "createAlbums"
extern const QString VLCommitSegmentCreateKeywords;        // "createKeywords"
extern const QString VLCommitSegmentImportEvents;          // "importEvents"
extern const QString VLCommitSegmentUpdateExistingPhotos;  // "updateExistingPhotos"
extern const QString VLCommitSegmentExecuteSQLStatements;  // "executeSQLStatements"
extern const QString VLCommitSegmentCopyFaces;             // "copyFaces"
extern const QString VLCommitSegmentRegenFaceThumbs;       // "regenFaceThumbs"
extern const QString VLCommitSegmentCopyPlaces;            // "copyPlaces"

// The class side of the commits: made by the name the version table gives.
class VLCommitChangesOperationClass : public platform::Class
{
public:
    using Maker = std::function<std::shared_ptr<VLCommitChangesOperation>(const std::shared_ptr<VLArchive>&)>;
    VLCommitChangesOperationClass(const platform::ClassDescription& description, Maker maker);
    // Null for a class without maker.
    std::shared_ptr<VLCommitChangesOperation> makeWithArchive(const std::shared_ptr<VLArchive>& archive) const;

private:
    Maker m_maker;
};

class VLCommitChangesOperation : public VLOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLCommitChangesOperation, VLOperation, VLCommitChangesOperationClass)

public:
    // A new commit of the class that the version table names ("commitClassName")
    // for iPhoto libraries and the installed iPhoto's version. No class for
    // that version raises "No commit changes class found for iPhoto version %@".
    static std::shared_ptr<VLCommitChangesOperation> commitOperationForArchive(const std::shared_ptr<VLArchive>& archive);
    // The same with a given table and installed version.
    static std::shared_ptr<VLCommitChangesOperation> commitOperationForArchive(
        const std::shared_ptr<VLArchive>& archive, const VLVersionHelper& versionHelper,
        const std::shared_ptr<ZRVersionNumber>& installedVersion);

    // The snapshot to commit, an empty iPhoto application proxy, no queued
    // statements, new statistics, percent complete known and 0, the title.
    explicit VLCommitChangesOperation(std::shared_ptr<VLArchive> archive);
    ~VLCommitChangesOperation() override;

    // ---- state (settings before the run; any thread)

    std::shared_ptr<VLArchive> destinationArchive() const { return m_destinationArchive; }
    std::shared_ptr<VLScriptApplication> scriptApplication() const { return m_scriptApplication; }
    // Counters of what the commit did; the caller may give its own.
    std::shared_ptr<VLTransferStats> transferStats() const;
    void setTransferStats(const std::shared_ptr<VLTransferStats>& transferStats);
    // Also back up and restore the face databases and copy faces.
    bool copyFaces() const { return m_copyFaces.load(); }
    void setCopyFaces(bool copyFaces) { m_copyFaces = copyFaces; }
    // Also copy places and the photos' coordinates.
    bool copyPlaces() const { return m_copyPlaces.load(); }
    void setCopyPlaces(bool copyPlaces) { m_copyPlaces = copyPlaces; }
    // Photo attributes written whenever they changed, whatever their
    // "preservePhoto<Key>" default says: those a task was told to change
    // (the duplicate actions' flag, hide and keyword). None at first.
    QStringList photoAttributesAlwaysCopied() const;
    void setPhotoAttributesAlwaysCopied(const QStringList& keys);
    // The statements collected for after iPhoto has quit, one operation per
    // database path. Commit thread only.
    std::map<QString, std::shared_ptr<VLExecuteSQLStatementsOperation>>& executeSQLStatementOperations()
    {
        return m_executeSQLStatementOperations;
    }

    // The imported photos after which iPhoto is quit and reopened: the user
    // default "relaunchInterval" when it is set (0, or below, never), else
    // the version table's "relaunchIPhotoInterval" for the installed iPhoto.
    std::uint64_t relaunchIPhotoInterval() const;

    // The version table's attribute lists for the installed iPhoto: photo
    // attributes the commit writes, those written together in one event, and
    // event attributes. Each read once per commit.
    QStringList supportedPhotoAttributes() const;
    QStringList supportedBatchPhotoAttributes() const;
    QStringList supportedEventAttributes() const;

    // Launch arguments while the commit drives iPhoto: "DPAPClient.isEnabled"
    // "NO", "AskHotPlugAction" "NO", "varnSkipDupeCheck" "YES"; the version
    // forms add theirs.
    platform::ValueDictionary iPhotoUserDefaults() const override;

    // After an event or a photo: whether iPhoto crashed and was relaunched.
    //   - iPhoto running: no crash; `stepError` is handed on, false;
    //   - not running, `relaunch`: the library's import folder is cleared and
    //     the library opened again as in step 5 (the commit's launch defaults,
    //     the user's retry, the wait for the plug-in); true with no error when
    //     that worked, else false with the error of the clearing or opening;
    //   - not running, no `relaunch`: false with the error "iPhoto crashed
    //     while trying to apply changes to the library “%@”".
    bool checkForIPhotoCrashWithError(const platform::ErrorPtr& stepError, bool relaunch, platform::ErrorPtr* error);
    // After one item sent to iPhoto (an album made or filled, a folder
    // child, a keyword). iPhoto running: the item's error is handed back for
    // the caller's logError(). iPhoto gone: the item's error is logged first
    // (so the failed item stays in the log), iPhoto is relaunched through
    // checkForIPhotoCrashWithError() and `crashLine` is logged; none is
    // handed back, or the relaunch's error when it failed. Without a log, or
    // once cancelled, the item's error is handed back as it is and nothing
    // is relaunched.
    platform::ErrorPtr checkForCrashAfterItem(const platform::ErrorPtr& itemError, const QString& crashLine);
    // Before a step's first event (`step` names the step's work, as in "creating
    // albums"): an iPhoto that is not running, killed or crashed between two
    // steps or right after a (re)launch, is relaunched through
    // checkForIPhotoCrashWithError() and the relaunch logged, instead of
    // every item of the step failing against it. `firstEvent`, when given,
    // is sent here and must change nothing in iPhoto (selecting the library
    // album): when iPhoto died with it, it is sent again to the relaunched
    // one. At most VLCommitMaxRelaunchesBeforeStep relaunches; a crash they
    // cannot mend gives the error "iPhoto crashed while trying to apply
    // changes to the library “%@”" naming the step's work as not written,
    // the relaunch's error underneath. Once cancelled: the cancellation error.
    platform::ErrorPtr beginStepInIPhoto(const QString& step, const std::function<platform::ErrorPtr()>& firstEvent = {});
    static constexpr int VLCommitMaxRelaunchesBeforeStep = 3;

    // Albums, folders and keywords (steps 6 to 8, VLCommitChangesOperationAlbums.cpp:
    // createNewAlbums(), buildAlbumHierarchy(), createNewKeywords()). These
    // steps also look for a crashed iPhoto after each album, folder child and
    // keyword, and relaunch it as after an event or a photo.
    //
    // One album, folder ('fldr') or smart album ('smrt', with its archived
    // conditions as `data`) made in iPhoto through the plug-in's 'NEWA', in
    // no folder; its proxy, or null and the error of the send or the reply.
    std::shared_ptr<VLScriptAlbum> createAlbumWithName(const QString& name, platform::FourCharCode type,
                                                       const QByteArray& data, platform::ErrorPtr* error);
    // One keyword made in iPhoto through the plug-in's 'ADDK'; its proxy,
    // named by the name, or null and the error. A keyword without a name is
    // refused without asking iPhoto.
    std::shared_ptr<VLScriptKeyword> createKeywordWithName(const QString& name, platform::ErrorPtr* error);
    // End of albums, folders and keywords

    // ---- running

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

protected:
    // Sets the costs of the segments above ("executeSQLStatements" none).
    void calculateSegmentCosts() override;

    // ---- steps and hooks: each answers its error, none here

    // iPhoto not running, before the library is opened.
    virtual platform::ErrorPtr performPreProcessing();
    virtual platform::ErrorPtr createNewAlbums();
    virtual platform::ErrorPtr buildAlbumHierarchy();
    virtual platform::ErrorPtr createNewKeywords();
    virtual platform::ErrorPtr importEvents();
    virtual platform::ErrorPtr applyChangesToExistingPhotos();
    virtual platform::ErrorPtr correctAlbumOrdering();
    // After the steps: the version forms quit iPhoto and write the rest here.
    virtual platform::ErrorPtr performPostProcessing();
    // Before each batch of photo attributes.
    virtual platform::ErrorPtr prepareToCopyPhotoAttributes();
    // The snapshot event's place, after its attributes.
    virtual platform::ErrorPtr copyPlacesForEvent(VLEvent* event);
    virtual platform::ErrorPtr backupFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library);
    virtual platform::ErrorPtr restoreFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library);
    // Last of all, after the error has been handed on.
    virtual void cleanup();

    // Step 12 when not cancelled: "Restoring iPhoto prefs…", iPhoto quit when
    // it runs, then launched without launch arguments, and the front-window
    // enforcer stopped. Its errors are written to the task log and change
    // nothing of the commit's result.
    void relaunchiPhotoWithoutCustomPrefs();

    // The installed iPhoto's value of a version-table key for iPhoto libraries.
    static platform::Value versionInfoValueForKey(const QString& key);

    // Changes to existing photos
    //
    // Attributes, keywords, edited versions and album membership of photos
    // (VLCommitChangesOperationPhotos.cpp). Commit thread only.
public:
    // All changes of the photos: "Restoring photo attributes…" (or "…for
    // event “%@”…" with an event name), prepareToCopyPhotoAttributes() (its
    // error ends the call), then per photo with a permanent id its attributes
    // and keywords, then its edited version when they gave no error, then the
    // crash check with relaunching (a relaunch clears the photo's error and
    // logs "iPhoto unexpectedly quit while restoring information for the photo
    // “%@”…"); each photo's error is logged and the next follows. Photos with a
    // temporary id (their import failed) are passed over. Last, when no error
    // survived, the handled photos are added to their albums. Advances the
    // open segment by 1/count per photo when `updatingSegmentProgress`.
    platform::ErrorPtr commitChangesForPhotos(const std::vector<VLPhoto*>& photos, const QString& eventName,
                                              bool updatingSegmentProgress);

    // Whether the commit writes the attribute: "latitude" and "longitude"
    // with copyPlaces(), any other key (keywords too) when it is one of
    // photoAttributesAlwaysCopied() or the user default "preservePhoto<Key>"
    // is on (missing: off).
    bool shouldCopyPhotoAttribute(const QString& key) const;
    // A "date" moved by the daylight-saving switch correction; any other value as it is.
    platform::Value adjustPhotoAttributeValue(const platform::Value& value, const QString& key) const;

    // The photo's attributes that changed (all for a photo inserted since the
    // last save), each when shouldCopyPhotoAttribute() allows and it holds a
    // value: those of supportedBatchPhotoAttributes() in one record event, the
    // others one event each; then its keywords with "keywords" allowed and
    // changed. Each failure is logged and the next follows; a photo with a
    // temporary id is left alone.
    virtual platform::ErrorPtr copyAttributesForPhoto(VLPhoto* photo);
    // A name or text as it is written into the library: without the
    // characters XML cannot carry (NUL and the other control characters but
    // tab, line feed and carriage return), which would reach the databases
    // but not AlbumData.xml, so that the library's two files read alike. The
    // first text of a commit that loses any logs, once, that they were
    // removed. valueForLibrary() does the same to a string value and hands
    // any other value on as it is.
    QString textForLibrary(const QString& text);
    platform::Value valueForLibrary(const platform::Value& value);
    // Changes of an existing photo that iPhoto's scripting cannot make: a
    // keyword removed (with "keywords" allowed; the plug-in only assigns
    // keywords) and a move to another event (no photo attribute names the
    // event). Never dropped in silence: each is logged through logError()
    // with the photo and what was not written, and counted under
    // "changesNotWritten" for the completion message. They do not end the
    // commit, with or without a log.
    void logChangesNotWritten(VLPhoto* photo);
    // One attribute on the photo's proxy; counts "photosFlagged" or
    // "photosHidden" when that worked and the value written is yes.
    virtual platform::ErrorPtr copyAttributeForPhoto(const QString& key, VLPhoto* photo);
    // 'ASSK' of the keywords to the photo; counts "photosAssignedKeyword".
    platform::ErrorPtr assignKeywords(const std::vector<VLKeyword*>& keywords,
                                      const std::shared_ptr<VLScriptPhoto>& scriptPhoto);
    // The edited version of a photo just imported ('EDIT' with its current
    // file, edit state and edit list; failure 1615); for a photo that existed,
    // a current file replaced in the snapshot is the error "Cannot perform
    // replacement for photo “%@”.". True when iPhoto's thumbnail of the photo
    // needs a refresh. A photo with a temporary id raises.
    virtual bool copyOriginalForPhoto(VLPhoto* photo, platform::ErrorPtr* error);
    // It has an original and a current file, unless edit state 4 without edit list.
    virtual bool shouldCopyOriginalForPhoto(VLPhoto* photo);
    // Turned (rotation not 0) with edit state 0 or 4.
    bool shouldUpdateThumbnailForPhoto(VLPhoto* photo) const;

    // The photos into the albums ('albm', 'flag') that now list them and
    // did not when last saved, then into the trash. Each album's error is
    // logged; the trash's error is the result.
    platform::ErrorPtr addPhotosToAlbums(const std::vector<VLPhoto*>& photos);
    // The photos that the album lists now and did not when last saved: into
    // iPhoto's trash 25 per 'TRSH' (the error of every batch but the last is
    // logged, the last one's is the result), or into the album by one 'ADD '
    // (counted as "photosAddedToAlbum" for albums, as "photosFlagged" for
    // the flagged album where the commit does not write the flagged
    // attribute).
    // A photo whose place in the list has no matching photo of the album is
    // logged as not added; a new album iPhoto did not create (its id still
    // temporary) takes none, and that is the error.
    platform::ErrorPtr addPhotos(const std::vector<VLPhoto*>& photos, VLAlbum* album);
    // Selects the snapshot's library album in iPhoto ('iPho'/'isal').
    platform::ErrorPtr selectLibraryAlbum();
    // The proxy's cache or set-property operation, run as a sub-operation.
    platform::ErrorPtr cacheKeyPath(const QString& keyPath, const std::shared_ptr<CUScriptObject>& scriptObject);
    platform::ErrorPtr setPropertyValue(const platform::Value& value, const QString& key,
                                        const std::shared_ptr<CUScriptObject>& scriptObject);
    // End of changes to existing photos

    // Deferred SQL and face databases
    //
    // Statements queued per database file and run after iPhoto has quit, the
    // face databases backed up before iPhoto opens the library and put back
    // before the faces are copied, and the face and place copies
    // (VLCommitChangesOperationDatabases.cpp). Commit thread only. Every write
    // into the library holds its write lock (VLLibraryWriteLock).
public:
    // Queues the statement with its arguments for the file at
    // `databasePath`, in the operation kept for that path (made on first use).
    void addSQLStatement(const QString& statement, const platform::ValueArray& arguments, const QString& databasePath);
    // In the segment "executeSQLStatements": "Restoring photo attributes…",
    // iPhoto quit (also with nothing queued; its error ends the step before
    // any file is written), then each file's statements as a sub-operation
    // with an equal share. Each file's error is logged and the next file
    // follows; a cancellation, or an error without a task log, stops.
    platform::ErrorPtr executeSQLStatements();
    // The backup beside a face database: its path with ".varnbak" added.
    QString backupPathForFaceDatabasePath(const QString& path) const;
    // Backs the face database at `path` up beside it before iPhoto opens the
    // library: with iPhoto quit and the library locked, through SQLite's
    // backup (a hot journal a killed iPhoto left is rolled back first, never
    // copied) into a temporary sibling, renamed over the backup when whole;
    // a library without that database gets a copy of the empty database
    // resource `name`.`type` the same way. A kill never leaves half a backup.
    platform::ErrorPtr backupFacesDatabaseAtPath(const QString& path, const QString& name, const QString& type);
    // Puts the backup back at `path` (nothing without a backup): with the
    // library locked, the database's journal is settled (a hot one rolled
    // back into the file it belongs to, then removed, so it can never be
    // replayed into the backup), then the backup is renamed over the
    // database in one step. The backup stays until that rename: a kill
    // leaves iPhoto's database or the backup's, never none. iPhoto must have
    // quit already (executeSQLStatements()).
    platform::ErrorPtr restoreFacesDatabaseToPath(const QString& path);
    // In the segment "copyFaces": the destination's face databases restored
    // (restoreFacesDatabaseForLibrary()), then "Copying faces…" and the
    // faces copied (VLCopyFacesOperation) filling the segment.
    platform::ErrorPtr copyFacesToDestination();
    // In the segment "regenFaceThumbs": "Regenerating face thumbnails…",
    // then iPhoto asked to rebuild the face tiles of the photos inserted
    // since the last save that have a face and a permanent id
    // (VLRegenerateThumbnailsOperation, filling the segment), relaunched
    // after every "faceThumbRelaunchInterval" photos (user default; unset,
    // 0 or below: never).
    platform::ErrorPtr regenerateFaceThumbnails();
    // In the segment "copyPlaces": the places copied (VLCopyPlacesOperation)
    // filling the segment; true without an error. `userPlacesOnly` is not
    // consulted: the copy decides which places it copies.
    bool copyPlacesToDestinationWithError(platform::ErrorPtr* error, bool userPlacesOnly);
    // End of deferred SQL and face databases

    // New events
    //
    // Step 9, importEvents() (VLCommitChangesOperationEvents.cpp): each event
    // new in the snapshot comes into iPhoto as one import of its new photos'
    // files. Commit thread only.
public:
    // One new event: its new photos shown in the library are imported; with
    // an imported event, the snapshot event takes iPhoto's event (proxy and
    // id), its attributes and place are written, its photos are matched to
    // iPhoto's and their own changes applied. After an import iPhoto's crash
    // is looked for: a relaunch clears the event's error and logs "iPhoto
    // unexpectedly quit while copying the event “%@”…". Nothing to import
    // is no error.
    platform::ErrorPtr importEvent(VLEvent* event);
    // The file iPhoto imports the photo from: its original, else its current
    // file; null when it has neither on disk.
    QString pathToImportForPhoto(VLPhoto* photo) const;
    // Imports the files of the photos that have one as one event named
    // `eventName` and counts "photosImported" and "photosImportFailed". The
    // imported event's proxy, with the index map (entry i: the position
    // among the files imported of the file that became the event's i-th
    // photo); null without error when no photo has a file. `commandSent`,
    // when given, tells whether iPhoto was sent the import command: a failed
    // import that never sent it brought nothing into the library.
    std::shared_ptr<VLScriptEvent> importPhotos(const std::vector<VLPhoto*>& photos, const QString& eventName,
                                                std::shared_ptr<ZRIndexMap>* photoIndexMap, platform::ErrorPtr* error,
                                                bool* commandSent = nullptr);
    // Gives each imported photo iPhoto's photo (proxy and id) by the index
    // map, then rewrites the temporary ids of those photos in the photo
    // lists of the albums ('albm') and the flagged album. The files are
    // those the last importPhotos() of these photos sent, so that a file that
    // went away meanwhile cannot shift one photo onto another's. A null map
    // raises.
    platform::ErrorPtr mapPhotos(const std::vector<VLPhoto*>& photos, const std::shared_ptr<VLScriptEvent>& scriptEvent,
                                 const std::shared_ptr<ZRIndexMap>& indexMap);
    // "Restoring info for event “%@”", then copyAttributeForEvent() for each
    // of supportedEventAttributes(), each error logged.
    platform::ErrorPtr copyAttributesForEvent(VLEvent* event);
    // The event's value of the key on iPhoto's event; a key without value
    // is passed over.
    virtual platform::ErrorPtr copyAttributeForEvent(const QString& key, VLEvent* event);

private:
    // The photos of the last importPhotos() and, in order, those whose files it sent.
    std::vector<VLPhoto*> m_importedPhotos;
    std::vector<VLPhoto*> m_importedPhotoSources;
    // End of new events

private:
    const std::shared_ptr<VLArchive> m_destinationArchive;
    const std::shared_ptr<VLScriptApplication> m_scriptApplication;
    std::map<QString, std::shared_ptr<VLExecuteSQLStatementsOperation>> m_executeSQLStatementOperations;
    mutable std::mutex m_statsMutex;
    std::shared_ptr<VLTransferStats> m_transferStats;
    std::atomic<bool> m_removedCharactersLogged{false};
    std::atomic<bool> m_copyFaces{false};
    std::atomic<bool> m_copyPlaces{false};
    mutable std::mutex m_alwaysCopiedMutex;
    QStringList m_photoAttributesAlwaysCopied;
    // The version table's attribute lists by key, once read.
    QStringList attributeListForKey(const QString& key) const;
    mutable std::mutex m_attributeListsMutex;
    mutable std::map<QString, QStringList> m_attributeLists;
};

// Makes the commit classes the version table names known by name. They are
// only ever made by name, so without this reference the linker would drop
// them. Any thread; idempotent.
void registerCommitChangesClasses();
