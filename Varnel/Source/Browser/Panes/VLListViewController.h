#pragma once

// The photo list: the table view mode of the photo browser. One row per
// photo, a thumbnail column and columns of photo values that the user shows,
// hides, resizes and reorders; sorted by clicking a header or through the
// Sort menu; searched through the view mode's filter.
//
// Parts: the table (VLImageListTableView, from the form "ListView", whose
// delegate this controller is), the array controller that filters and sorts
// the photos (VLImageListArrayController: its content follows photos(), its
// filter filterPredicate(); the table shows its arranged objects and shares
// its selection) and a thumbnail cache of its own.
//
// Sorting. The array controller's descriptors form a chain: the chosen key
// first, then earlier keys, then "displayName" and "id" as tie-breakers
// (setPhotoSortDescriptor()). A header click puts its column's prototype
// first (reversed when it sorts already); the chain is then rebuilt, and the
// header shows the indicator of the first key. Hiding the sorted column moves
// the sort to the next key of the chain, or to the "displayName" column.
// The manual key first shows the data source's order (reversed when
// descending), filtered like every other order.
//
// Thumbnails: a row's picture is asked of the cache when its image cell is
// drawn; a picture made later reloads that one cell, on the main queue, and
// never after the list is gone (pending requests are cancelled). A change of
// the content clears the cache, so it holds only the photos listed.
//
// View state: the properties "columnConfiguration" (one dictionary per
// column in display order: "identifier", "width", "hidden"), "zoomValue",
// "photoSortDescriptor" (its info dictionary), and "scrollPosition" at the
// top level (left out when 0). A stored value of the wrong kind is skipped,
// as is a column that no longer exists; "id" stays hidden while the user
// default "showObjectIDs" is off.
//
// The preview panel: the space bar (bound to insertSpace: in the key
// bindings) closes the panel while it is open and opens it otherwise; a
// double click opens it. While this list controls it the panel shows the
// selected photos and follows the selection.
//
// Main thread only; thumbnail making runs inside the cache.

#include "Varnel/Source/Browser/Panes/VLImageViewModeController.h"
#include "Varnel/Source/Browser/Panes/VLListTableViewDelegate.h"

#include "ZRAppKit/NSTableViewColumnConfigDelegate.h"

#include "Platform/Foundation/Value.h"
#include "Platform/UI/PreviewPanel.h"

#include <QtCore/QPointer>

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class VLImageListArrayController;
class VLImageListTableView;
class VLPhoto;
class VLThumbnailCache;

