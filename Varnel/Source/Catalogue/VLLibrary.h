#pragma once

// One library of the catalogue: a folder that holds an iPhoto or Aperture
// library. It knows where the library is and what kind it is, owns the
// library's display snapshot (displayArchive(), made by
// createDisplayArchive()), and records where that snapshot's store file lies
// (sqlStoreURL()), so that the cached-store reader finds it at the next start.
//
// Snapshot store files live in the application's caches folder:
// "Library Data" for display snapshots, "Preview Cache" for transfer
// snapshots. Neither folder need exist.
//
// A library is found again after its folder moved: it keeps a bookmark of
// the folder (VLLibraryBookmark), renewed whenever the path is set to an
// existing folder, and updatePathWithAutoMount() follows links, aliases and
// the bookmark. It knows where each of the library's files lies (the path
// operations build every path from path() at each call), measures the
// folder's size in the background, and holds the saved copy of iPhoto's
// preferences that belongs to it ("com.apple.iPhoto.plist" in the folder).
//
// Catalogue record (infoDictionary()): "path", "name", "GUID",
// "savedViewState", "bookmarkData", "sqlStorePath"; each only when it has a
// value.
//
// Held as std::shared_ptr (create() or make_shared): the snapshot refers back
// to it. Observable keys: those of VLListItem plus "path", "bookmarkData",
// "sqlStoreURL" and "size" (its sizeError() is set when "size" changes);
// "savedViewState" is heard when set through setValue(). Changes of the
// path, catalogue and creation on the main thread; the path operations,
// the checks, bookmarkData(), currentPrefs(),
// savedPrefs() and sizeOperation() from any thread.

#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "SharedParts/SupportRequest/ZRSupportLibraryObject.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Desktop/Pasteboard.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace platform {
class AEDescriptor;
class AEScriptCommand;
class DispatchQueue;
class Notification;
class NotificationObserverToken;
} // namespace platform

class VLAlbum;
class VLEvent;
class VLLibrary;
class VLLibraryManager;
class VLPhoto;
class VLPreferences;
class ZRCalculateFolderSizeOperation;
class ZRFileWatcher;
class ZRVersionNumber;

// Told when iPhoto has changed a library's AlbumData.xml on disk (the
// library browsing pane adopts it). Called on the main thread.
class VLLibraryChangeObserver
{
public:
    virtual ~VLLibraryChangeObserver() = default;
    virtual void libraryDidChange(VLLibrary& library) = 0;
};

// Codes of canOpenWithError() in VLErrorDomain.
inline constexpr std::int64_t VLLibraryTooNewError = 1000;
inline constexpr std::int64_t VLLibraryInUseError = 1100;
inline constexpr std::int64_t VLLibraryMissingError = 1103;
inline constexpr std::int64_t VLInvalidLibraryError = 1105;

class VLLibrary : public VLListItem, public ZRSupportLibraryObject
{
    PLATFORM_OBJECT(VLLibrary, VLListItem)

public:
    using PathUpdateCompletionHandler = std::function<void(bool changed, const platform::ErrorPtr& error)>;

    // A bare record without path, GUID or snapshot; create() makes real ones.
    VLLibrary();
    ~VLLibrary() override;

    // What create() does on a bare record made with make_shared, so that
    // subclasses made by class name (the virtual library) start the same way.
    // False for a path that is not absolute.
    bool initWithPath(const QString& path);
    bool initWithInfoDictionary(const platform::ValueDictionary& infoDictionary);

    // A library for the folder: "~" expanded; null unless the path is then
    // absolute and longer than "/". Type from the folder, name its display
    // name without "photolibrary", a new GUID, located again at once, with a
    // new display snapshot. Main thread.
    static std::shared_ptr<VLLibrary> create(const QString& path);
    // A library from its catalogue record; null when its path is not
    // absolute. The stored bookmark is kept only while the folder is missing.
    static std::shared_ptr<VLLibrary> create(const platform::ValueDictionary& infoDictionary);

    // The catalogue record.
    platform::ValueDictionary infoDictionary() const;
    // The base entries plus "path" and "GUID".
    platform::ValueDictionary debugDictionary() const override;

    // "<caches>/<bundle id>/Library Data" and ".../Preview Cache".
    static QString sqlStoreCacheDirectory();
    static QString previewSqlStoreCacheDirectory();

