#pragma once

// The library browser: one snapshot's album outline (VLAlbumListController,
// "albumListController") on the left and the photo browser
// (VLImageBrowserViewController, "imageBrowserController") on the right of
// a split view whose divider is held between 200 and 600 and whose left
// width stays put when the window is resized. The albums selected in the
// outline decide the photos and event groups the photo browser shows.
//
// Order of calls: the host (the library pane, or the transfer preview) makes
// the browser, sets its delegate and flags, then hands it the snapshot.
// Loading the view makes both child panes and puts them into the split
// view; from then on the outline follows the browser's snapshot, and the
// photo browser is refreshed whenever a load starts or ends, the album
// selection really changes or the view mode changes.
//
// Photos and groups (the photo browser's data source): the outline's photos;
// as groups, all events of the snapshot for the library group, the selected
// events for the events group, none for any other group.
//
// Drops reaching the browser go to its delegate (the library pane); without
// one (the transfer preview) every drop is refused.
//
// Show in iPhoto (selectPhotoInIPhoto:, for the one photo under a context
// click of a display snapshot): the library is opened in iPhoto, then the
// first selected album is selected there (the library album in place of an
// album iPhoto cannot show a single photo in), then the photo, then iPhoto is
// brought to the front. Each step runs on VLOperation's shared queue and the
// next starts from its completion on the main thread; a failing step ends
// the chain without a word.
//
// Saving the store (dumpArchiveDataStore:): the store is copied beside the
// chosen file under a temporary name and put in its place by a rename, so a
// failed save leaves an existing file as it was; the snapshot then works from
// a store opened under the chosen name. The saved file belongs to the user:
// it never becomes the library's cached store.
//
// Main thread only.

#include "Varnel/Source/Browser/Panes/VLImageBrowserDataSource.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserDelegate.h"
#include "Varnel/Source/Browser/VLDragDestination.h"
#include "Varnel/Source/Shell/VLContentViewProtocols.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/UI/SplitView.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VLAlbumListController;
class VLArchive;
class VLContainer;
class VLAlbum;
class VLImageBrowserViewController;
class VLSplitView;

namespace platform {
class UserInterfaceItem;
} // namespace platform

