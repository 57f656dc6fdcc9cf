#pragma once

// The catalogue: the ordered list of the photo libraries the user works
// with, kept across runs in the application's defaults under "libraries"
// (one catalogue record per library, in list order). It owns its library
// records (each points back to it without owning it), knows which of them is
// iPhoto's current ("active") library and follows iPhoto when the user
// switches libraries there, keeps the record of the one open-library task
// that may run at a time, keeps the loaded display snapshots of its
// libraries in a small cache, and clears snapshot store files that no
// catalogued library refers to.
//
// Start-up (create(), sharedManager()): iPhoto's global preference set,
// the cache limit, the stored list (iPhoto's current library appended when
// it is not in it, even when its folder is missing; of two records of one
// folder (VLLibraryIdentity) the first wins), store cleanup, the
// observations, the active library.
// Loading does not save; every later change of the list or of a library's
// name, path, saved view state, bookmark or store location saves the whole
// list at once while autosave() is on. A test catalogue
// (loadLibrariesFromTestRepository()) turns autosave off.
//
// Display-snapshot cache: each catalogued library is observed for
// "displayArchive.isLoaded"; a snapshot that becomes loaded enters the
// cache under the library's GUID at cost 1. The cost limit is the default
// "displayArchiveCacheLimit" capped at 2 (0 or below: no limit), so it
// counts snapshots; evicted snapshots drop their content when nobody uses it.
//
// Observable keys: "libraries" (indexed changes), "activeLibrary",
// "libraryBeingOpened". Held as std::shared_ptr. The list, the active
// library and the open-library record belong to the main thread.

#include "Platform/Foundation/Cache.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class VLLibrary;
class VLOperation;
class VLPreferences;

class VLLibraryManager : public platform::Object
{
    PLATFORM_OBJECT(VLLibraryManager, platform::Object)

public:
    // An empty catalogue with its snapshot cache and autosave on; no
    // start-up. create() is the catalogue the program uses.
    VLLibraryManager();
    ~VLLibraryManager() override;

    // The shared catalogue, made with create() on first use. Main thread.
    static std::shared_ptr<VLLibraryManager> sharedManager();
    // A catalogue after start-up (see the class comment). It is the shared
    // one from before its libraries are loaded, so that code reached while
    // loading finds it.
    static std::shared_ptr<VLLibraryManager> create();
    // Forgets the shared catalogue; for tests.
    static void resetSharedManagerForTesting();

    // ---- the stored list

    // Replaces the list with records made from the entries (a virtual
    // library for the extension "varndb", exactly; entries that give no
    // record and repeated paths are dropped), iPhoto's current library
    // appended when asked and missing; links and observes each. No save.
    void loadLibraries(const platform::ValueArray& entries, bool includeActiveLibrary);
    // Loads "LibraryInfo.plist" of the folder ("libraries"; relative paths
    // from the folder) without iPhoto's current library; autosave off.
    void loadLibrariesFromTestRepository(const QString& folder);
    // With autosave on: every record under "libraries", synchronized at once.
    void saveLibraryList();
    void libraryChanged() { saveLibraryList(); }
    bool autosave() const { return m_autosave; }
    void setAutosave(bool autosave) { m_autosave = autosave; }

    // ---- the list (main thread)

    // A copy of the list; any thread (the list changes on the main thread only).
    std::vector<std::shared_ptr<VLLibrary>> libraries() const;
    // Reorders the catalogued libraries (no links, no observations) and saves.
    void setLibraries(const std::vector<std::shared_ptr<VLLibrary>>& libraries);
    std::uint32_t countOfLibraries() const;
    std::shared_ptr<VLLibrary> objectInLibrariesAtIndex(std::uint32_t index) const;
    // The catalogued library whose GUID is `GUID` (the scripting lookup of
    // "libraries" by unique identifier); null when none.
    std::shared_ptr<VLLibrary> libraryWithGUID(const QString& GUID) const;
    // insertObjectInLibrariesAtIndex() at the end.
    void addLibrary(const std::shared_ptr<VLLibrary>& library);
    // Links the library, begins its snapshot observation, saves.
    void insertObjectInLibrariesAtIndex(const std::shared_ptr<VLLibrary>& library, std::uint32_t index);
    // Ends the snapshot observation, unlinks the library, saves.
    void removeObjectFromLibrariesAtIndex(std::uint32_t index);
    // Both of the above for the two libraries, then saves.
    void replaceObjectInLibrariesAtIndex(std::uint32_t index, const std::shared_ptr<VLLibrary>& library);

    // ---- iPhoto's current library