    // Makes the display snapshot: of kind 0, its context made on the main
    // thread, an SQLite store when the default "archiveUseSQLiteStore" says so.
    virtual void createDisplayArchive();

    // The list item's name, which a support request shows for the library.
    QString name() const override { return VLListItem::name(); }

    // Absolute path of the library folder.
    QString path() const;
    // Nothing for the present path. Otherwise stores it, renews the bookmark
    // (none when the folder is missing), takes the saved preference set of
    // the new folder and creates its default preferences when needed.
    void setPath(const QString& path);
    QUrl URL() const { return QUrl::fromLocalFile(path()); }
    void setURL(const QUrl& url) { setPath(url.toLocalFile()); }

    // The bookmark of the folder; empty when it was missing when the path was set.
    QByteArray bookmarkData() const;
    void setBookmarkData(const QByteArray& data);

    // Finds the folder again: links and aliases along the path first, then the
    // bookmark. True when the path changed. The path stays when the folder
    // found lies in a trash folder or is another catalogued library's. The
    // bookmark's error (a folder not found, a volume not mounted) goes to
    // *error. Volumes are never mounted, whatever autoMount says; presentUI
    // has nothing to show here. With a queue the work runs there, the
    // handler hears its outcome there, and the call answers false at once.
    bool updatePathWithAutoMount(bool autoMount, bool presentUI, const std::shared_ptr<platform::DispatchQueue>& queue,
                                 const PathUpdateCompletionHandler& completionHandler, platform::ErrorPtr* error);
    // How long the bookmark's search for a moved folder may take.
    static void setBookmarkSearchTimeLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds bookmarkSearchTimeLimit();

