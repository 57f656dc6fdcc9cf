#pragma once

// The photo grid: the thumbnail view mode of the photo browser. It takes
// photos and groups from its data source, sorts them, filters them with the
// search, hands its VLGridView one VLGridViewItem per shown photo (made when
// the view first asks for it), a header per shown group, and keeps the
// selection across reloads and searches.
//
// Building the data (cacheDataIfNecessary()) is lazy: every reload drops it
// and the first question of the view, a selection request or a view-state
// load builds it again.
//   - Groups are shown when displayEventGroups() is on and the data source
//     supplies groups. They are sorted by the event sort descriptor, then
//     "name", then "id" (the manual key keeps the data source's order); each
//     group with visible photos gets a description whose range starts where
//     the previous one ended, and its photos follow in their own order.
//   - Otherwise the data source's photos are sorted by the photo sort
//     descriptor, then "name" (unless that is the key), then "id"; the manual
//     key keeps the data source's order, reversed when descending.
//   - Filtering (performFiltering()) reuses the sorted list: each group's
//     slice is filtered, groups left empty disappear, the ranges of the
//     others stay contiguous from 0. A filter that leaves nothing shows
//     "Search found no photos".
//
// Selection across reloads: the selection is remembered before the data
// changes and restored afterwards, so the same photos stay selected wherever
// they now stand. A photo is remembered by its library's path and its id
// (the item's uid): in multi-library mode two libraries' photos often share
// an id, and the id alone would select both. Only a reload that finds a
// built photo list replaces what is remembered; setDataSource() forgets it.
//
// View state: the six properties of viewStatePropertyKeyPaths() (the sort
// descriptors in their info-dictionary form), plus "collapsedGroupIDs" and
// "scrollPosition" (left out when 0) at the top level. A loaded state is
// checked key by key: a value of the wrong kind is skipped and the others
// apply.
//
// The preview panel: the space bar closes the panel while it shows this
// grid's photos and opens it otherwise; a double-click only opens it. While
// the grid controls the panel, the panel shows the selected photos, and every
// change of the selection reloads it.
//
// Main thread only. The grid view belongs to the pane's view; the controller
// is its data source and delegate (held weakly by the view), and the data
// source, delegate and controller of the panel while it controls it.

#include "Varnel/Source/Browser/Panes/VLImageViewModeController.h"

#include "Platform/Foundation/Value.h"
#include "Platform/UI/ImageBrowserDataSource.h"
#include "Platform/UI/ImageBrowserDelegate.h"
#include "Platform/UI/ImageBrowserItem.h"
#include "Platform/UI/PreviewPanel.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class VLGridView;
class VLGridViewGroup;
class VLGridViewItem;
class VLPhoto;

namespace platform {
class UserInterfaceItem;
} // namespace platform