class VLListViewController : public VLImageViewModeController,
                             public VLListTableViewDelegate,
                             public NSTableViewColumnConfigDelegate,
                             public platform::PreviewPanelDataSource,
                             public platform::PreviewPanelDelegate,
                             public platform::PreviewPanelController
{
    PLATFORM_OBJECT(VLListViewController, VLImageViewModeController)

public:
    // A photo as the panel shows it.
    class PreviewItem : public platform::PreviewItem
    {
    public:
        explicit PreviewItem(VLPhoto* photo);
        ~PreviewItem() override;
        VLPhoto* const photo;
    };

    static constexpr double MinimumRowHeight = 17.0;
    static constexpr double RowHeightRange = 83.0;

    // Zoom 0, the thumbnail cache, and the sort by "displayName".
    explicit VLListViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLListViewController() override;

    // "ListView".
    QString viewNibName() const override;

    // The form's table; null before the view has loaded.
    VLImageListTableView* imageListTableView() const;
    const std::shared_ptr<VLImageListArrayController>& photosArrayController() const { return m_photosArrayController; }
    const std::shared_ptr<VLThumbnailCache>& thumbnailCache() const { return m_thumbnailCache; }
    // Tests give a cache of their own before the view loads.
    void setThumbnailCache(const std::shared_ptr<VLThumbnailCache>& cache);

    // "Search found no photos" over an empty search result; nothing otherwise.
    void refreshTableViewMessage();
    // Rows of 17 + 83 x zoom points, a square image column, the top row kept.
    void refreshImageListRowHeight();
    double rowHeight() const;

    // ---- view mode

    void reloadData() override;
    void setFilterPredicate(const platform::PredicatePtr& predicate) override;
    void setZoomValue(float zoomValue) override;
    std::vector<VLPhoto*> selectedPhotos() const override;
    // Selects those of `photos` that are listed and scrolls the first into view.
    void setSelectedPhotos(const std::vector<VLPhoto*>& photos) override;
    // The clicked row's photo alone when that row is not selected, else the
    // selection.
    std::vector<VLPhoto*> clickedPhotos() const override;
    std::vector<VLPhoto*> filteredPhotos() const override;
    bool imageViewIsFirstResponder() const override;
    void makeImageViewFirstResponder() override;

    // ---- sorting

    bool isSortedManually() const override;
    // The keys of the shown columns, in the order of their titles.
    QStringList availableSortKeys() const override;
    QString localizedTitleForKey(const QString& key) const override;
    void setPhotoSortDescriptor(const std::optional<platform::SortDescriptor>& descriptor) override;

    // ---- columns and menus

    platform::ValueArray columnConfiguration() const;
    // None (or anything but an array) changes nothing.
    void setColumnConfiguration(const platform::Value& configuration);
    bool buildShowMenu(QMenu& menu) override;
    bool validate_showSubmenuAction(platform::UserInterfaceItem* item);
    void showSubmenuAction(const platform::Value& sender);

    // ---- view state

    QStringList viewStatePropertyKeyPaths() const override;
    platform::ValueDictionary currentViewState() const override;
    void loadViewState(const platform::ValueDictionary& state) override;

    // ---- the preview panel

    // The application's shared panel unless another was set (tests).
    platform::PreviewPanel& previewPanel() const;
    void setPreviewPanel(platform::PreviewPanel* panel) { m_previewPanel = panel; }
    bool controlsVisiblePreviewPanel() const;
    // Double action: opens the panel when a row was clicked.
    void showPreviewPanel(const platform::Value& sender);
    // Space bar: closes the panel when it is open, else opens it.
    void insertSpace(const platform::Value& sender);

    bool acceptsPreviewPanelControl(platform::PreviewPanel& panel) override;
    void beginPreviewPanelControl(platform::PreviewPanel& panel) override;
    void endPreviewPanelControl(platform::PreviewPanel& panel) override;
    std::size_t numberOfPreviewItemsInPreviewPanel(platform::PreviewPanel& panel) override;
    std::shared_ptr<const platform::PreviewItem> previewPanelPreviewItemAtIndex(platform::PreviewPanel& panel,
                                                                               std::size_t index) override;
    QRectF previewPanelSourceFrameOnScreenForPreviewItem(platform::PreviewPanel& panel,
                                                         const platform::PreviewItem& item) override;

    // ---- the table's delegate and column configuration

    QImage listTableView(VLImageListTableView& table, std::size_t row) override;
    void tableViewWillDisplayCellForTableColumnRow(VLImageListTableView& table, platform::Cell& cell,
                                                   platform::TableViewColumn& column, int row) override;
    // With dragging allowed and photos at the rows: the photos' references
    // and file URLs.
    bool tableViewWriteRowsWithIndexesToPasteboard(VLImageListTableView& table, const platform::IndexSet& rows,
                                                   QMimeData& pasteboard) override;
    // The data source's answer; a drop it takes goes to the whole table.
    platform::DragOperation tableViewValidateDropProposedRowProposedDropOperation(VLImageListTableView& table,
                                                                                  const platform::DraggingInfo& info,
                                                                                  int row) override;
    bool tableViewAcceptDropRowDropOperation(VLImageListTableView& table, const platform::DraggingInfo& info,
                                             int row) override;
    void tableViewSelectionDidChange(VLImageListTableView& table) override;
    void tableViewColumnDidMove(VLImageListTableView& table) override;
    void tableViewColumnDidResize(VLImageListTableView& table) override;
    void tableViewDoubleAction(VLImageListTableView& table) override;
    void tableViewDidClickTableColumn(VLImageListTableView& table, platform::TableViewColumn& column) override;
    void tableViewRightClickedRow(VLImageListTableView& table, int row, const QPoint& globalPosition) override;

    // Every column but "library" outside multi-library mode and "id" while
    // "showObjectIDs" is off, in column order.
    std::optional<QStringList> tableViewAllowedColumnIdentifiers(platform::TableView& table) override;
    // Not for "displayName": the list always shows the name.
    bool tableViewShouldEnableChoiceForColumnIdentifier(platform::TableView& table, const QString& identifier) override;

    // The photo at a row of the list; null outside it.
    VLPhoto* arrangedPhotoAtRow(std::size_t row) const;

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;
    // Shows the contextual menu; tests record instead.
    virtual void popUpContextualMenu(QMenu& menu, const QPoint& globalPosition);

private:
    void arrangementDidChange();
    void selectionDidChange();
    void sortDescriptorsDidChange();
    void columnHiddenDidChange(platform::TableViewColumn& column);
    void pushSelectionToTable();
    void refreshSortIndicator();
    // The table while its widget exists; null before loading and once the
    // widget is gone.
    VLImageListTableView* liveTableView() const;
    void reloadThumbnailAtRow(std::size_t row, const VLPhoto* photo);
    platform::Value photoSortDescriptorInfo() const;
    void setPhotoSortDescriptorInfo(const platform::Value& info);
    platform::Value columnConfigurationValue() const;

    QPointer<VLImageListTableView> m_imageListTableView;
    std::shared_ptr<VLImageListArrayController> m_photosArrayController;
    std::shared_ptr<VLThumbnailCache> m_thumbnailCache;
    platform::PreviewPanel* m_previewPanel = nullptr;
    bool m_pushingSelection = false;
    // Photos whose picture this list asked for and has not had back.
    std::unordered_set<const VLPhoto*> m_pendingThumbnails;
};