    // The catalogue that holds the library; not owned. Leaving the catalogue
    // (null) cancels the size computation and every load of the snapshot.
    std::shared_ptr<VLLibraryManager> libraryManager() const { return m_libraryManager.lock(); }
    void setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager);

    // The version of the application that last wrote the library, kept in the
    // display snapshot and read from the folder when the snapshot has none.
    std::shared_ptr<ZRVersionNumber> versionNumber() const;
    virtual bool isVirtual() const { return false; }

    // ---- the row of the source list (main thread)

    // "iPhoto Libraries": every library sits under this group.
    QString groupIdentifier() const override;
    // Not while the library is open in iPhoto.
    bool canEditName() const override;
    // "Opening…" while the catalogue opens the library in iPhoto, else
    // "Open" while it is open there, else none.
    QString statusMessage() const override;
    // The desktop's control text colour while the folder exists, red otherwise.
    QColor nameColor() const override;
    // The application's image "library".
    QIcon icon() const override;

    // ---- drops on the row (main thread)
    //
    // Both calls make the same judgement of the dragged pasteboard:
    //   - albums or events (else photos): a copy when every one of them is
    //     found in the display snapshot of a catalogued library other than
    //     this one; one of this library's own refuses the drop;
    //   - file URLs holding library folders: a merge when they are exactly
    //     one library folder other than this one, and nothing else;
    //   - other file URLs: an import when each is a folder or a file the
    //     photo class accepts for import;
    //   - anything else: no drop.

    platform::DragOperation validateDrop(const platform::DraggingInfo& info) const override;
    // Carries out what validateDrop() accepts and only that: a copy or
    // import item (started from the main operation queue after this call;
    // a start that fails shows its error and finishes the item), or a merge
    // item of the dropped library, catalogued first (errors of adding are
    // shown through the row's delegate), waiting for the user. True with
    // the new item in *newListItem. False with *error null for a drop the
    // judgement refuses, with an error when the transfer is not there.
    bool acceptDrop(const platform::DraggingInfo& info, std::shared_ptr<VLListItem>* newListItem,
                    platform::ErrorPtr* error) override;

    // ---- the pasteboard
    //
    // A library travels as a reference to its GUID (VLPasteboardReference,
    // kind 'libr'); reading one back finds the catalogued library, never
    // makes one.

    // "com.quillfen.varn.library".
    static QString pasteboardType();
    static QStringList readableTypesForPasteboard() { return {pasteboardType()}; }
    QStringList writableTypesForPasteboard() const { return {pasteboardType()}; }
    // The reference for the library type; null for other types and for a
    // GUID a reference cannot carry.
    QByteArray pasteboardPropertyListForType(const QString& type) const;
    // The library of the catalogue (the shared one when null) whose GUID the
    // data names; null for another type, data that is not a library
    // reference, or a GUID the catalogue does not hold.
    static std::shared_ptr<VLLibrary> libraryFromPasteboardPropertyList(
        const QByteArray& data, const QString& type, const std::shared_ptr<VLLibraryManager>& manager = {});
    // Each library of the catalogue (the shared one when null) that the
    // pasteboard's library references name, once, in their order.
    static std::vector<std::shared_ptr<VLLibrary>> librariesFromPasteboard(
        const QMimeData& pasteboard, const std::shared_ptr<VLLibraryManager>& manager = {});

    // ---- scripting (main thread)
    //
    // A library is an element "libraries" of the application's scripting,
    // named by its GUID (VLScriptingServer serves it on the session bus).

    // The library's name in scripts: a 'libr' of the application by unique ID,
    // its GUID.
    platform::AEDescriptor objectSpecifier() const;
    // The display snapshot's albums, photos or events, each in id order,
    // after the snapshot was loaded on this thread if the library changed
    // since it was read; none when the snapshot cannot be loaded.
    std::vector<VLAlbum*> scriptingAlbums();
    std::vector<VLPhoto*> scriptingPhotos();
    std::vector<VLEvent*> scriptingEvents();
    // The snapshot's photo whose id is the identifier's integer value; null
    // when none or not loaded. Loads nothing.
    VLPhoto* valueInScriptingPhotosWithUniqueID(const QString& identifier) const;
    // The script's open command: suspends it and has the catalogue open the
    // library in iPhoto (not brought to the front, its volume mounted when
    // needed); the command resumes when the opening ended, carrying the
    // error's code and text, if any, as its script error.
    void handleOpenScriptCommand(const std::shared_ptr<platform::AEScriptCommand>& command);

    // ---- checks (any thread)

    // A library by its extension ("varndb", "photolibrary", "aplibrary",
    // whether or not the folder exists), else by one of the files iPhoto and
    // Aperture keep at the top of a library.
    static bool isValidLibraryAtPath(const QString& path);
    // Sorts the URLs, in order, into libraries and the rest; either list may be omitted.
    static void separateFileURLs(const QList<QUrl>& urls, QList<QUrl>* validLibraries, QList<QUrl>* nonLibraries);

    // The folder is there.
    bool libraryExists() const;
    // The catalogue's active library (iPhoto's current one).
    bool isActive() const;
    // Active while iPhoto runs.
    virtual bool isOpen() const;
    // Another process holds the lock file "iPhotoLock.data", or the file is
    // there but cannot be opened for reading and writing. No lock file: false.
    // This process's own write lock (VLLibraryWriteLock) does not count.
    virtual bool isInUse() const;
    // The same probe for the library at `libraryPath`, without a catalogue
    // entry: true only while another process holds the lock (a lock file
    // that is missing or cannot be opened counts as free).
    static bool isLockedByAnotherProcess(const QString& libraryPath);
    // True when the library can be opened in iPhoto. Otherwise *error is, in
    // this order of tests: 1103 the folder is missing, 1105 no library, 1000
    // too new for the installed iPhoto, 1100 the lock is held by another
    // process (not tested while the library is open in the running iPhoto),
    // or the POSIX error that kept the lock file from being opened.
    virtual bool canOpenWithError(platform::ErrorPtr* error) const;

    // ---- users: the task list items working on the library (counted, not owned)

    void startBeingUsedByListItem(const std::shared_ptr<VLListItem>& item);
    // One use of the item, or every use with removeAllUsages.
    void stopBeingUsedByListItem(const std::shared_ptr<VLListItem>& item, bool removeAllUsages);
    bool isBeingUsedByListItem(const std::shared_ptr<VLListItem>& item) const;
    // The distinct items with uses (those still alive).
    std::set<std::shared_ptr<VLListItem>> beingUsedByListItems() const;

    // Deletes the "Import" folder with its contents; the deletion's error.
    platform::ErrorPtr clearImportFolder();

    // ---- display snapshot

    // Asks the snapshot, from the default-priority global queue, to load in
    // the background when the library changed since it was read.
    void loadDisplayArchiveIfNecessary();
    // Deletes the recorded store file (and its journal), then loads the
    // snapshot again in the background, forced, whether or not the library changed.
    void loadDisplayArchiveIgnoringCache();

    // ---- change observers (main thread)

    // The first observer starts a watcher of AlbumData.xml; the set keeps its
    // members, each once.
    void addLibraryChangeObserver(const std::shared_ptr<VLLibraryChangeObserver>& observer);
    // The last one to leave stops the watcher.
    void removeLibraryChangeObserver(const std::shared_ptr<VLLibraryChangeObserver>& observer);
    std::shared_ptr<ZRFileWatcher> packageWatcher() const { return m_packageWatcher; }
    // Follows ZRFileDidChangeNotification of the new watcher (none for null).
    void setPackageWatcher(const std::shared_ptr<ZRFileWatcher>& watcher);
    // Tells every change observer.
    void albumXMLFileDidChange(const platform::Notification& notification);

    // ---- iPhoto's preferences

    // The set that applies now: the global one while the library is active,
    // the saved copy otherwise (set by the catalogue).
    std::shared_ptr<VLPreferences> currentPrefs() const;
    void setCurrentPrefs(const std::shared_ptr<VLPreferences>& prefs);
    // The saved copy in the folder.
    std::shared_ptr<VLPreferences> savedPrefs() const;
    void setSavedPrefs(const std::shared_ptr<VLPreferences>& prefs);
    // ---- making the library iPhoto's current one (any thread)

    // Asks the library's catalogue to write a saved copy with the library's
    // path into an existing folder that has none or one that is no
    // dictionary; its error. A library outside any catalogue does nothing:
    // it gets its copy when it is made current from its catalogue.
    virtual platform::ErrorPtr createDefaultPrefsIfNecessary();
    // Points "iPhotoRecentDatabases" of iApps' preference file at the
    // library's AlbumData.xml, keeping the file's other keys and its form
    // (XML for a new file). On failure the file stays as it was, the error
    // is logged and returned (22 for a file that is no property-list
    // dictionary or a dictionary that cannot be written).
    platform::ErrorPtr updateiAppsPrefsFile();
    // Copies iPhoto's global preference file over the saved copy, unless the
    // global file is missing or empty; the copy's error. The saved set then
    // reads its file again.
    virtual platform::ErrorPtr saveData();
    // Makes the library iPhoto's current library: refused with POSIX EBUSY
    // (16) while iPhoto runs, nothing written then; else the saved copy
    // (created when missing) takes the library's path and replaces iPhoto's
    // whole domain, iApps points at the library (a failure there is logged
    // and the switch goes on), an interrupted iPhoto 9 upgrade is undone
    // and stub face databases go.
    virtual platform::ErrorPtr makeActive();
    // Undoes an interrupted iPhoto 9 upgrade, trying the second table of
    // names only when the first found nothing to do.
    void resetInterruptedIPhoto9Upgrade();
    // True when the folder held an interrupted upgrade (all interrupted
    // names present, those with a target name larger than 8192 bytes, and
    // not every backup name in "Backup") and the repair ran: stub files
    // (below 8192 bytes) go, the interrupted files take their target names.
    // A stub target is replaced by renaming over it in one step; no other
    // move replaces anything. Every delete, move and failure is logged.
    bool resetInterruptedIPhoto9UpgradeWithBackupFilenames(const QStringList& backupFilenames,
                                                           const QStringList& interruptedFilenames,
                                                           const QStringList& originalFilenames);
    // Deletes "face.db" and "face_blob.db" of a library that iPhoto 8 would
    // upgrade when each of them that exists is the stub iPhoto writes (known
    // by its MD5 digest).
    void removeStubFacesDatabaseIfAppropriate();
    // The digests (32 hexadecimal digits) that mark the stub forms of
    // "face.db" and "face_blob.db"; tests set their own and restore these.
    struct StubFacesDigests
    {
        QString faceDatabase;
        QString faceBlobDatabase;
    };
    static StubFacesDigests stubFacesDatabaseDigests();
    static void setStubFacesDatabaseDigests(const StubFacesDigests& digests);

    // ---- size

    // Starts measuring the folder on the low-priority queue unless a size is
    // known or a measurement runs; the outcome is set on the main thread.
    virtual void calculateSizeIfNecessary();
    // The outcome then is a cancellation error without a size.
    void cancelSizeCalculation();
    // Allocated bytes of the folder tree; none until measured.
    std::optional<std::int64_t> size() const { return m_size; }
    platform::ErrorPtr sizeError() const { return m_sizeError; }
    std::shared_ptr<ZRCalculateFolderSizeOperation> sizeOperation() const;
    // Forgets the size and its error (the library changed), telling observers
    // of "size"; a measurement under way still sets its outcome. Main thread.
    void resetSize();

    // ---- files of the library (inside path())

    QString savedPrefsPath() const;
    QString checksumDatabasePath() const;
    QString albumXMLPath() const;
    QString albumXML2Path() const;
    QString apertureXMLPath() const;
    // Always in "Database".
    QString tmSyncPath() const;
    QString mainDatabasePath() const;
    QString auxDatabasePath() const;
    QString iPhoto8FacesDatabasePath() const;
    QString iPhoto8FaceBlobDatabasePath() const;
    QString importFolderPath() const;
    QString libraryLockPath() const;
    QString iPhoto9AlbumXML2Path() const;
    QString iLifeSharedPath() const;
    QString iPhoto9LibraryDatabasePath() const;
    QString iPhoto92LibraryDatabasePath() const;
    QString currentIPhoto9LibraryDatabasePath() const;
    QString currentIPhoto9PropertiesDatabasePath() const;
    QString currentIPhoto9FacesDatabasePath() const;
    QString currentIPhoto9ImageProxiesDatabasePath() const;
    QString currentIPhoto9HistoryDatabasePath() const;
    QString mastersDirectoryPath() const;
    QString previewsDirectoryPath() const;
    QString thumbnailsDirectoryPath() const;
    // Databases lie in "Database/apdb" from iPhoto 9.1.5 and Aperture 3.2 on,
    // and when the version cannot be read; in "Database" before.
    bool databaseInApdbFolder() const;
    QString databasePathForFilename(const QString& filename, bool inApdbFolder) const;
    QString databasePathForFilename(const QString& filename) const;
    // The 32 files a support request or a data archive collects, whether or not they exist.
    QStringList allDataFilePaths() const;

    // Identifies the catalogued library (its key in the catalogue's snapshot cache).
    QString GUID() const { return m_GUID; }
    void setGUID(const QString& GUID);

    VLLibraryType libraryType() const { return m_libraryType; }
    void setLibraryType(VLLibraryType libraryType);

    // File URL of the display snapshot's store file; empty when there is none.
    virtual QUrl sqlStoreURL() const;
    void setSqlStoreURL(const QUrl& url);

