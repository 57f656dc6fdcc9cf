#pragma once

// The duplicate browser: the groups of one duplicate analysis (the
// represented object) as a grid of cells, one group a cell, its photos side
// by side with the badges of their actions. One photo is selected at a time
// (mouse, arrow keys); the zoom picks the number of columns; a filter from
// the hosting chooser limits the groups shown; the photo key shown under
// each photo is chosen in the Show menu. Letter keys, Return and Delete
// change the selected photo's actions, with undo; the space bar shows the
// preview panel.
//
// Geometry, with n the preferred photos per group and W the grid's width:
//   cell width for photo width p        p * n + 20
//   image width for photo width p       p - 10
//   cell height for image height h      h + 110 + s (s: the small scroller)
//   minimum cell width                  90 * n + 20
//   columns                             min(max, floor(max * (1 - zoom)) + 1),
//                                       max = floor(W / minimum cell width)
// Until the analysis gives a count n is 2, and a grid narrower than one
// minimum cell has one column (the width alone does not fit one).
//
// The grid (VLDuplicateBrowserView) hands key presses to keyDown() first and
// its right clicks to duplicateBrowserView(); the pane configures each cell
// the grid is about to show.
//
// Main thread only.

#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewDelegate.h"
#include "Varnel/Source/Shell/VLContentViewProtocols.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/Foundation/Predicate.h"
#include "Platform/UI/PreviewPanel.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QMenu;
class QMouseEvent;
class QNativeGestureEvent;
class VLDuplicateAction;
class VLDuplicateAnalysis;
class VLDuplicateBrowserView;
class VLDuplicateBrowserViewControllerDelegate;
class VLDuplicateGroup;
class VLDuplicateGroupViewController;
class VLPhoto;
class VLThumbnailCache;
class ZRKeyBindingManager;

namespace platform {
class ArrayController;
class UserInterfaceItem;
} // namespace platform

