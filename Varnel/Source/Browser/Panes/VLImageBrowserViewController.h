#pragma once

// The photo browser: shows the photos a data source hands it in one of two
// view modes, the grid ("gridViewController") or the list
// ("listViewController"), one tab each. viewMode() 0 shows the grid, any
// other value the list. The browser is the data source and delegate of the
// shown view mode; its filter, dragging and multi-library flags reach the
// shown view mode, whose zoom, status text and selection it answers.
//
// Order of calls: the embedding pane makes the browser, sets its data source
// (and delegate, flags, view mode) and adds it as a child, all before the
// browser's view loads. Loading the view adds the two tabs and observes
// "viewMode" (with an initial notice): with a data source, each change
// selects the matching tab; without one no tab is selected until the view
// mode changes again. The first tab shown takes the data source's photos;
// after that the data source calls reloadData() when they change.
//
// Switching view modes keeps what the user had: the photos selected in the
// leaving view mode are selected in the arriving one, the keyboard focus
// stays on the photos when it was there, and each tab's pane starts from the
// state its last pane left (zoom, subtitle, collapsed groups, columns). A new
// pane gets the browser as data source before its state is restored, so
// that collapsed groups and scroll positions apply to the photos. Whether
// the grid may group by event (set on the grid by the embedding pane) is
// carried from one grid to the next.
//
// Reloading (reloadData()): the selection is saved by library path and photo
// id, the data source's photos and groups are copied, the shown view mode
// reloads, and the photos of the new copy with a saved key are selected
// again. So a reorder keeps the same photos selected, a photo gone drops out
// of the selection, a snapshot loaded again keeps the same photos selected
// through its new objects, and photos of two libraries that share an id are
// never selected together.
//
// Sort menu: changeSortKey:/changeSortAscending: act on the shown view
// mode's group order while the grid shows event groups, else on its photo
// order; validateMenuItem: checks the current key and direction.
//
// Data source and delegate are held weakly. Main thread only.

#include "Varnel/Source/Browser/Panes/VLImageViewModeDataSource.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeDelegate.h"
#include "Varnel/Source/Shell/VLContentViewProtocols.h"

#include "ZRAppKit/ViewControllers/ZRTabViewController.h"

#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/SortDescriptor.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QMenu;
class VLGridViewController;
class VLGridViewGroup;
class VLImageBrowserDataSource;
class VLImageBrowserDelegate;
class VLImageViewModeController;
class VLListViewController;
class VLPhoto;

namespace platform {
struct KeyValueChange;
class UserInterfaceItem;
} // namespace platform

