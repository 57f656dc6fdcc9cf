#pragma once

// The content pane of a library row: the load tab
// ("libraryLoadViewController", VLLibraryLoadViewController over the
// library) while the library's display snapshot is not loaded or failed to
// load, else the library browser ("archiveViewController",
// VLArchiveViewController over the snapshot).
//
// While a library is shown the pane holds one content access on its display
// snapshot's discard protection (never discarded while shown, yet each
// reload frees the stack it replaced), follows its load
// ("displayArchive.isLoading" and "displayArchive.isLoaded") to pick the
// tab, and keeps it current: a load
// when needed after the library is put in place, when the application
// becomes active and when AlbumData.xml changes while the application is
// active; a forced reload when the library's path changes. Setting the
// represented object to null ends all of that.
//
// Drops on the browser end here and are handed to the library; a task the
// library starts is added to the library list and selected through the
// pane's delegate.
//
// The browser's view state is saved into the library whenever it changes,
// and view state reaches or leaves the tabs only while the snapshot is
// loaded.
//
// Registered for VLLibrary by VLBrowserStartUp(). Main thread only.

#include "Varnel/Source/Browser/VLDragDestination.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Shell/VLContentViewController.h"

#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/DiscardableContent.h"

#include <functional>
#include <memory>
#include <optional>

class QObject;
class VLArchive;
class VLArchiveLoadOperation;
class VLArchiveViewController;

class VLLibraryViewController : public VLContentViewController,
                                public VLDragDestination,
                                public VLLibraryChangeObserver
{
    PLATFORM_OBJECT_WITH_CLASS(VLLibraryViewController, VLContentViewController, VLContentViewControllerClass)

public:
    static QString loadTabIdentifier() { return QStringLiteral("libraryLoadViewController"); }
    static QString browserTabIdentifier() { return QStringLiteral("archiveViewController"); }

    explicit VLLibraryViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLLibraryViewController() override;

    // Registers the pane class for VLLibrary.
    static void load();

    // None: the tab pane builds its view itself.
    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;

    std::shared_ptr<VLLibrary> library() const;
    // The browser while its tab is selected, else null.
    std::shared_ptr<VLArchiveViewController> archiveViewController() const;
    bool isChangingRepresentedObject() const { return m_isChangingRepresentedObject; }

    // Selects the load tab while the snapshot is not loaded or has a load
    // error, else the browser's.
    void refreshSelectedTab();

    // Nothing happens for the library already shown.
    void setRepresentedObject(const platform::Value& object) override;
    platform::Value representedObjectForTabItem(const ZRTabViewItem& item) const override;

    // ---- keeping the snapshot current

    // Whether the application is active: the platform's state unless a test
    // has set one.
    static bool isApplicationActive();
    // Tests only: stands in for the application's state (none: the platform's).
    static void setApplicationActiveForTesting(std::optional<bool> active);
    // Sent when the application becomes active: loads the snapshot if needed.
    void applicationDidBecomeActive();
    // Loads the snapshot if needed, only while the application is active.
    void libraryDidChange(VLLibrary& library) override;
    // Tests only: told of each load the pane asks of its library, as it asks.
    void setLoadRequestObserverForTesting(std::function<void(VLLibrary&)> observer);

    // ---- what the main window asks

    bool canMultiSearch() const override { return true; }
    // Without "libraryName": every photo here is of this library.
    QStringList allowedSearchKeys(const QStringList& searchKeys) const override;
    platform::ValueArray selectedItems() const override;
    QStringList availableSortKeys() const;

    // ---- view state

    bool shouldIncludeViewStateForSubcontrollerKey(const QString& key) const override;
    // A change of the browser's state is saved into the library.
    void subcontrollerViewStateDidChange(ZRViewController& child) override;

    // ---- drops: to the library

    platform::DragOperation viewControllerValidateDrop(ZRViewController& pane,
                                                       const platform::DraggingInfo& info) override;
    bool viewControllerAcceptDrop(ZRViewController& pane, const platform::DraggingInfo& info,
                                  platform::ErrorPtr* error) override;

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;

private:
    void setIsChangingRepresentedObject(bool changing);
    void leaveLibrary(VLLibrary& library);
    void joinLibrary(VLLibrary& library);
    // loadDisplayArchiveIfNecessary() on the library, told to the test's observer.
    void loadIfNecessary(VLLibrary& library);
    // Follows the snapshot's loads; asks again when one was cancelled without
    // a snapshot, since a request of ours made meanwhile was dropped.
    void displayArchiveLoadingDidChange();
    std::shared_ptr<VLLibraryViewController> sharedSelf();

    std::unique_ptr<QObject> m_applicationWatcher;
    // The library whose observations and change notices the pane holds.
    std::shared_ptr<VLLibrary> m_observedLibrary;
    ZRObservationManager m_libraryObservations;
    std::shared_ptr<VLArchive> m_accessedArchive;
    platform::ContentAccess m_contentAccess;
    bool m_isChangingRepresentedObject = false;
    std::function<void(VLLibrary&)> m_loadRequestObserver;
    std::shared_ptr<VLArchiveLoadOperation> m_runningLoad;
};
