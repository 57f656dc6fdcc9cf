#pragma once

// The search of every catalogued library at once: one VLLibrarySearcher per
// library of the catalogue, in catalogue order, all given the same predicate.
// The main window makes one for its catalogue and hands it to every
// multi-library search pane it shows, so the searchers and their results
// outlive the panes.
//
// Invariant after every refresh: exactly one searcher per catalogued library,
// the searcher at index i searching the library at index i. A refresh runs
// once at creation and at every change of the catalogue's "libraries":
//   1. the searcher of each library the change removed goes (it stops its
//      search as it goes);
//   2. walking the catalogue by index, a position whose searcher is missing
//      or searches another library gets a new searcher for the catalogue's
//      library there, given the shared predicate (so it starts searching);
//   3. searchers past the catalogue's count go. After a reordering (the list
//      sorted by name) the moved libraries thus get new searchers that search
//      anew. Insertion is decided by position alone.
//
// Observable keys: "librarySearchers" (indexed insertions and removals, each
// change heard once), "libraryManager". "filterPredicate" is not observable.
// Made with create() (the catalogue's observation needs the object shared).
// Main thread: the catalogue's changes arrive there.

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Predicate.h"

#include <cstdint>
#include <memory>
#include <vector>

class VLLibraryManager;
class VLLibrarySearcher;

class VLMultiLibrarySearcher : public ZRObject
{
    PLATFORM_OBJECT(VLMultiLibrarySearcher, ZRObject)

public:
    using SearcherList = std::vector<std::shared_ptr<VLLibrarySearcher>>;

    // A searcher for each of the catalogue's libraries, no predicate.
    static std::shared_ptr<VLMultiLibrarySearcher> create(const std::shared_ptr<VLLibraryManager>& libraryManager);
    VLMultiLibrarySearcher();
    // Ends the catalogue's observation; the searchers stop as they go.
    ~VLMultiLibrarySearcher() override;

    // See the class comment; the change is that of the catalogue's "libraries".
    void refreshLibrarySearchersWithChange(const platform::KeyValueChange& change);

    platform::PredicatePtr filterPredicate() const { return m_filterPredicate; }
    // The same or an equal predicate changes nothing; otherwise every searcher
    // is given it (null stops every search).
    void setFilterPredicate(const platform::PredicatePtr& predicate);

    // A copy of the list.
    SearcherList librarySearchers() const { return m_librarySearchers; }
    std::uint32_t countOfLibrarySearchers() const { return static_cast<std::uint32_t>(m_librarySearchers.size()); }
    std::shared_ptr<VLLibrarySearcher> objectInLibrarySearchersAtIndex(std::uint32_t index) const
    {
        return m_librarySearchers.at(index);
    }
    void insertObjectInLibrarySearchersAtIndex(const std::shared_ptr<VLLibrarySearcher>& searcher, std::uint32_t index);
    void removeObjectFromLibrarySearchersAtIndex(std::uint32_t index);

    std::shared_ptr<VLLibraryManager> libraryManager() const { return m_libraryManager; }
    // Observes the new catalogue (refreshing at once); a null one leaves no searcher.
    void setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager);

private:
    void beginObservingLibraries();
    void endObservingLibraries();

    std::shared_ptr<VLLibraryManager> m_libraryManager;
    SearcherList m_librarySearchers;
    platform::PredicatePtr m_filterPredicate;
    bool m_observingLibraries = false;
};
