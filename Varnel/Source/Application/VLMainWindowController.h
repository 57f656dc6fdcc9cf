#pragma once

// The main window: the library list with the info pane below it at the left
// (the source split view, "SourceSplitView"), at the right the content view
// (the main split view, "MainSplitView"), which stacks the 38-point header
// bar, the search scope bar and the pane of the selected list item; the
// toolbar with the search field and the view-mode control; the 33-point
// bottom bar with the status line and the zoom slider, both following the
// content pane ("statusMessage", "zoomValue", continuously).
//
// Order of calls: make it (std::make_shared), give it the catalogue
// (setLibraryManager()), then ask for its window: windowDidLoad() builds the
// list, the searcher of all libraries, the toolbar, the info pane, the
// content, the header and the observations, and selects the active library.
//
// Content. refreshContent() is the one place the content pane changes: the
// pane searching all libraries (VLMultiSearchViewController) while a library
// is selected and the search of all libraries holds text, else the pane the
// registry names for the selected item's class (none with nothing selected).
// Leaving the pane that searched all libraries discards every loaded display
// snapshot it made the catalogue load.
//
// Tiling (retileViews()): top down the header bar (only while the pane has a
// header title), the scope bar (only while there is search text and the pane
// can search), then the pane over the rest. The content minimum is the
// pane's minimum (with the header's minimum width and height while it
// shows), 400 x 400 when nothing asks for one; the window's content keeps
// 200 + 33 points more for the list and the bottom bar, and grows (never
// shrinks) when the present list and pane need more, up to the screen.
//
// Observations (setupObservations(), in this order): the list's selection
// (content, info pane, scope bar); iPhoto launching and quitting; the
// application becoming active, resigning and quitting; a sheet of the window
// ending (search field and view-mode control follow the pane again); the
// focus moving (info pane); the pane's minimum size, selection and header
// title; the operation lock's holder (toolbar validation). They end with the
// controller.
//
// Search (VLMainWindowController_Search.cpp): the search field's text, the
// key ("all" or one of group "searchKey") and whether all libraries are
// searched make one filter predicate, handed to the pane and, while all
// libraries are searched, to their searcher. The scope bar under the header
// (made when it first shows, its groups read from "SearchScopeBarGroups")
// offers where and what to search; this controller is its delegate.
//
// Main thread only.

#include "Varnel/Source/Shell/VLContentViewProtocols.h"
#include "Varnel/Source/Shell/VLMainWindowDelegate.h"

#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/ScopeBar.h"

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtGui/QIcon>

#include <functional>
#include <memory>
#include <vector>

class CUProcessController;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class VLContentViewController;
class VLHeaderView;
class VLInfoPaneController;
class VLLibrary;
class VLLibraryListController;
class VLFindLibrariesHelper;
class VLLibraryManager;
class VLListItem;
class VLMainWindow;
class VLMultiLibrarySearcher;
class ZRToolbarController;

namespace Ui {
class MainWindow;
}

namespace platform {
class ManagedObjectContext;
template <class T>
class ClassBuilder;
class SplitView;
class UserInterfaceItem;
} // namespace platform