    // The library whose folder is iPhoto's current library folder (compared
    // as VLLibraryIdentity); null when none. Any thread. The answer is kept
    // while iPhoto's current path, the list and every library's path stay as
    // they were: each row asks it when drawn, and comparing folders means a
    // path resolution per library.
    std::shared_ptr<VLLibrary> activeLibrary() const;
    // A catalogued library's path changed; the kept answer is stale. Any thread.
    void libraryPathDidChange();
    // The active one takes the global preference set. With none, every
    // library locates its folder again on a worker queue (the window never
    // waits for a disk search); when all have answered, the active library
    // is announced again and takes the set. Main thread.
    void refreshActiveLibrary();
    // Libraries are locating their folders for refreshActiveLibrary(). Main thread.
    bool isRelocatingLibraries() const;
    // Asks the active library to save its data (its outcome is not looked
    // at), then makes the given library iPhoto's current one; that step's error.
    platform::ErrorPtr makeLibraryActive(const std::shared_ptr<VLLibrary>& library);
    // iPhoto's global preference set.
    std::shared_ptr<VLPreferences> iPhotoPrefs() const { return m_iPhotoPrefs; }
    void setIPhotoPrefs(const std::shared_ptr<VLPreferences>& prefs);
    // Follows iPhoto's own switch of libraries: the library that was current
    // goes back to its saved preferences, the new active one takes the global set.
    void iPhotoPrefsChanged(VLPreferences& prefs, const QString& keyPath, const platform::KeyValueChange& change);

    // ---- the open-library task (main thread)

    // Records the open-library task and its library, which shows the task as
    // its own; when one is recorded already, nothing changes and the answer
    // is the error naming both libraries.
    platform::ErrorPtr beginOpenLibraryOperation(const std::shared_ptr<VLOperation>& operation,
                                                 const std::shared_ptr<VLLibrary>& library);
    void endOpenLibraryOperation();
    std::shared_ptr<VLOperation> openLibraryOperation() const;
    std::shared_ptr<VLLibrary> libraryBeingOpened() const;

    // Opens the library in iPhoto with a VLOpenLibraryOperation on the shared
    // task queue and returns at once. The handler hears the task's error
    // (null on success) on the thread where the task finished, not
    // necessarily the main thread. Any thread.
    using OpenLibraryCompletionHandler = std::function<void(const platform::ErrorPtr& error)>;
    void openLibrary(const std::shared_ptr<VLLibrary>& library, bool activateAfterLaunch, bool autoMount,
                     const OpenLibraryCompletionHandler& completionHandler);

    // ---- adding, creating and removing libraries (main thread)
    //
    // Every refusal is an error of VLErrorDomain that the caller presents;
    // where the user can act, its recovery options carry the action out.

    // Told of the error that stopped an addition (the caller presents it).
    using AddErrorHandler = std::function<void(const platform::ErrorPtr& error)>;
    // Told of a refused or failed removal, or null when the user cancelled
    // the warning; not called when the library was removed.
    using RemovalCompletionHandler = std::function<void(const platform::ErrorPtr& error)>;

