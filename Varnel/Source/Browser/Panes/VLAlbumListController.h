#pragma once

// The album outline: the left half of the library browser. It shows one
// snapshot's album groups and below them its albums, folders and events,
// keeps the selected albums that decide what the photo browser shows,
// remembers which rows were expanded and selected, lets copiable albums and
// events be dragged to other libraries and hands drops of files to its
// delegate (the library browser).
//
// The tree. The root rows (children()) are the snapshot's album groups
// that hold at least one album, in id order. Below a group its members in
// stored order; below a folder its albums. The tree controller does not
// sort, so that the tree's index paths are indexes into the model's
// "children" at each level, which value paths rely on.
//
// Value paths. A row is saved as the id of its album group followed by the
// ids of the albums from the top folder down to the row itself; a group row
// is one id. "selectedPaths" and "expandedPaths" (the view-state
// properties) are lists of them, so that they survive a reload of the
// snapshot, where every object is new. A saved path whose level no longer
// resolves is dropped; the first group stays open whatever is saved.
//
// Order of events:
//   1. The browser makes the pane, sets its delegate and dragging flag and
//      hands it the snapshot (representedObject).
//   2. Whenever the snapshot's "isLoaded" is announced (a load, a reload,
//      an unload), the root rows are rebuilt and the pane's own state is
//      applied again to the new tree (reporting suspended meanwhile).
//   3. The user's expansions, collapses and selections store new value paths
//      and report a view-state change; what the pane does while restoring
//      stores nothing.
//
// Selection rules: group rows are never selected; rows of the library group
// are selected only among themselves; a proposal that keeps nothing keeps
// the current selection, and with none the library album is selected.
//
// Main thread only.

#include "Varnel/Source/Browser/Panes/VLAlbumOutlineView.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/Foundation/IndexPath.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;
class VLAlbumGroup;
class VLArchive;
class VLContainer;
class VLDragDestination;
class VLDragScrollView;
class VLPhoto;

namespace platform {
class TreeController;
class TreeModel;
} // namespace platform

class VLAlbumListController : public ZRViewController, public VLAlbumOutlineViewDelegate
{
    PLATFORM_OBJECT(VLAlbumListController, ZRViewController)

public:
    // The default expanded rows: the library group (0) and the albums group (4).
    static platform::ValueArray defaultExpandedPathsForArchive(VLArchive* archive);
    // The library album selected; none when the snapshot has no library album.
    static platform::ValueArray defaultSelectedPathsForArchive(VLArchive* archive);

    explicit VLAlbumListController(const std::shared_ptr<ZRWindowController>& windowController);
    VLAlbumListController(const QString& nibName, const std::shared_ptr<ZRWindowController>& windowController);
    ~VLAlbumListController() override;

    // "AlbumList".
    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;
    // The represented object.
    std::shared_ptr<VLArchive> archive() const;

    // ---- the root rows (observable "children")

    const platform::ValueArray& children() const { return m_children; }
    void setChildren(const platform::ValueArray& children);
    std::size_t countOfChildren() const { return m_children.size(); }
    platform::Value objectInChildrenAtIndex(std::size_t index) const;
    void insertObjectInChildrenAtIndex(const platform::Value& object, std::size_t index);
    void removeObjectFromChildrenAtIndex(std::size_t index);
    void replaceObjectInChildrenAtIndexWithObject(std::size_t index, const platform::Value& object);
    // Appends the one object given.
    void addChildren(const platform::Value& object);
    bool refreshingChildren() const { return m_refreshingChildren; }
    bool restoringState() const { return m_restoringState; }

    // ---- selection

    const std::vector<VLContainer*>& selectedAlbums() const { return m_selectedAlbums; }
    // Keeps the containers of `albums` (the library album when none is
    // left), selects them in the outline and reports a view-state change
    // unless restoring. Ignored while the root rows are rebuilt.
    void setSelectedAlbums(const platform::ValueArray& albums);
    void setSelectedAlbums(const std::vector<VLContainer*>& albums);
    // The visible photos of the one selected album; of several, their union
    // without repeats, in no set order.
    std::vector<VLPhoto*> photos() const;
    // The root album group of the selected albums; null when none is
    // selected or they belong to different groups.
    VLAlbumGroup* selectedAlbumGroup() const;

    // ---- view state ("selectedPaths", "expandedPaths", and "scrollPosition")