class VLMainWindowController : public ZRWindowController,
                               public VLContentViewDelegate,
                               public VLMainWindowDelegate,
                               public platform::ScopeBarDelegate
{
    PLATFORM_OBJECT(VLMainWindowController, ZRWindowController)

public:
    static constexpr int BottomBorderHeight = 33;
    static constexpr int LibraryListMinimumWidth = 200;
    static constexpr double DefaultContentMinimum = 400.0;
    static QString iPhotoBundleIdentifier() { return QStringLiteral("com.apple.iPhoto"); }

    VLMainWindowController();
    ~VLMainWindowController() override;

    // ---- collaborators

    std::shared_ptr<VLLibraryManager> libraryManager() const { return m_libraryManager; }
    // Before the window loads.
    void setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager);
    std::shared_ptr<CUProcessController> iPhotoProcessController() const { return m_iPhotoProcessController; }
    std::shared_ptr<VLLibraryListController> libraryListController() const { return m_libraryListController; }
    // Null while no pane shows. Observable.
    std::shared_ptr<VLContentViewController> contentController() const { return m_contentController; }
    std::shared_ptr<VLInfoPaneController> infoController() const { return m_infoController; }
    std::shared_ptr<VLMultiLibrarySearcher> multiLibrarySearcher() const { return m_multiLibrarySearcher; }
    ZRToolbarController* toolbarController() const { return m_toolbarController.get(); }

    // ---- the window's views (null before the window loads)

    VLMainWindow* mainWindow() const;
    QWidget* contentView() const;
    platform::SplitView* mainSplitView() const;
    platform::SplitView* sourceSplitView() const;
    QWidget* viewModeButton() const;
    QLineEdit* searchField() const;
    QSlider* zoomSlider() const;
    QLabel* statusTextField() const;
    QWidget* bottomBar() const;

    // ---- the Sort and Show menu items, whose submenus the pane fills

    QAction* sortMenuItem() const { return m_sortMenuItem.data(); }
    void setSortMenuItem(QAction* item);
    QAction* showMenuItem() const { return m_showMenuItem.data(); }
    void setShowMenuItem(QAction* item);

    // ---- icons of the open/quit toolbar item

    QIcon launchIcon() const { return m_launchIcon; }
    QIcon quitIcon() const { return m_quitIcon; }
    // iPhoto's icon (its bundle's, else "LaunchIPhoto"), and over the quit
    // overlay the same icon in the lower right quarter.
    void createIcons();

    // ---- content

    virtual void refreshContent();
    bool shouldDoMultiSearch() const;
    virtual void refreshInfoPane();
    // Made on first use, not shown.
    VLHeaderView* headerView();
    virtual void refreshHeaderView();
    void retileViews();
    QSizeF minContentSize() const;
    virtual void recalculateMinimumWindowSize();

    // A sheet on the window with the error; true whatever the argument.
    bool displayError(const platform::ErrorPtr& error);
    // The library list's table takes the focus.
    void windowFinishedRestoringState(VLMainWindow& window) override;

    // ==== search (VLMainWindowController_Search.cpp) ====

    QString searchString() const { return m_searchString; }
    // Empty text is stored as none. Then the scope bar and the predicate are
    // refreshed; none switches the search of all libraries off.
    void setSearchString(const QString& searchString);
    bool searchAllLibraries() const { return m_searchAllLibraries; }
    // Changes the content (refreshContent()) when it changes.
    void setSearchAllLibraries(bool searchAllLibraries);
    QString searchKey() const { return m_searchKey; }
    // Then the scope bar and the predicate are refreshed.
    void setSearchKey(const QString& searchKey);
    platform::PredicatePtr filterPredicate() const { return m_filterPredicate; }
    // An equal predicate changes nothing. Otherwise the searcher of all
    // libraries gets it while it shows (and none always), the pane gets it,
    // and none switches the search of all libraries off.
    void setFilterPredicate(const platform::PredicatePtr& predicate);
    // The predicate of the text, the key and the pane's allowed keys; none
    // for no text.
    platform::PredicatePtr calculateNewFilterPredicate();

    // The scope bar's widget, placed by retileViews(); null until it first
    // shows. setSearchScopeBar() puts another widget in its slot.
    QWidget* searchScopeBar() const { return m_searchScopeBar.data(); }
    void setSearchScopeBar(QWidget* scopeBar);
    // The scope bar, made (with the groups read) on the first call.
    platform::ScopeBar* scopeBar();
    // Re-tiles; makes the bar when it first shows, reloads it when what it
    // shows changed and selects the key and the place searched.
    virtual void refreshSearchScopeBar();
    // setFilterPredicate() with calculateNewFilterPredicate().
    virtual void refreshFilterPredicate();

    // The resource's groups, read once; none when it is missing or not an array.
    const platform::ValueArray& searchScopeBarGroups();
    // The groups the bar shows: all of them while the pane can search all
    // libraries, else all but "searchAllLibraries".
    platform::ValueArray currentScopeBarGroupsDicts();
    platform::Value groupDictAtIndex(int index);
    platform::Value groupDictForIdentifier(const QString& identifier);
    // The items of group "searchKey" less those the pane refuses.
    QStringList allowedSearchKeys();

    // platform::ScopeBarDelegate (groups counted among the current ones).
    int scopeBarNumberOfGroups(platform::ScopeBar& bar) override;
    QStringList scopeBarItemIdentifiersForGroup(platform::ScopeBar& bar, int group) override;
    QString scopeBarTitleOfItem(platform::ScopeBar& bar, const QString& identifier, int group) override;
    QString scopeBarLabelOfGroup(platform::ScopeBar& bar, int group) override;
    platform::ScopeBarSelectionMode scopeBarSelectionModeOfGroup(platform::ScopeBar& bar, int group) override;
    QStringList scopeBarInitiallySelectedItemsOfGroup(platform::ScopeBar& bar, int group) override;
    // The place searched in group "searchAllLibraries" (while the pane can
    // search all libraries), else the key.
    void scopeBarSelectedStateChanged(platform::ScopeBar& bar, bool selected, const QString& identifier,
                                      int group) override;

