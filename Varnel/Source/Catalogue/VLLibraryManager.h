#pragma once

// The catalogue: the ordered list of the photo libraries the user works
// with. It owns its library records (each points back to it without owning
// it), keeps the loaded display snapshots of its libraries in a small cache,
// and clears snapshot store files that no catalogued library refers to.
//
// Display-snapshot cache: each catalogued library is observed for
// "displayArchive.isLoaded"; a snapshot that becomes loaded enters the
// cache under the library's GUID at cost 1. The cost limit is the default
// "displayArchiveCacheLimit" capped at 2 (0 or below: no limit), so it
// counts snapshots; evicted snapshots drop their content when nobody uses it.
//
// Held as std::shared_ptr (make_shared). Main thread.

#include "Platform/Foundation/Cache.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Object.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class VLLibrary;

class VLLibraryManager : public platform::Object
{
    PLATFORM_OBJECT(VLLibraryManager, platform::Object)

public:
    // An empty catalogue with its snapshot cache.
    VLLibraryManager();
    ~VLLibraryManager() override;

    // ---- the list

    std::vector<std::shared_ptr<VLLibrary>> libraries() const { return m_libraries; }
    std::uint32_t countOfLibraries() const { return static_cast<std::uint32_t>(m_libraries.size()); }
    std::shared_ptr<VLLibrary> objectInLibrariesAtIndex(std::uint32_t index) const;
    // insertObjectInLibrariesAtIndex() at the end.
    void addLibrary(const std::shared_ptr<VLLibrary>& library);
    // Sets the library's catalogue and begins its snapshot observation.
    void insertObjectInLibrariesAtIndex(const std::shared_ptr<VLLibrary>& library, std::uint32_t index);
    // Ends the snapshot observation and clears the library's catalogue.
    void removeObjectFromLibrariesAtIndex(std::uint32_t index);
    // The first library in list order whose path is iPhoto's current
    // library path; null when none is.
    std::shared_ptr<VLLibrary> activeLibrary() const;

    // ---- display snapshots

    void observeDisplayArchiveForLibrary(const std::shared_ptr<VLLibrary>& library);
    void unobserveDisplayArchiveForLibrary(const std::shared_ptr<VLLibrary>& library);
    // Asks every library's display snapshot to drop its content when nobody
    // uses it, and empties the cache of every library's entry.
    void discardAllLoadedDisplayArchives();
    platform::Cache& displayArchiveCache() { return m_displayArchiveCache; }

    // ---- store files

    // Removes everything in "Library Data" that no catalogued library names
    // as its sqlStoreURL (keeping such a store's "-journal", which a store
    // needs to recover an interrupted save, and the folders that hold kept
    // stores), then the whole "Preview Cache" folder. Failures are ignored.
    void cleanUnusedSQLStores();

private:
    std::vector<std::shared_ptr<VLLibrary>> m_libraries;
    platform::Cache m_displayArchiveCache;
    std::map<const VLLibrary*, platform::ObservationToken> m_displayArchiveObservations;
};