protected:
    // Sets a known size at once (no measurement), telling observers of "size".
    void setSize(std::int64_t size);

private:
    enum class LockState { Free, Held, Unavailable };
    // The state of "iPhotoLock.data"; *openErrno tells why it could not be opened.
    LockState probeLibraryLock(int* openErrno) const;
    static LockState probeLockFile(const QString& lockPath, int* openErrno);
    void startPackageWatcher();
    // The store's URL as text, for key-value coding of "sqlStoreURL".
    QString sqlStoreURLString() const { return sqlStoreURL().toString(); }
    QString pathInLibrary(const QString& relative) const;
    void finishSizeCalculation(const std::shared_ptr<ZRCalculateFolderSizeOperation>& operation);

    mutable std::mutex m_mutex;  // the path, bookmark, preference sets and size operation
    QString m_path;
    QByteArray m_bookmarkData;
    std::shared_ptr<VLPreferences> m_currentPrefs;
    std::shared_ptr<VLPreferences> m_savedPrefs;
    std::optional<std::int64_t> m_size;
    platform::ErrorPtr m_sizeError;
    std::shared_ptr<ZRCalculateFolderSizeOperation> m_sizeOperation;
    // Set when the running size operation is cancelled, even if its work
    // was already done: its outcome then arrives as a cancellation.
    bool m_sizeCancelled = false;
    std::weak_ptr<VLLibraryManager> m_libraryManager;
    QString m_GUID;
    VLLibraryType m_libraryType = VLLibraryTypeIPhoto;
    QUrl m_sqlStoreURL;

    // Uses by list item, by identity.
    struct Use
    {
        std::weak_ptr<VLListItem> item;
        int count = 0;
    };
    mutable std::mutex m_usesMutex;
    std::map<const VLListItem*, Use> m_uses;

    std::map<const VLLibraryChangeObserver*, std::shared_ptr<VLLibraryChangeObserver>> m_changeObservers;
    std::shared_ptr<ZRFileWatcher> m_packageWatcher;
    std::shared_ptr<platform::NotificationObserverToken> m_packageWatcherToken;
};