protected:
    // Where "SearchScopeBarGroups" is read from: the main bundle's.
    virtual QString searchScopeBarGroupsPath() const;

private:
    // The search field's text is the search string, both ways.
    void setupSearchField();
    // The bar's delegate is cleared before the window goes.
    void tearDownSearch();
    // What the bar shows now, to tell whether it must reload.
    QStringList scopeBarContents();
    QStringList scopeBarItems(int group);
    QString scopeBarTitle(const QString& identifier, int group);
    // Loads the keywords of every photo of the selected library's snapshot
    // in one fetch, once per snapshot, before the pane first filters it.
    void prefetchSearchedValues();

    bool m_searchScopeBarGroupsRead = false;
    platform::ValueArray m_searchScopeBarGroups;
    QStringList m_scopeBarShownContents;
    bool m_updatingSearchField = false;
    std::weak_ptr<platform::ManagedObjectContext> m_prefetchedSearchContext;

    // ==== end of search ====

public:
    // ---- selection

    std::shared_ptr<VLListItem> selectedListItem() const;
    void setSelectedListItem(const std::shared_ptr<VLListItem>& item);
    std::shared_ptr<VLLibrary> selectedLibrary() const;
    std::vector<std::shared_ptr<VLListItem>> allListItems() const;
    void addListItem(const std::shared_ptr<VLListItem>& item, bool select);
    // VLContentViewDelegate: addListItem(); true.
    bool contentViewController(VLContentViewController& contentViewController,
                               const std::shared_ptr<VLListItem>& listItem, bool select) override;

    // ---- notices the window registers for

    virtual void iPhotoLaunched();
    virtual void iPhotoQuit();
    virtual void applicationDidBecomeActive() {}
    virtual void applicationDidResignActive() {}
    virtual void applicationWillTerminate() {}
    // The search field and the view-mode control follow the pane.
    virtual void windowDidEndSheet();
    // The toolbar validates its visible items.
    virtual void validateToolbar();

    // ---- validation

    bool validateMenuItem(platform::UserInterfaceItem* item);
    bool validateToolbarItem(platform::UserInterfaceItem* item);
    // "Quit iPhoto" with the quit icon while iPhoto runs, else "Open iPhoto"
    // (the menu names the clicked library); off while a task holds the lock.
    bool validate_openLibrary(platform::UserInterfaceItem* item);
    // Quits iPhoto while it runs; otherwise opens the selected library (else
    // the active one) in it, leaving it behind when Shift or Ctrl is held.
    void openLibrary(const platform::Value& sender);

    // The menu bar built from the "MainMenu" resource; null before the window.
    QMenu* menuNamed(const QString& title) const;

    // ==== quitting, closing the window, the split views
    // (VLMainWindowController_Behaviour.cpp)

    // The user default: closing the main window quits the application.
    static QString quitOnMainWindowCloseKey() { return QStringLiteral("quitOnMainWindowClose"); }
    using TerminationReadinessHandler = std::function<void(int readiness)>;
    // Whether the application may quit: 1 when no list item can be cancelled
    // (finished items are passed over); else 2, and the handler hears 0 or 1
    // later: the first cancellable item is waited for when it is cancelling
    // already, otherwise selected and offered for cancelling (0 when the user
    // keeps it); then the question is asked again.
    int determineTerminationReadinessWithCompletionHandler(const TerminationReadinessHandler& handler);
    // With "quitOnMainWindowClose" on: true only when the application may
    // quit now; otherwise the window closes once the tasks are cancelled.
    bool windowShouldClose(QWidget& window);
    // With "quitOnMainWindowClose" on, asks the application to quit.
    void windowWillClose(QWidget& window);
    // Quits iPhoto and waits for it; an error is shown on the window (a quit
    // that timed out offers to try again).
    void quitIPhoto();

    // The split views' limits and layout: the list 200 to 400 points wide,
    // leaving the pane its minimum width and losing width first when the
    // window shrinks; the list 250 points high at least, the divider 150
    // points above the bottom at least; the info pane's title bar drags the
    // divider above it.
    double splitViewConstrainMinCoordinateOfSubviewAt(platform::SplitView& splitView, double proposedMinimum,
                                                      int dividerIndex);
    double splitViewConstrainMaxCoordinateOfSubviewAt(platform::SplitView& splitView, double proposedMaximum,
                                                      int dividerIndex);
    void splitViewResizeSubviewsWithOldSize(platform::SplitView& splitView, const QSize& oldSize);
    QRect splitViewAdditionalEffectiveRectOfDividerAtIndex(platform::SplitView& splitView, int dividerIndex);