class VLImageBrowserViewController : public ZRTabViewController,
                                     public VLImageViewModeDataSource,
                                     public VLImageViewModeDelegate,
                                     public VLViewMode,
                                     public VLSearchable,
                                     public VLZoomable,
                                     public VLStatusMessage,
                                     public VLSortable,
                                     public VLShowMenuBuilder
{
    PLATFORM_OBJECT(VLImageBrowserViewController, ZRTabViewController)

public:
    using GroupList = std::vector<std::shared_ptr<VLGridViewGroup>>;
    // The saved selection: the photo ids of each library path (the grid
    // item's uid in two parts).
    using PhotoKeys = std::unordered_map<QString, std::unordered_set<std::int64_t>>;

    static QString gridTabIdentifier() { return QStringLiteral("gridViewController"); }
    static QString listTabIdentifier() { return QStringLiteral("listViewController"); }

    explicit VLImageBrowserViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLImageBrowserViewController() override;

    // ---- the shown view mode

    // The selected tab's pane; null before a tab is selected. Observable
    // ("currentContentController", with "selectedTabItem").
    std::shared_ptr<VLImageViewModeController> currentContentController() const;
    // The shown pane when it is the grid, else null.
    std::shared_ptr<VLGridViewController> gridViewController() const;
    // The shown pane when it is the list, else null.
    std::shared_ptr<VLListViewController> listViewController() const;

    // "viewMode": reported to the embedding pane as a view-state change.
    QStringList viewStatePropertyKeyPaths() const override;
    // The tab items' states; before the tabs exist, the state saved for the
    // browser (so an early question does not wipe it).
    platform::ValueDictionary currentViewState() const override;

    std::int32_t viewMode() const override { return m_viewMode; }
    // Observed: the switch happens in the observation.
    void setViewMode(std::int32_t viewMode) override;

    platform::PredicatePtr filterPredicate() const override { return m_filterPredicate; }
    // Stored, then handed to the shown pane.
    void setFilterPredicate(const platform::PredicatePtr& predicate) override;
    bool allowDragging() const { return m_allowDragging; }
    void setAllowDragging(bool allow);
    bool multiLibraryMode() const { return m_multiLibraryMode; }
    void setMultiLibraryMode(bool on);

    // The shown pane's zoom; 0 without one. Observable.
    float zoomValue() const override;
    // Handed to the shown pane only.
    void setZoomValue(float zoomValue) override;
    // The shown pane's; empty without one. Observable.
    QString statusMessage() const override;
    // The shown pane's selection; empty without one. Observable.
    std::vector<VLPhoto*> selectedPhotos() const;

    // The grid is shown, may group by event and does.
    bool isDisplayingEventGroups() const;
    // Whether the grid may group by event: given to the shown grid and to
    // every later one. A value set on a grid directly is carried to the next
    // grid as well. None until either happens (a new grid's own default).
    std::optional<bool> canDisplayEventGroups() const { return m_gridCanDisplayEventGroups; }
    void setCanDisplayEventGroups(bool can);

    // ---- data

    std::shared_ptr<VLImageBrowserDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const std::shared_ptr<VLImageBrowserDataSource>& dataSource) { m_dataSource = dataSource; }
    std::shared_ptr<VLImageBrowserDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VLImageBrowserDelegate>& delegate) { m_delegate = delegate; }

    // Saves the selection, copies the data source's photos and groups,
    // reloads the shown pane and restores the selection.
    void reloadData();
    // The keys of the shown pane's selected photos become the saved ones.
    void saveSelection();
    // Selects the photos of browserPhotos() with a saved key, in that order,
    // then forgets the keys. Nothing when none are saved.
    void restoreSelection();
    // Held only during a reload.
    const std::optional<PhotoKeys>& savedSelectedPhotoKeys() const { return m_savedSelectedPhotoKeys; }

    // ---- the view modes' data source and delegate

    // The copies taken at the last reload.
    std::vector<VLPhoto*> browserPhotos() override { return m_browserPhotos; }
    std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> browserGroups() override { return m_browserGroups; }
    // The data source's answer for the same pane; None without a data source.
    platform::DragOperation viewControllerValidateDrop(VLImageViewModeController& controller,
                                                       const platform::DraggingInfo& info) override;
    // The data source's answer for the same pane; false without one.
    bool viewControllerAcceptDrop(VLImageViewModeController& controller, const platform::DraggingInfo& info,
                                  platform::ErrorPtr* error) override;
    // Whether the browser's delegate shows events (so that "Show Event" is
    // offered only when something will show it).
    bool respondsToRevealEventForPhoto() const override;
    // Passed to the delegate when it shows events; dropped otherwise.
    void imageViewModeControllerRevealEventForPhoto(VLImageViewModeController& controller, VLPhoto* photo) override;

    // ---- menus

    // The shown pane's sort keys and their titles (the Sort menu's items).
    QStringList availableSortKeys() const override;
    QString localizedTitleForKey(const QString& key) const override;
    // The shown pane fills the Show menu; false without one.
    bool buildShowMenu(QMenu& menu) override;
    // changeSortKey:, changeSortAscending: (checked for the descriptor in
    // force) and sortSubmenuAction: are enabled; undo and redo follow the
    // undo manager; every other action is disabled.
    bool validateMenuItem(platform::UserInterfaceItem* item) override;
    // The sort key of the shown pane's descriptor in force becomes `key`
    // (ascending with the standard compare when there is none).
    void applySortKey(const QString& key);
    // The sender's represented object, a key string, is applied.
    void changeSortKey(const platform::Value& sender);
    // Tag 1 sorts ascending, tag 0 descending; nothing without a descriptor.
    void changeSortAscending(const platform::Value& sender);
    // The action of the item carrying the Sort submenu: nothing.
    void sortSubmenuAction(const platform::Value& sender);

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;

private:
    void addViewModeTabItems();
    void configureLoadedPane(VLImageViewModeController& pane);
    void viewModeDidChange(const platform::KeyValueChange& change);
    // browserPhotos() and browserGroups() from the data source (none without one).
    void takeDataSourceCopies();
    std::shared_ptr<VLImageViewModeDataSource> selfAsDataSource();
    // The descriptor the Sort menu acts on, and where it goes back.
    std::optional<platform::SortDescriptor> concernedSortDescriptor() const;
    void setConcernedSortDescriptor(const platform::SortDescriptor& descriptor);

    std::int32_t m_viewMode = 0;
    platform::PredicatePtr m_filterPredicate;
    bool m_multiLibraryMode = false;
    bool m_allowDragging = false;
    // The last grid's permission to group by event, for the next grid.
    std::optional<bool> m_gridCanDisplayEventGroups;
    std::weak_ptr<VLImageBrowserDataSource> m_dataSource;
    std::weak_ptr<VLImageBrowserDelegate> m_delegate;
    std::vector<VLPhoto*> m_browserPhotos;
    std::optional<GroupList> m_browserGroups;
    std::optional<PhotoKeys> m_savedSelectedPhotoKeys;
};