    // Catalogues the paths in order; the records added or already catalogued.
    // A path in a trash folder gives 1106, whose "OK" and "Reveal Library" go
    // on with the paths after it. With a handler the first error goes to it
    // and the paths after it wait for such an option; without one a failing
    // path is skipped.
    std::set<std::shared_ptr<VLLibrary>> addLibrariesFromPaths(const QStringList& paths,
                                                               const AddErrorHandler& errorHandler);
    // The catalogued record of the path's folder (VLLibraryIdentity), else,
    // when createLibrary, a new one (a virtual library for the extension
    // "varndb"; with createFolder a new library folder first) appended to the
    // list, unless the folder it settled on is catalogued already. The
    // permission check runs first for a record that may be made from an
    // existing folder, and its error means no record, even a catalogued one.
    // Making a record off the main thread is an internal inconsistency.
    std::shared_ptr<VLLibrary> libraryWithPath(const QString& path, bool createLibrary, bool createFolder,
                                               platform::ErrorPtr* error);
    std::shared_ptr<VLLibrary> libraryWithPath(const QString& path, bool createLibrary, bool createFolder,
                                               bool checkPermissions, platform::ErrorPtr* error);
    // 1609 when the folder cannot be read or entered (or is missing), 1610
    // when it cannot be written ("Continue" catalogues it anyway, "Cancel"
    // does nothing), else none.
    platform::ErrorPtr checkPermissionsForLibraryPath(const QString& path);
    // The preference file a new library starts from: iPhoto's global file
    // while there is an active library and the file exists, else the
    // resource "iPhotoDefaultPrefs.plist".
    QString newLibraryPrefsPath() const;
    // Refused with 1104 over POSIX EEXIST unless nothing or an empty folder
    // is at the path: a library there would take another format's databases.
    // Makes a new empty iPhoto library folder for the installed iPhoto: the
    // version table's library archive unpacked, or "AlbumData.xml" from the
    // resource "DefaultAlbumData.xml"; the installed iPhoto's version in the
    // files that name the library's version, as a library that iPhoto made
    // itself says (an archive serves every version of its format); for
    // iPhoto 7.0 and later the package marks; the saved preferences.
    // Failures give 1104 over their cause; the part made stays on disk.
    platform::ErrorPtr createLibraryFolderAtPath(const QString& path);
    // Writes a saved preference copy, naming the folder, into an existing
    // library folder that has none or one that is no dictionary (that one is
    // kept beside as "com.apple.iPhoto.plist.damaged"). A copy that cannot be
    // read is left alone and its read error returned.
    platform::ErrorPtr createDefaultPrefsForLibraryAtPath(const QString& path);
    // The warning 1200 before removing ("Remove") or deleting ("Delete") the
    // library; its first option runs the removal without a warning, "Cancel"
    // tells the handler null.
    platform::ErrorPtr createRemovalWarningErrorForLibrary(const std::shared_ptr<VLLibrary>& library,
                                                           bool deleteLibraryFolder,
                                                           const RemovalCompletionHandler& completionHandler);
    // Takes the library out of the catalogue, with deleteLibraryFolder after
    // moving its folder to the trash. Refusals: 1200 (the warning, when
    // warnUser), 1201 the only library, 1102 open in iPhoto ("Quit iPhoto"
    // quits it and removes without a second warning), 1100 used by a task.
    // The active library first hands iPhoto to another; when that fails the
    // removal stops with its error, and when the trash refuses the folder the
    // library is made active again and the trash's error reported.
    void removeLibrary(const std::shared_ptr<VLLibrary>& library, bool deleteLibraryFolder, bool warnUser,
                       const RemovalCompletionHandler& completionHandler);

    // ---- display snapshots

    void observeDisplayArchiveForLibrary(const std::shared_ptr<VLLibrary>& library);
    void unobserveDisplayArchiveForLibrary(const std::shared_ptr<VLLibrary>& library);
    // Asks every library's display snapshot to drop its content when nobody
    // uses it, and empties the cache of every library's entry.
    void discardAllLoadedDisplayArchives();
    platform::Cache& displayArchiveCache() { return m_displayArchiveCache; }

    // ---- store files

    // Removes the files in "Library Data" that no catalogued library names
    // as its sqlStoreURL (keeping such a store's "-journal", which a store
    // needs to recover an interrupted save) and the folders that hold no kept
    // store, then the whole "Preview Cache" folder. Failures are ignored.
    void cleanUnusedSQLStores();

private:
    // Takes the library out of the list (its folder already dealt with).
    void removeLibraryRecord(const std::shared_ptr<VLLibrary>& library);

    void startUp();
    void relocateLibraries();
    void librariesRelocated();
    void beginObservations();
    // The catalogued library of the same folder (VLLibraryIdentity); any thread.
    std::shared_ptr<VLLibrary> catalogedLibraryWithPath(const QString& path) const;
    void linkLibrary(const std::shared_ptr<VLLibrary>& library);
    void unlinkLibrary(const std::shared_ptr<VLLibrary>& library);

    bool m_autosave = true;
    // Changed on the main thread only, under the mutex; other threads read copies.
    mutable std::mutex m_librariesMutex;
    std::vector<std::shared_ptr<VLLibrary>> m_libraries;
    std::shared_ptr<VLPreferences> m_iPhotoPrefs;
    platform::Cache m_displayArchiveCache;
    std::map<const VLLibrary*, platform::ObservationToken> m_displayArchiveObservations;
    platform::ObservationToken m_iPhotoPrefsObservation;
    bool m_observingLibraries = false;
    bool m_relocating = false;
    bool m_relocateAgain = false;

    // Bumped by every change of the list or of a catalogued library's path.
    std::atomic<std::uint64_t> m_catalogueGeneration{0};
    struct ActiveLibraryAnswer
    {
        QString currentPath;
        std::uint64_t generation = 0;
        std::weak_ptr<VLLibrary> library;
        bool found = false;
        bool valid = false;
    };
    mutable std::mutex m_activeAnswerMutex;
    mutable ActiveLibraryAnswer m_activeAnswer;

    mutable std::mutex m_openLibraryMutex;
    std::shared_ptr<VLOperation> m_openLibraryOperation;
    std::shared_ptr<VLLibrary> m_libraryBeingOpened;
};