class VLGridViewController : public VLImageViewModeController,
                             public platform::ImageBrowserDataSource,
                             public platform::ImageBrowserDelegate,
                             public platform::PreviewPanelDataSource,
                             public platform::PreviewPanelDelegate,
                             public platform::PreviewPanelController
{
    PLATFORM_OBJECT(VLGridViewController, VLImageViewModeController)

public:
    // What the panel shows for a photo: the grid's item (the photo's preview
    // file, or the "missing" picture) and the photo's name.
    class PreviewItem : public platform::PreviewItem
    {
    public:
        explicit PreviewItem(std::shared_ptr<VLGridViewItem> item);
        ~PreviewItem() override;
        const std::shared_ptr<VLGridViewItem> gridViewItem;
    };

    // A shown group: its range in the photo list it belongs to, its title
    // (the group's displayName()), the disclosure style, the group's id, and
    // with custom headers the painter (made when the view first asks).
    using GroupDescription = platform::ImageBrowserGroup;

    // The saved selection: the photo ids of each library path.
    using PhotoKeys = std::unordered_map<QString, std::unordered_set<std::int64_t>>;

    // Space between the top of the visible area and a group's first row when
    // scrolling to a group: room for the header.
    static constexpr double GroupScrollMargin = 42.0;

    explicit VLGridViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLGridViewController() override;

    // "GridView".
    QString viewNibName() const override;
    // The form's grid view; null before the view has loaded.
    VLGridView* imageBrowserView() const { return m_imageBrowserView.data(); }

    // ---- configuration

    // Forgets a pending saved selection, then reloads.
    void setDataSource(const std::shared_ptr<VLImageViewModeDataSource>& dataSource) override;
    // Nothing for an equal predicate; else refilters keeping the selection.
    void setFilterPredicate(const platform::PredicatePtr& predicate) override;
    bool displayPhotoTitles() const { return m_displayPhotoTitles; }
    void setDisplayPhotoTitles(bool display);
    bool displayEventGroups() const { return m_displayEventGroups; }
    void setDisplayEventGroups(bool display);
    // Both reload when the descriptor changes.
    void setEventSortDescriptor(const std::optional<platform::SortDescriptor>& descriptor) override;
    void setPhotoSortDescriptor(const std::optional<platform::SortDescriptor>& descriptor) override;
    bool useCustomGroupHeaders() const { return m_useCustomGroupHeaders; }
    void setUseCustomGroupHeaders(bool use);
    // The descriptor in force (the event one while groups are shown) has the
    // manual key.
    bool isSortedManually() const override;
    // Null: no subtitle.
    QString subtitleKey() const { return m_subtitleKey; }
    void setSubtitleKey(const QString& keyPath);
    QString localizedGroupTypeName() const { return m_localizedGroupTypeName; }
    void setLocalizedGroupTypeName(const QString& name) { m_localizedGroupTypeName = name; }
    std::uint64_t browserItemVersion() const { return m_browserItemVersion; }
    void setBrowserItemVersion(std::uint64_t version) { m_browserItemVersion = version; }
    // Also resizes the grid's cells.
    void setZoomValue(float zoomValue) override;

    // The ids of the shown groups that are collapsed, in group order.
    platform::ValueArray collapsedGroupIDs() const;
    // Only with groups shown: collapses the shown groups whose id is listed
    // and expands the others. None changes nothing.
    void setCollapsedGroupIDs(const std::optional<platform::ValueArray>& ids);

    // ---- view state

    QStringList viewStatePropertyKeyPaths() const override;
    platform::ValueDictionary currentViewState() const override;
    void loadViewState(const platform::ValueDictionary& state) override;

    // ---- photos and selection

    // The selection of the grid, in display order.
    std::vector<VLPhoto*> selectedPhotos() const override;
    // Selects exactly the shown photos among `photos` and scrolls the first
    // into view.
    void setSelectedPhotos(const std::vector<VLPhoto*>& photos) override;
    std::vector<VLPhoto*> clickedPhotos() const override;
    std::vector<VLPhoto*> filteredPhotos() const override;
    bool imageViewIsFirstResponder() const override;
    void makeImageViewFirstResponder() override;

    // Remembers the selection when the photo list is built.
    void saveSelection();
    // Selects the remembered photos that are shown and forgets them.
    void restoreSelection();
    // What is remembered; none when nothing is.
    const std::optional<PhotoKeys>& savedSelectedPhotoKeys() const { return m_savedSelectedPhotoKeys; }

    void reloadData() override;
    void cacheDataIfNecessary();
    void performFiltering();
    // The shown groups (none without groups), after building the data.
    const std::optional<std::vector<GroupDescription>>& filteredGroups();
    // The item of the shown photo at the index, made on first request; null
    // past the end.
    std::shared_ptr<VLGridViewItem> browserItemAtIndex(std::size_t index);
    // How many items have been made since the last reload or refilter.
    std::size_t createdBrowserItemCount() const;
    std::shared_ptr<VLGridViewItem> createBrowserItemWithPhoto(VLPhoto* photo);
    // Subtitled exactly with a subtitle key, titled exactly with photo titles.
    void refreshBrowserCellsStyle();

    // Scrolls the shown group with the group's id into view (groups only).
    void scrollGroupToVisible(const VLGridViewGroup& group);

    // ---- menus

    bool buildShowMenu(QMenu& menu) override;
    bool validate_toggleDisplayEventTitles(platform::UserInterfaceItem* item);
    void toggleDisplayEventTitles(const platform::Value& sender);
    bool validate_toggleDisplayPhotoTitles(platform::UserInterfaceItem* item);
    void toggleDisplayPhotoTitles(const platform::Value& sender);
    bool validate_showSubmenuAction(platform::UserInterfaceItem* item);
    void showSubmenuAction(const platform::Value& sender);
    bool validate_changeSubtitle(platform::UserInterfaceItem* item);
    // The sender's represented object becomes the subtitle key.
    void changeSubtitle(const platform::Value& sender);

    QString localizedTitleForKey(const QString& key) const override;
    QStringList availableSortKeys() const override;

    // The key paths offered as subtitles (the grid settings' "subtitles"),
    // read once per process.
    static QStringList subtitleKeyPaths();

    // ---- the grid view's data source and delegate

    std::size_t numberOfItemsInImageBrowser(platform::ImageBrowserView& view) override;
    std::shared_ptr<const platform::ImageBrowserItem> imageBrowserItemAtIndex(platform::ImageBrowserView& view,
                                                                             std::size_t index) override;
    std::size_t numberOfGroupsInImageBrowser(platform::ImageBrowserView& view) override;
    platform::ImageBrowserGroup imageBrowserGroupAtIndex(platform::ImageBrowserView& view, std::size_t index) override;
    // With dragging allowed: the photos' references and file URLs.
    std::size_t imageBrowserWriteItemsAtIndexesToPasteboard(platform::ImageBrowserView& view,
                                                            const platform::IndexSet& indexes,
                                                            QMimeData& pasteboard) override;
    void imageBrowserCellWasDoubleClickedAtIndex(platform::ImageBrowserView& view, std::size_t index) override;
    void imageBrowserCellWasRightClickedAtIndexWithEvent(platform::ImageBrowserView& view, std::size_t index,
                                                         const QMouseEvent& event) override;
    bool gridViewDidReceiveSpaceKeyDown(platform::ImageBrowserView& view) override;

    platform::DragOperation draggingEntered(platform::ImageBrowserView& view, const platform::DraggingInfo& info) override;
    platform::DragOperation draggingUpdated(platform::ImageBrowserView& view, const platform::DraggingInfo& info) override;
    bool prepareForDragOperation(platform::ImageBrowserView& view, const platform::DraggingInfo& info) override;
    bool performDragOperation(platform::ImageBrowserView& view, const platform::DraggingInfo& info) override;

    // ---- the preview panel

    // The application's shared panel unless another was set (tests).
    platform::PreviewPanel& previewPanel() const;
    // Not owned; null: the shared panel.
    void setPreviewPanel(platform::PreviewPanel* panel) { m_previewPanel = panel; }
    // The panel is on screen and this grid fills it.
    bool controlsVisiblePreviewPanel() const;
    // The space bar: closes the panel while it shows this grid's photos,
    // else opens it.
    void togglePreviewPanel();
    // Opens the panel (double-click).
    void showPreviewPanel();

    bool acceptsPreviewPanelControl(platform::PreviewPanel& panel) override;
    // Becomes the panel's data source and delegate.
    void beginPreviewPanelControl(platform::PreviewPanel& panel) override;
    void endPreviewPanelControl(platform::PreviewPanel& panel) override;
    // The number of selected photos.
    std::size_t numberOfPreviewItemsInPreviewPanel(platform::PreviewPanel& panel) override;
    // The n-th selected photo, in display order.
    std::shared_ptr<const platform::PreviewItem> previewPanelPreviewItemAtIndex(platform::PreviewPanel& panel,
                                                                               std::size_t index) override;
    // The photo's cell on screen; null when the photo is not shown.
    QRectF previewPanelSourceFrameOnScreenForPreviewItem(platform::PreviewPanel& panel,
                                                         const platform::PreviewItem& item) override;

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;
    // Shows the contextual menu; tests record instead.
    virtual void popUpContextualMenu(QMenu& menu, const QPoint& globalPosition);

private:
    void selectionDidChange();
    void applyBackgroundColor();
    std::vector<VLPhoto*> sortedPhotos(const std::vector<VLPhoto*>& photos) const;
    std::vector<std::shared_ptr<VLGridViewGroup>> sortedGroups(const std::vector<std::shared_ptr<VLGridViewGroup>>& groups) const;
    platform::Value eventSortDescriptorInfo() const;
    void setEventSortDescriptorInfo(const platform::Value& info);
    platform::Value photoSortDescriptorInfo() const;
    void setPhotoSortDescriptorInfo(const platform::Value& info);
    void selectIndexes(const platform::IndexSet& indexes);

    QPointer<VLGridView> m_imageBrowserView;
    platform::PreviewPanel* m_previewPanel = nullptr;
    std::uint64_t m_selectionToken = 0;

    std::optional<std::vector<VLPhoto*>> m_cachedPhotos;
    std::optional<std::vector<GroupDescription>> m_cachedGroups;
    std::vector<VLPhoto*> m_filteredPhotos;
    std::optional<std::vector<GroupDescription>> m_filteredGroups;
    // One entry per shown photo; null until the view first asks for it.
    std::vector<std::shared_ptr<VLGridViewItem>> m_browserItems;
    std::optional<PhotoKeys> m_savedSelectedPhotoKeys;

    bool m_displayEventGroups = false;
    bool m_displayPhotoTitles = true;
    bool m_useCustomGroupHeaders = false;
    QString m_localizedGroupTypeName;
    std::uint64_t m_browserItemVersion = 0;
    QString m_subtitleKey;
};