class VLDuplicateBrowserViewController : public ZRViewController,
                                         public VLZoomable,
                                         public VLSelection,
                                         public VLMinimumSize,
                                         public VLStatusMessage,
                                         public VLShowMenuBuilder,
                                         public VLDuplicateBrowserViewDelegate,
                                         public platform::PreviewPanelDataSource,
                                         public platform::PreviewPanelDelegate,
                                         public platform::PreviewPanelController
{
    PLATFORM_OBJECT(VLDuplicateBrowserViewController, ZRViewController)

public:
    // (group index in duplicateGroups(), photo index in its photos).
    using IndexPath = std::vector<std::size_t>;

    // ---- geometry (class operations)
    static double cellWidthForPhotoWidth(double photoWidth, unsigned numPhotos);
    static double cellHeightForImageHeight(double imageHeight);
    static double imageWidthForPhotoWidth(double photoWidth);
    static double cellHeightForCellWidth(double cellWidth, unsigned numPhotos);

    explicit VLDuplicateBrowserViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLDuplicateBrowserViewController() override;

    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;
    std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis() const;
    std::shared_ptr<platform::Object> forwardingTargetForKey(const QString& key) override;

    VLDuplicateBrowserView* duplicateBrowserView() const { return m_duplicateBrowserView.data(); }
    const std::shared_ptr<platform::ArrayController>& dupeGroupsArrayController() const { return m_dupeGroupsArrayController; }
    // The groups shown: filtered, sorted by name.
    std::vector<std::shared_ptr<VLDuplicateGroup>> duplicateGroups() const;

    std::shared_ptr<VLDuplicateBrowserViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::weak_ptr<VLDuplicateBrowserViewControllerDelegate>& delegate) { m_delegate = delegate; }

    const std::shared_ptr<VLThumbnailCache>& thumbnailCache() const { return m_thumbnailCache; }
    const std::shared_ptr<VLThumbnailCache>& largeThumbnailCache() const { return m_largeThumbnailCache; }

    // ---- selection
    const std::optional<IndexPath>& selectedIndexPath() const { return m_selectedIndexPath; }
    // A path of a length other than 2 is an internal inconsistency.
    void setSelectedIndexPath(const std::optional<IndexPath>& path);
    void selectPhoto(VLPhoto* photo, const std::shared_ptr<VLDuplicateGroup>& group);
    VLPhoto* selectedPhoto() const { return m_selectedPhoto; }
    const std::shared_ptr<VLDuplicateGroup>& selectedDuplicateGroup() const { return m_selectedDuplicateGroup; }
    platform::ValueArray selectedItems() const override;
    std::shared_ptr<VLDuplicateGroup> duplicateGroupForIndexPath(const std::optional<IndexPath>& path) const;
    VLPhoto* photoForIndexPath(const std::optional<IndexPath>& path) const;
    std::shared_ptr<VLDuplicateGroupViewController> selectedDuplicateGroupViewController() const;
    // A point in the pane's view.
    std::optional<IndexPath> indexPathForPoint(const QPointF& point) const;
    bool changeSelectionWithPoint(const QPointF& point);

    void moveRight(const platform::Value& sender);
    void moveLeft(const platform::Value& sender);
    void moveDown(const platform::Value& sender);
    void moveUp(const platform::Value& sender);

    // ---- geometry of the grid
    unsigned preferredNumPhotosPerGroup() const { return m_preferredNumPhotosPerGroup; }
    void calculatePreferredGroupSize();
    double minCellWidth() const;
    unsigned maxNumberOfColumns() const;
    unsigned numberOfColumns() const;
    double currentCellWidth() const;
    QSizeF minimumSize() const override;
    void recalculateBorderForGroupViewController(VLDuplicateGroupViewController& controller, std::size_t index);

    // ---- zoom, filter, subtitles, status
    float zoomValue() const override { return m_zoomValue; }
    void setZoomValue(float zoomValue) override;
    void beginGestureWithEvent();
    void magnifyWithEvent(double magnification);
    void endGestureWithEvent();
    // Qt's native zoom gesture as the three above; false for other events.
    bool handleNativeGesture(const QNativeGestureEvent& event);

    platform::PredicatePtr filterPredicate() const { return m_filterPredicate; }
    void setFilterPredicate(const platform::PredicatePtr& predicate);
    // The hosting chooser's notice for a group: its cell is marked and shows
    // the text as its tool tip; empty for most groups.
    using GroupNoticeProvider = std::function<QString(const VLDuplicateGroup&)>;
    void setGroupNoticeProvider(GroupNoticeProvider provider);
    QString subtitleKey() const { return m_subtitleKey; }
    void setSubtitleKey(const QString& key);
    QString statusMessage() const override;
    bool buildShowMenu(QMenu& menu) override;

    // ---- actions and keys
    bool shouldAllowManualActionOfClass(const platform::Class& actionClass, platform::ErrorPtr* error);
    bool stateForActionClass(const platform::Class& actionClass) const;
    void toggleActionOfClass(const platform::Class& actionClass);
    void addActionOfClass(const platform::Class& actionClass, const std::shared_ptr<VLDuplicateGroup>& group, VLPhoto* photo);
    void removeActionOfClass(const platform::Class& actionClass, const std::shared_ptr<VLDuplicateGroup>& group, VLPhoto* photo);
    void removeAction(const std::shared_ptr<VLDuplicateAction>& action);

    void assignKeyword(const platform::Value& sender);
    void moveToTrash(const platform::Value& sender);
    void flagPhoto(const platform::Value& sender);
    void hidePhoto(const platform::Value& sender);
    void addPhotoToDuplicatesAlbum(const platform::Value& sender);
    void insertNewline(const platform::Value& sender);
    void deleteBackward(const platform::Value& sender);
    void insertSpace(const platform::Value& sender);
    void showFile(const platform::Value& sender);
    void showOriginalFile(const platform::Value& sender);
    bool validate_assignKeyword(platform::UserInterfaceItem* item);
    bool validate_moveToTrash(platform::UserInterfaceItem* item);
    bool validate_flagPhoto(platform::UserInterfaceItem* item);
    bool validate_hidePhoto(platform::UserInterfaceItem* item);
    bool validate_addPhotoToDuplicatesAlbum(platform::UserInterfaceItem* item);
    bool validate_insertNewline(platform::UserInterfaceItem* item);
    bool validate_deleteBackward(platform::UserInterfaceItem* item);
    bool validate_showFile(platform::UserInterfaceItem* item);
    bool validate_showOriginalFile(platform::UserInterfaceItem* item);
    bool validateMenuItem(platform::UserInterfaceItem* item) override;

    // Sends the bound message when the pane answers it; false otherwise.
    bool keyDown(const QKeyEvent& event);
    std::unique_ptr<QMenu> menuForEvent(QMouseEvent* event);
    // The grid's context menu (from the form).
    QMenu* contextMenu() const { return m_contextMenu.get(); }

    // ---- mouse (points in the pane's view)
    void mouseDown(QMouseEvent* event);
    void mouseDragged(QMouseEvent* event);

    // ---- the grid's delegate
    QSizeF collectionViewCellSize(platform::CollectionView& view) override;
    std::shared_ptr<platform::ViewController> collectionViewNewReusableViewController(platform::CollectionView& view) override;
    void collectionViewWillShowViewController(platform::CollectionView& view, platform::ViewController& controller,
                                              const platform::Value& item, std::size_t index) override;
    std::optional<bool> duplicateBrowserView(VLDuplicateBrowserView& view, QMouseEvent& event) override;

    // ---- preview panel
    platform::PreviewPanel& previewPanel() const;
    // Tests give a panel of their own.
    void setPreviewPanel(platform::PreviewPanel* panel) { m_previewPanel = panel; }
    bool acceptsPreviewPanelControl(platform::PreviewPanel& panel) override;
    void beginPreviewPanelControl(platform::PreviewPanel& panel) override;
    void endPreviewPanelControl(platform::PreviewPanel& panel) override;
    std::size_t numberOfPreviewItemsInPreviewPanel(platform::PreviewPanel& panel) override;
    std::shared_ptr<const platform::PreviewItem> previewPanelPreviewItemAtIndex(platform::PreviewPanel& panel,
                                                                               std::size_t index) override;
    QRectF previewPanelSourceFrameOnScreenForPreviewItem(platform::PreviewPanel& panel,
                                                         const platform::PreviewItem& item) override;

    // The browser background colour of iPhoto's preferences (white without one).
    QColor browserBackgroundColor() const;

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;
    // Reveals the file in the file manager; tests record instead.
    virtual void revealFileInFileViewer(const QString& path);