private:
    class Behaviour;
    // Made with the window: the split views' delegates, the window's close
    // filter and the waits of quitting.
    void setupBehaviour();
    Behaviour* behaviour() const;
    std::unique_ptr<QObject> m_behaviour;
    // ==== end of quitting, closing, split views

public:
    // ==== library actions (VLMainWindowController_Library.cpp) ====
    //
    // The commands that work on whole libraries. Each acts on the item its
    // validator checked: the row clicked for a context menu, else the
    // selected one (clickedListItem() of the list), taken when the command is
    // chosen and kept through its sheets. Every sheet is window-modal on the
    // main window; cancelling one changes nothing.

    // The clicked item is a library whose folder is on disk.
    bool clickedLibraryExists() const;
    // Catalogues the paths (each error shown with displayError()) and
    // selects one of the libraries they gave, if any.
    void addLibrariesToLibraryList(const QStringList& paths);
    // Made on the first findLibraries(), then kept; null before.
    std::shared_ptr<VLFindLibrariesHelper> findLibrariesHelper() const { return m_findLibrariesHelper; }
    // The rebuild sheet's accessory view: "Scavenge orphaned photos" at the
    // origin, "Include photos in trash" 2 points above it, both off.
    static QWidget* makeRebuildAccessoryView();
    // The toolbar item reads the Alt key through this; tests replace it
    // (null restores the keyboard's).
    using ModifierReader = std::function<Qt::KeyboardModifiers()>;
    static void setModifierReaderForTesting(ModifierReader reader);

    bool validate_newLibrary(platform::UserInterfaceItem* item);
    void newLibrary(const platform::Value& sender);
    bool validate_addLibrary(platform::UserInterfaceItem* item);
    void addLibrary(const platform::Value& sender);
    bool validate_findLibraries(platform::UserInterfaceItem* item);
    void findLibraries(const platform::Value& sender);
    // Remove and Delete: the toolbar item turns into Delete while Alt is
    // held; enabled with more than one library, a library clicked, no sheet
    // on the window and (toolbar) the window active.
    bool validate_removeLibrary(platform::UserInterfaceItem* item);
    bool validate_deleteLibrary(platform::UserInterfaceItem* item);
    void removeLibrary(const platform::Value& sender);
    void deleteLibrary(const platform::Value& sender);
    // The rest need clickedLibraryExists().
    bool validate_duplicateLibrary(platform::UserInterfaceItem* item);
    void duplicateLibrary(const platform::Value& sender);
    bool validate_createShortcut(platform::UserInterfaceItem* item);
    void createShortcut(const platform::Value& sender);
    bool validate_importPhotos(platform::UserInterfaceItem* item);
    void importPhotos(const platform::Value& sender);
    bool validate_rebuildLibrary(platform::UserInterfaceItem* item);
    void rebuildLibrary(const platform::Value& sender);
    // Asks, then moves the library to the trash and puts an empty library in
    // its place; refused while the library is open in iPhoto.
    bool validate_resetLibrary(platform::UserInterfaceItem* item);
    void resetLibrary(const platform::Value& sender);

    // ==== end of library actions ====

    // ==== task and maintenance actions (VLMainWindowController_Tasks.cpp) ====
    //
    // Merge, find duplicates and compare start (or, for the first two, select
    // the existing) task item; find and the view mode follow the content
    // pane. The maintenance commands act on the clicked library, as the
    // library commands do, and only on a library whose folder is there: with
    // a task or header row clicked they are off and, sent anyway, do nothing.

    // The crash test exists only in builds with the debug option.