class VLArchiveViewController : public ZRViewController,
                                public VLSearchable,
                                public VLViewMode,
                                public VLStatusMessage,
                                public VLZoomable,
                                public VLSortable,
                                public VLSelection,
                                public VLShowMenuBuilder,
                                public VLImageBrowserDataSource,
                                public VLImageBrowserDelegate,
                                public VLDragDestination,
                                public platform::SplitViewDelegate
{
    PLATFORM_OBJECT(VLArchiveViewController, ZRViewController)

public:
    static constexpr double MinimumSplitPosition = 200.0;
    static constexpr double MaximumSplitPosition = 600.0;

    explicit VLArchiveViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLArchiveViewController() override;

    // "Archive".
    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;
    std::shared_ptr<VLArchive> archive() const;

    std::shared_ptr<VLAlbumListController> albumListController() const { return m_albumListController; }
    std::shared_ptr<VLImageBrowserViewController> imageBrowserController() const { return m_imageBrowserController; }
    VLSplitView* browseSplitView() const;

    // Held weakly: the library pane; none in the transfer preview.
    std::shared_ptr<VLDragDestination> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VLDragDestination>& delegate) { m_delegate = delegate; }

    // The outline's width; 200 for a new browser. A view-state property.
    float splitPosition() const { return m_splitPosition; }
    void setSplitPosition(float position);
    bool allowDragging() const { return m_allowDragging; }
    void setAllowDragging(bool allow);
    bool multiLibraryMode() const { return m_multiLibraryMode; }
    void setMultiLibraryMode(bool on);
    // The photo browser's; 0 before it exists.
    std::int32_t viewMode() const override;
    // Refreshes the photo browser when the mode changes.
    void setViewMode(std::int32_t viewMode) override;

    // ---- what the main window asks (passed to and from the photo browser)

    platform::PredicatePtr filterPredicate() const override { return m_filterPredicate; }
    void setFilterPredicate(const platform::PredicatePtr& predicate) override;
    bool canZoom() const { return true; }
    float zoomValue() const override;
    void setZoomValue(float zoomValue) override;
    QString statusMessage() const override;
    std::vector<VLPhoto*> selectedPhotos() const;
    std::vector<VLContainer*> selectedAlbums() const;
    std::vector<VLPhoto*> photos() const;
    // The selected photos when there are any, else the selected albums.
    platform::ValueArray selectedItems() const override;
    // The shown view mode's keys; the manual order only where it can be kept.
    QStringList availableSortKeys() const override;
    QString localizedTitleForKey(const QString& key) const override;
    bool buildShowMenu(QMenu& menu) override;
    // dumpArchiveDataStore: always; selectPhotoInIPhoto: for exactly one
    // clicked photo of a display snapshot; nothing else.
    bool validateMenuItem(platform::UserInterfaceItem* item) override;

    // ---- Show in iPhoto

    using IPhotoCompletion = std::function<void(const platform::ErrorPtr& error)>;
    // Selects the album in iPhoto on VLOperation's shared queue; `completion`
    // (may be empty) gets the task's error, null on success, on the main thread.
    void selectAlbumInIPhoto(VLAlbum* album, IPhotoCompletion completion);
    void selectSelectedAlbumInIPhotoWithCompletionBlock(IPhotoCompletion completion);
    void selectPhotoInIPhotoWithCompletionBlock(VLPhoto* photo, IPhotoCompletion completion);
    // The first selected album, or the library album for kinds iPhoto cannot
    // select a photo in (photocasts, rolls, undetermined kinds, books,
    // published albums) and for events.
    VLAlbum* albumToSelectInIPhoto() const;
    // Opens the library, selects the album and the clicked photo, activates iPhoto.
    void selectPhotoInIPhoto(const platform::Value& sender);
    // From selectPhotoInIPhoto: until its chain has ended, however it ended.
    bool isShowingInIPhoto() const { return m_iPhotoChainsRunning > 0; }

    // ---- saving the store

    // Asks for a location in a save panel on the pane's window, then saves.
    void dumpArchiveDataStore(const platform::Value& sender);
    // Saves the snapshot's store to `path` (see above). False with the error.
    bool saveArchiveStoreToPath(const QString& path, platform::ErrorPtr* error);
    // The save panel's proposal: the library's name with "varndb".
    QString proposedStoreFileName() const;
    // Tests only: replaces the rename that puts the copy in place.
    using ReplaceFileFunction = std::function<bool(const QString& from, const QString& to, platform::ErrorPtr* error)>;
    static void setReplaceFileFunctionForTesting(ReplaceFileFunction function);

    QStringList viewStatePropertyKeyPaths() const override;
    // Values of the wrong kind or out of range are skipped.
    void loadViewState(const platform::ValueDictionary& state) override;

    // ---- what the photo browser shows

    // Feeds the photo browser: whether it may group by event, its photos and
    // groups, and "displayName" in place of a manual order it may not keep.
    void refreshImageBrowser();
    bool canDisplayEvents() const;
    bool isDisplayingEventGroups() const;
    // Exactly one album selected: the library album while event groups are
    // shown, a plain album otherwise.
    bool canSortManually() const;
    std::vector<VLPhoto*> browserPhotos() override;
    std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> browserGroups() override;

    // Selects the photo's event in the outline.
    bool respondsToImageBrowserControllerRevealEventForPhoto() const override { return true; }
    void imageBrowserController(VLImageBrowserViewController& browser, VLPhoto* photo) override;

    // ---- drops: to the delegate

    platform::DragOperation viewControllerValidateDrop(ZRViewController& pane,
                                                       const platform::DraggingInfo& info) override;
    bool viewControllerAcceptDrop(ZRViewController& pane, const platform::DraggingInfo& info,
                                  platform::ErrorPtr* error) override;

    // ---- the split view's delegate

    double splitViewConstrainMinCoordinateOfSubviewAt(platform::SplitView& splitView, double proposedMinimum,
                                                      int dividerIndex) override;
    double splitViewConstrainMaxCoordinateOfSubviewAt(platform::SplitView& splitView, double proposedMaximum,
                                                      int dividerIndex) override;
    bool respondsToSplitViewResizeSubviewsWithOldSize() const override { return true; }
    // Both panes take the split view's height; the left width stays, or is
    // splitPosition() at the first layout; the photo browser takes the rest.
    void splitViewResizeSubviewsWithOldSize(platform::SplitView& splitView, const QSize& oldSize) override;
    // The outline's drag thumb, in the split view.
    QRect splitViewAdditionalEffectiveRectOfDividerAtIndex(platform::SplitView& splitView, int dividerIndex) override;
    // splitPosition() becomes the outline's width.
    void splitViewDidResizeSubviews(platform::SplitView& splitView) override;

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;

private:
    bool isBrowseSplitView(const platform::SplitView& splitView) const;
    std::shared_ptr<VLArchiveViewController> sharedSelf();

    std::shared_ptr<VLAlbumListController> m_albumListController;
    std::shared_ptr<VLImageBrowserViewController> m_imageBrowserController;
    std::weak_ptr<VLDragDestination> m_delegate;
    QPointer<QWidget> m_browseSplitView;
    float m_splitPosition = 200.0f;
    bool m_allowDragging = true;
    bool m_multiLibraryMode = false;
    platform::PredicatePtr m_filterPredicate;
    std::vector<VLContainer*> m_shownAlbums;
    int m_iPhotoChainsRunning = 0;
};
