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
// it is not in it, even when its folder is missing; of two records with one
// path the first wins), store cleanup, the observations, the active library.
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

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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

    std::vector<std::shared_ptr<VLLibrary>> libraries() const { return m_libraries; }
    // Reorders the catalogued libraries (no links, no observations) and saves.
    void setLibraries(const std::vector<std::shared_ptr<VLLibrary>>& libraries);
    std::uint32_t countOfLibraries() const { return static_cast<std::uint32_t>(m_libraries.size()); }
    std::shared_ptr<VLLibrary> objectInLibrariesAtIndex(std::uint32_t index) const;
    // insertObjectInLibrariesAtIndex() at the end.
    void addLibrary(const std::shared_ptr<VLLibrary>& library);
    // Links the library, begins its snapshot observation, saves.
    void insertObjectInLibrariesAtIndex(const std::shared_ptr<VLLibrary>& library, std::uint32_t index);
    // Ends the snapshot observation, unlinks the library, saves.
    void removeObjectFromLibrariesAtIndex(std::uint32_t index);
    // Both of the above for the two libraries, then saves.
    void replaceObjectInLibrariesAtIndex(std::uint32_t index, const std::shared_ptr<VLLibrary>& library);

    // ---- iPhoto's current library

    // The first library whose path is iPhoto's current library path; null when none.
    std::shared_ptr<VLLibrary> activeLibrary() const;
    // With no active library, every library locates its folder again first;
    // then the active one takes the global preference set. Main thread.
    void refreshActiveLibrary();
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

    // ---- adding, creating and removing libraries

    // Writes a saved preference copy, naming the folder, into an existing
    // library folder that has none or one that is no dictionary.
    platform::ErrorPtr createDefaultPrefsForLibraryAtPath(const QString& path);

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
    void startUp();
    void beginObservations();
    std::shared_ptr<VLLibrary> catalogedLibraryWithPath(const QString& path) const;
    void linkLibrary(const std::shared_ptr<VLLibrary>& library);
    void unlinkLibrary(const std::shared_ptr<VLLibrary>& library);

    bool m_autosave = true;
    std::vector<std::shared_ptr<VLLibrary>> m_libraries;
    std::shared_ptr<VLPreferences> m_iPhotoPrefs;
    platform::Cache m_displayArchiveCache;
    std::map<const VLLibrary*, platform::ObservationToken> m_displayArchiveObservations;
    platform::ObservationToken m_iPhotoPrefsObservation;
    bool m_observingLibraries = false;

    mutable std::mutex m_openLibraryMutex;
    std::shared_ptr<VLOperation> m_openLibraryOperation;
    std::shared_ptr<VLLibrary> m_libraryBeingOpened;
};