#ifdef NDEBUG
    static constexpr bool hasCrashTest() { return false; }
#else
    static constexpr bool hasCrashTest() { return true; }
#endif
    // The keyboard's modifiers as the commands read them (Alt makes a second
    // merge or duplicate search); setModifierReaderForTesting() replaces them.
    static Qt::KeyboardModifiers keyboardModifiers();
    // Opens a data file (reveal false) or shows it in a file viewer; tests
    // replace it (null restores the desktop's).
    using DataFileOpener = std::function<void(const QString& path, bool reveal)>;
    static void setDataFileOpenerForTesting(DataFileOpener opener);

    bool validate_mergeLibraries(platform::UserInterfaceItem* item);
    void mergeLibraries(const platform::Value& sender);
    bool validate_findDuplicates(platform::UserInterfaceItem* item);
    void findDuplicates(const platform::Value& sender);
    bool validate_compareLibraries(platform::UserInterfaceItem* item);
    void compareLibraries(const platform::Value& sender);
    bool validate_find(platform::UserInterfaceItem* item);
    void find(const platform::Value& sender);
    // A menu item is checked when its tag is the pane's view mode.
    bool validate_changeViewMode(platform::UserInterfaceItem* item);
    void changeViewMode(const platform::Value& sender);
    bool validate_reloadFromXML(platform::UserInterfaceItem* item);
    void reloadFromXML(const platform::Value& sender);
    bool validate_reloadWithoutCache(platform::UserInterfaceItem* item);
    void reloadWithoutCache(const platform::Value& sender);
    bool validate_testSmartAlbums(platform::UserInterfaceItem* item);
    void testSmartAlbums(const platform::Value& sender);
    // Removes the library's checksum database; success is reported also
    // when there was none.
    bool validate_clearChecksumCache(platform::UserInterfaceItem* item);
    void clearChecksumCache(const platform::Value& sender);
    bool validate_createBomFromChecksumDatabase(platform::UserInterfaceItem* item);
    void createBomFromChecksumDatabase(const platform::Value& sender);
    // The sender's represented object, a path inside the library folder, is
    // opened; without one AlbumData.xml is revealed.
    bool validate_openDataFile(platform::UserInterfaceItem* item);
    void openDataFile(const platform::Value& sender);
    bool validate_fixMissingFileRefs(platform::UserInterfaceItem* item);
    void fixMissingFileRefs(const platform::Value& sender);
    // Checked when the selected item uses the mock file system.
    bool validate_toggleMockFilesystem(platform::UserInterfaceItem* item);
    void toggleMockFilesystem(const platform::Value& sender);
    // Asks, then ends the process with abort(); registered only with the crash test.
    bool validate_triggerCrash(platform::UserInterfaceItem* item);
    void triggerCrash(const platform::Value& sender);