    // Null when none is set.
    platform::Value selectedPaths() const;
    void setSelectedPaths(const platform::Value& paths);
    platform::Value expandedPaths() const;
    void setExpandedPaths(const platform::Value& paths);
    QStringList viewStatePropertyKeyPaths() const override;
    // The base's state and, when the outline is scrolled, "scrollPosition".
    platform::ValueDictionary currentViewState() const override;
    // Paths of the wrong kind are skipped; then the outline is restored and
    // scrolled.
    void loadViewState(const platform::ValueDictionary& state) override;

    void refreshChildren();
    void saveExpandedPaths();
    void saveSelectedPaths();
    void restoreOutlineState();

    // ---- dragging and dropping

    bool allowDragging() const { return m_allowDragging; }
    void setAllowDragging(bool allow) { m_allowDragging = allow; }
    // Held weakly: the library browser.
    std::shared_ptr<VLDragDestination> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VLDragDestination>& delegate) { m_delegate = delegate; }
    // The resize thumb of the shown frame, in the pane's view: the browser's
    // extra grip on its divider. Zero on this platform.
    QRect dragThumbRect() const;

    // ---- the outline's delegate

    void outlineViewSelectionDidChange();
    bool outlineViewIsGroupItem(const VLAlbumOutlineView& outline, const QModelIndex& item) const override;
    void outlineViewWillDisplayCellForTableColumnItem(VLAlbumOutlineView& outline, VLAlbumCell& cell,
                                                      const QModelIndex& item) override;
    void outlineViewItemDidExpand(const QModelIndex& item);
    void outlineViewItemDidCollapse(const QModelIndex& item);
    platform::IndexSet outlineViewSelectionIndexesForProposedSelection(VLAlbumOutlineView& outline,
                                                                       const platform::IndexSet& proposed) override;
    // Writes the copiable albums and events among the items; false when
    // there are none, when dragging is off, or for another outline.
    bool outlineView(VLAlbumOutlineView& outline, const QModelIndexList& items, QMimeData& pasteboard) override;
    bool albumOutlineView(const VLAlbumOutlineView& outline, const QModelIndex& item) const override;
    platform::DragOperation outlineViewValidateDropProposedItemProposedChildIndex(VLAlbumOutlineView& outline,
                                                                                  const platform::DraggingInfo& info,
                                                                                  const QModelIndex& item,
                                                                                  int childIndex) override;
    bool outlineViewAcceptDropItemChildIndex(VLAlbumOutlineView& outline, const platform::DraggingInfo& info,
                                             const QModelIndex& item, int childIndex) override;

    // ---- the form's views (null before the view loads)

    VLAlbumOutlineView* albumListOutlineView() const { return m_albumListOutlineView.data(); }
    platform::TreeController& albumTreeController() const { return *m_albumTreeController; }
    VLDragScrollView* albumListScrollView() const;
    VLDragScrollView* progressScrollView() const;
    QLabel* progressDragThumbView() const;
    QStackedWidget* mainTabView() const;

    // The object a row shows; None for an invalid item.
    platform::Value objectForItem(const QModelIndex& item) const;

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;

private:
    // Step 2 of the order of events.
    void archiveLoadStateDidChange();
    void showLoadedPage();
    platform::Value rootValue() const;
    std::vector<VLContainer*> selectedTreeObjects() const;
    void storeSelectedAlbums(std::vector<VLContainer*> albums);

    platform::ValueArray m_children;
    bool m_refreshingChildren = false;
    bool m_restoringState = false;
    std::vector<VLContainer*> m_selectedAlbums;
    std::optional<platform::ValueArray> m_selectedPaths;
    std::optional<platform::ValueArray> m_expandedPaths;
    bool m_allowDragging = true;
    std::weak_ptr<VLDragDestination> m_delegate;

    std::shared_ptr<platform::TreeController> m_albumTreeController;
    platform::TreeModel* m_treeModel = nullptr;
    // The context of the outline's signal connections: gone, they are gone.
    std::unique_ptr<QObject> m_connections;
    QPointer<VLAlbumOutlineView> m_albumListOutlineView;
    QPointer<VLDragScrollView> m_albumListScrollView;
    QPointer<VLDragScrollView> m_progressScrollView;
    QPointer<QLabel> m_progressDragThumbView;
    QPointer<QStackedWidget> m_mainTabView;
};