private:
    bool eventFilter(QObject* watched, QEvent* event);
    class EventFilter;

    unsigned effectiveNumPhotos() const;
    double gridWidth() const;
    void reloadGrid();
    void applyBackgroundColor();
    void letterCommand(const platform::Class& actionClass);
    bool validateLetterCommand(const platform::Class& actionClass, platform::UserInterfaceItem* item);
    void displayError(const platform::ErrorPtr& error);
    // The group is the current analysis's group of the photo.
    bool isCurrentGroupOfPhoto(const std::shared_ptr<VLDuplicateGroup>& group, VLPhoto* photo) const;
    // The undo manager's entry points: class name, group, photo.
    void undoAddAction(const platform::Value& className, const platform::Value& group, const platform::Value& photo);
    void undoRemoveAction(const platform::Value& className, const platform::Value& group, const platform::Value& photo);
    void changedSelection();

    QPointer<VLDuplicateBrowserView> m_duplicateBrowserView;
    std::shared_ptr<platform::ArrayController> m_dupeGroupsArrayController;
    platform::PredicatePtr m_filterPredicate;
    std::weak_ptr<VLDuplicateBrowserViewControllerDelegate> m_delegate;
    std::optional<IndexPath> m_selectedIndexPath;
    VLPhoto* m_selectedPhoto = nullptr;
    std::shared_ptr<VLDuplicateGroup> m_selectedDuplicateGroup;
    std::shared_ptr<VLThumbnailCache> m_thumbnailCache;
    std::shared_ptr<VLThumbnailCache> m_largeThumbnailCache;
    QString m_subtitleKey;
    GroupNoticeProvider m_groupNoticeProvider;
    double m_magnifyInitialZoomValue = 0;
    double m_magnifyCumulativeChange = 0;
    std::shared_ptr<ZRKeyBindingManager> m_keyBindingManager;
    unsigned m_preferredNumPhotosPerGroup = 0;
    float m_zoomValue = 0.0f;
    std::unique_ptr<QMenu> m_contextMenu;
    std::unique_ptr<EventFilter> m_eventFilter;
    platform::PreviewPanel* m_previewPanel = nullptr;
};