private:
    static platform::ClassBuilder<VLMainWindowController>& addTaskActionMethods(
        platform::ClassBuilder<VLMainWindowController>& builder);
    // The clicked item when it is a library whose folder is there, else null.
    std::shared_ptr<VLLibrary> maintainedLibrary() const;
    // Merge and Find Duplicates: refused with the version check's error when
    // the installed iPhoto is too old; otherwise selects the list's item of
    // the task, a new one from makeItem when there is none or Alt is held.
    void startLibraryTask(const QString& versionAction,
                          const std::function<bool(const std::shared_ptr<VLListItem>&)>& isTaskItem,
                          const std::function<std::shared_ptr<VLListItem>()>& makeItem);
    // The toolbar's Grid and List buttons send changeViewMode: with the tags
    // 0 and 1, and follow the pane's view mode.
    void setupViewModeControl();
    void refreshViewModeControl();

public:
    // ==== end of task and maintenance actions ====

protected:
    void loadWindow() override;
    void windowDidLoad() override;
    virtual void setupToolbar();
    void setupInfoPane();
    virtual void setupObservations();
    void setupMainMenu();
    void setupBottomBar();

private:
    class ContentViewTiler;

    std::shared_ptr<VLMainWindowController> sharedController();
    void replaceContentView(QWidget* oldView, QWidget* newView);
    void refreshZoomSlider();
    void refreshStatusLine();

    std::unique_ptr<Ui::MainWindow> m_form;
    QSize m_designedContentSize;
    std::shared_ptr<VLLibraryManager> m_libraryManager;
    std::shared_ptr<CUProcessController> m_iPhotoProcessController;
    std::shared_ptr<VLLibraryListController> m_libraryListController;
    std::shared_ptr<VLContentViewController> m_contentController;
    std::shared_ptr<VLInfoPaneController> m_infoController;
    std::shared_ptr<VLMultiLibrarySearcher> m_multiLibrarySearcher;
    std::unique_ptr<ZRToolbarController> m_toolbarController;
    QPointer<VLHeaderView> m_headerView;
    QPointer<QWidget> m_searchScopeBar;
    QPointer<QAction> m_sortMenuItem;
    QPointer<QAction> m_showMenuItem;
    QIcon m_launchIcon;
    QIcon m_quitIcon;

    QString m_searchString;
    bool m_searchAllLibraries = false;
    QString m_searchKey = QStringLiteral("all");
    platform::PredicatePtr m_filterPredicate;

    std::unique_ptr<QObject> m_watcher;
    bool m_settingZoom = false;

    // ---- library actions
    // Adds the actions and validators to the class's method table.
    static platform::ClassBuilder<VLMainWindowController>& addLibraryActionMethods(
        platform::ClassBuilder<VLMainWindowController>& builder);
    // archiveLibraryDataFiles: and its validator (VLMainWindowController_Archive.cpp).
    static platform::ClassBuilder<VLMainWindowController>& addArchiveActionMethods(
        platform::ClassBuilder<VLMainWindowController>& builder);
    std::shared_ptr<VLLibrary> clickedLibrary() const;
    void presentRemovalError(const platform::ErrorPtr& error);
    void resetLibraryConfirmed(const std::shared_ptr<VLLibrary>& library);
    std::shared_ptr<VLFindLibrariesHelper> m_findLibrariesHelper;
};
