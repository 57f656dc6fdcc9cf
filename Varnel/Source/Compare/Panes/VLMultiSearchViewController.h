#pragma once

// The pane that takes the content pane's place while the search field
// searches all libraries: one photo browser ("browserController", a
// VLImageBrowserViewController in multi-library mode with dragging on)
// showing the matching photos of every catalogued library, one grid group per
// library (group type "Library", each thumbnail subtitled with its library's
// name). Behind it stands the main window's VLMultiLibrarySearcher; the pane is
// the browser's data source: the searchers are the groups and their visible
// photos, in searcher order, the photos.
//
// Order of calls (the main window's): make the pane, hand it the searcher
// (setMultiLibrarySearcher(), once), set the selected library as represented
// object, place its view. The main window gives predicates to the searcher
// and to the pane; a predicate set on the pane reloads the browser once,
// whatever the searchers report meanwhile, and each later result reloads it
// again keeping the selection, scroll position, zoom and collapsed groups.
//
// Selecting a library raises its search to high priority (the one before goes
// back to normal) and, when its search has ended, scrolls its group into view.
//
// Snapshot access: while attached, the pane holds one content access on each
// searcher's display snapshot, takes one for a searcher added later and gives
// each back when its searcher goes, when the pane leaves its window and when it
// goes, so that after the pane the catalogue can discard the snapshots.
//
// View state: the pane's own, stored under the default "multiSearchConfig"
// (the info-dictionary form) when it leaves its window and when the
// application quits while it is shown, and read back when a pane is made. It
// is not exchanged with the selected library, whose saved state belongs to its
// library browser. A stored value that does not read back leaves the browser's
// defaults.
//
// Main thread only.

#include "Varnel/Source/Browser/Panes/VLImageBrowserDataSource.h"
#include "Varnel/Source/Shell/VLContentViewController.h"

#include "Platform/Foundation/DiscardableContent.h"
#include "Platform/Foundation/KeyValueObserving.h"

#include <QtCore/QMetaObject>

#include <map>
#include <memory>
#include <vector>

class VLArchive;
class VLImageBrowserViewController;
class VLLibrary;
class VLLibrarySearcher;
class VLMultiLibrarySearcher;

class VLMultiSearchViewController : public VLContentViewController, public VLImageBrowserDataSource
{
    PLATFORM_OBJECT_WITH_CLASS(VLMultiSearchViewController, VLContentViewController, VLContentViewControllerClass)

public:
    static QString browserTabIdentifier() { return QStringLiteral("browserController"); }
    static QString configurationKey() { return QStringLiteral("multiSearchConfig"); }

    // Reads "multiSearchConfig" into the saved view state.
    explicit VLMultiSearchViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLMultiSearchViewController() override;

    // The browser of the selected tab "browserController"; null otherwise.
    // Observable (follows "selectedTabItem").
    std::shared_ptr<VLImageBrowserViewController> browserController() const;

    // ---- the searcher

    std::shared_ptr<VLMultiLibrarySearcher> multiLibrarySearcher() const { return m_multiLibrarySearcher; }
    // Attaches the searcher (once); see the class comment.
    void setMultiLibrarySearcher(const std::shared_ptr<VLMultiLibrarySearcher>& searcher);
    bool refreshingFilterPredicate() const { return m_refreshingFilterPredicate; }

    // ---- the selected library

    const platform::Class* representedObjectRequiredClass() const override;
    std::shared_ptr<VLLibrary> library() const;
    // Priorities and scrolling; the same library again does nothing.
    void setRepresentedObject(const platform::Value& object) override;
    // Leaving the window (none): the configuration is stored and the
    // snapshot accesses given back first.
    void setWindowController(const std::shared_ptr<ZRWindowController>& windowController) override;

    // ---- search

    bool canMultiSearch() const override { return true; }
    // Without "libraryName": every photo here is searched across libraries.
    QStringList allowedSearchKeys(const QStringList& searchKeys) const override;
    // The searcher's.
    platform::PredicatePtr filterPredicate() const override;
    void setFilterPredicate(const platform::PredicatePtr& predicate) override;

    // ---- configuration

    // With a browser: the pane's view state under "multiSearchConfig".
    void saveConfiguration();
    void applicationWillTerminate();
    // The grid's group type name, groups shown, subtitle "libraryName".
    void setupGridViewState();

    // ---- forwarded to the browser

    platform::ValueArray selectedItems() const override;

    // ---- the browser's data source

    std::vector<VLPhoto*> browserPhotos() override;
    std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> browserGroups() override;
    // Nothing can be dropped here.
    platform::DragOperation viewControllerValidateDrop(ZRViewController& pane, const platform::DraggingInfo& info) override;
    bool viewControllerAcceptDrop(ZRViewController& pane, const platform::DraggingInfo& info,
                                  platform::ErrorPtr* error) override;

    // How many snapshot accesses the pane holds; for tests.
    std::size_t heldContentAccessCount() const;

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;

private:
    // What the pane keeps for one searcher; the weak reference tells a gone
    // searcher from a new one made at the same address.
    struct SearcherEntry {
        std::weak_ptr<VLLibrarySearcher> searcher;
        std::shared_ptr<VLArchive> archive;  // keeps the access's snapshot alive
        platform::ContentAccess access;
        platform::ObservationToken visiblePhotos;
        platform::ObservationToken libraryName;
    };

    std::shared_ptr<VLMultiSearchViewController> sharedPane();
    void reloadBrowser();
    void searchersDidChange();
    void visiblePhotosDidChange(const platform::KeyValueChange& change);
    // Leases and element observations for the searchers present now.
    void syncSearchers();
    void giveBackLeases();
    void endSearcherObservations();
    std::shared_ptr<VLLibrarySearcher> searcherForLibrary(const std::shared_ptr<VLLibrary>& library) const;

    std::shared_ptr<VLMultiLibrarySearcher> m_multiLibrarySearcher;
    bool m_refreshingFilterPredicate = false;
    bool m_gridIsSetUp = false;
    bool m_leasesGivenBack = false;
    platform::ObservationToken m_searchersObservation;
    platform::ObservationToken m_contentControllerObservation;
    std::map<const VLLibrarySearcher*, SearcherEntry> m_searchers;
    QMetaObject::Connection m_quitConnection;
};
