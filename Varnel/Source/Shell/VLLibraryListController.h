#pragma once

// The source list at the left of the main window: every library of the
// catalogue under the header "iPhoto Libraries", then the task items under
// their group headers ("Operations"), the active library checked.
//
// Items. listItems() holds the catalogue's libraries in catalogue order,
// then the task items in the order they were added; it changes only through
// the accessors (insertObjectInListItemsAtIndex() and the others), which
// observe each item that enters and forget each item that leaves. The table's
// rows (tableListItems()) are rebuilt from it by refreshTableContent(): the
// library header (always there), its libraries, then one header per other
// group in ascending order of the group identifiers with that group's items.
//
// Selection. selectedListItem() is the selected item (announced by hand);
// after every rebuild the selection lands on the same item, else on the row
// that stood where the selection was (stepping up past headers), the last
// row when it was past the end, or nothing. A header is never selected.
//
// Tasks. An item whose "listItemState" becomes 2 leaves the list (its
// result item selected first when it was selected), on the main queue, so
// that the completion message it shows right after still finds its
// delegate. Every item's errors come here and are shown as sheets on the
// list's window, one after another.
//
// Actions (on clickedListItem(), validated by validate_<action>): Open (the
// window controller's openLibrary: when it has one), Reveal in File Manager,
// Rename, Sort by Name, and the main window's Remove and Delete through the
// responder chain; the check-mark column makes a library active (or opens it
// in iPhoto while iPhoto runs); a double-click on a library's name opens it
// in iPhoto. The row height follows the defaults' "useSmallIcons" (18 or 36,
// animated over 0.5 s, 2 s with Shift); group rows are 18 high.
//
// Dragging (the table's dragging source): library rows drag as library
// references; libraries dropped between library rows reorder the catalogue;
// library folders dropped anywhere join it; any other drop on a row goes to
// the row's item (VLListItem::validateDrop/acceptDrop), and a task it makes
// joins the list, selected.
//
// Main thread.

#include "Varnel/Source/Catalogue/VLOperationDelegate.h"
#include "Varnel/Source/Shell/VLLibraryListTableViewDelegate.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/UI/TableRowDragging.h"

#include <QtCore/QPointer>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <map>
#include <optional>
#include <memory>
#include <vector>

class QAbstractAnimation;
class QAbstractItemView;
class QMenu;
class QObject;
class QVariantAnimation;
class VLLibrary;
class VLLibraryListTableView;
class VLLibraryManager;
class VLListItem;
class VLListItemCell;
class VLListItemStatusView;

namespace platform {
class UserInterfaceItem;
}

class VLLibraryListController : public ZRViewController,
                                public VLListItemDelegate,
                                public VLLibraryListTableViewDelegate,
                                public platform::TableViewDraggingSource
{
    PLATFORM_OBJECT(VLLibraryListController, ZRViewController)

public:
    static constexpr double LargeRowHeight = 36.0;
    static constexpr double SmallRowHeight = 18.0;
    static constexpr double GroupRowHeight = 18.0;
    // The row-height animation, in milliseconds.
    static constexpr int RowHeightDuration = 500;
    static constexpr int SlowRowHeightDuration = 2000;

    static QString libraryGroupIdentifier() { return QStringLiteral("iPhoto Libraries"); }
    static QString useSmallIconsKey() { return QStringLiteral("useSmallIcons"); }

    explicit VLLibraryListController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLLibraryListController() override;

    QString viewNibName() const override;

    // ---- errors

    // Shows the error as a sheet on the list's window; nothing without one.
    void displayError(const platform::ErrorPtr& error);
    // VLListItemDelegate: on the main queue, a sheet on the list's window;
    // the handler hears the error the chosen recovery hands back.
    void displayError(const platform::ErrorPtr& error, const std::shared_ptr<VLListItem>& listItem,
                      const VLErrorCompletionHandler& completionHandler) override;

    // ---- following the catalogue and the settings

    void refreshLibraryListWithChange(const platform::KeyValueChange& change);
    void refreshLibraryListRowHeight();
    void activeLibraryChanged();
    void refreshTableContent();
    // The running row-height animation; null when none runs.
    QVariantAnimation* rowHeightAnimation() const;

    void editItemName(const std::shared_ptr<VLListItem>& item);

    // ---- the item list ("listItems")

    std::vector<std::shared_ptr<VLListItem>> listItems() const { return m_listItems; }
    std::uint32_t countOfListItems() const { return static_cast<std::uint32_t>(m_listItems.size()); }
    std::shared_ptr<VLListItem> objectInListItemsAtIndex(std::uint32_t index) const;
    void addListItem(const std::shared_ptr<VLListItem>& item);
    void insertObjectInListItemsAtIndex(const std::shared_ptr<VLListItem>& item, std::uint32_t index);
    void removeObjectFromListItemsAtIndex(std::uint32_t index);
    void replaceObjectInListItemsAtIndex(std::uint32_t index, const std::shared_ptr<VLListItem>& item);
    void observeListItem(const std::shared_ptr<VLListItem>& item);
    void unobserveListItem(const std::shared_ptr<VLListItem>& item);

    // The rows: headers and items; row n is element n.
    const std::vector<std::shared_ptr<VLListItem>>& tableListItems() const { return m_tableListItems; }
    // The status view of a task row; null when it has none (yet).
    VLListItemStatusView* statusViewForItem(const VLListItem* item) const;

    // ---- selection

    std::shared_ptr<VLListItem> selectedListItem() const { return m_selectedListItem; }
    // The item must be a row ("Tried to select list item not in list: %@").
    void setSelectedListItem(const std::shared_ptr<VLListItem>& item);
    void selectListItem(const std::shared_ptr<VLListItem>& item, bool scrollToVisible, bool makeFirstResponder);
    // The row clicked for a context menu or a double-click, else the selection.
    std::shared_ptr<VLListItem> clickedListItem() const;

    // ---- actions and validation

    bool validateMenuItem(platform::UserInterfaceItem* item);
    bool validateToolbarItem(platform::UserInterfaceItem* item);
    void libraryDoubleClicked(const platform::Value& sender);
    bool validate_revealLibraryInFinder(platform::UserInterfaceItem* item);
    void revealLibraryInFinder(const platform::Value& sender);
    bool validate_renameLibrary(platform::UserInterfaceItem* item);
    void renameLibrary(const platform::Value& sender);
    // The window controller's openLibrary: when it has one (validated by its
    // validate_openLibrary:), else the clicked library opened in iPhoto.
    void openLibrary(const platform::Value& sender);
    bool validate_openLibrary(platform::UserInterfaceItem* item);
    bool validate_sortLibrariesByName(platform::UserInterfaceItem* item);
    void sortLibrariesByName(const platform::Value& sender);
    void cancelListItem(const platform::Value& sender);

    // The context menu of the form (its entries: Open, Reveal in File
    // Manager, Rename, Sort by Name, Remove, Delete).
    QMenu* contextMenu() const { return m_contextMenu.get(); }

    // ---- the table

    int numberOfRowsInTableView() const { return static_cast<int>(m_tableListItems.size()); }
    platform::Value tableViewObjectValueForTableColumnRow(const QString& column, int row) const;
    void tableViewSetObjectValueForTableColumnRow(const platform::Value& value, const QString& column, int row);
    void tableViewSelectionDidChange();

    void tableViewWillDisplayCell(VLLibraryListTableView& table, platform::Cell& cell,
                                  platform::TableViewColumn& column, int row) override;
    bool tableViewIsGroupRow(VLLibraryListTableView& table, int row) override;
    double tableViewHeightOfRow(VLLibraryListTableView& table, int row) override;
    bool tableViewShouldSelectRow(VLLibraryListTableView& table, int row) override;
    bool tableViewShouldEditTableColumn(VLLibraryListTableView& table, platform::TableViewColumn& column,
                                        int row) override;
    QString tableViewToolTipForCell(VLLibraryListTableView& table, platform::TableViewColumn& column,
                                    int row) override;
    using VLLibraryListTableViewDelegate::dynamicTableView;
    std::optional<QWidget*> dynamicTableView(ATDynamicTableView& table, int row) override;

    // ---- dragging (nothing for a table other than the list's own)

    // Writes the libraries among the rows; false when there is none.
    bool tableViewWriteRowsWithIndexesToPasteboard(platform::TableRowDragging& table, const platform::IndexSet& rows,
                                                   QMimeData& pasteboard) override;
    // Between rows: a move for catalogued libraries from the first library
    // row to just below the last. On a row: library folders alone retarget
    // to the whole table as a copy; other files or objects are the row
    // item's to judge; a mixture of folders and files is refused.
    platform::DragOperation tableViewValidateDropProposedRowProposedDropOperation(
        platform::TableRowDragging& table, const platform::DraggingInfo& info, int row,
        platform::TableViewDropOperation operation) override;
    bool tableViewAcceptDropRowDropOperation(platform::TableRowDragging& table, const platform::DraggingInfo& info,
                                             int row, platform::TableViewDropOperation operation) override;
    // Catalogues the libraries at the URLs (errors shown as sheets) and
    // selects one of those catalogued.
    void addLibrariesFromURLs(const QList<QUrl>& urls);

    void libraryDidOpen() {}
    void libraryFailedToOpen(const platform::ErrorPtr& error) { displayError(error); }

    VLLibraryListTableView* listTableView() const { return m_listTableView.data(); }
    std::shared_ptr<VLLibraryManager> libraryManager() const { return m_libraryManager; }
    void setLibraryManager(const std::shared_ptr<VLLibraryManager>& manager);

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;

private:
    class EventFilter;
    // The window errors are shown on: none once the list's view is gone.
    QWidget* errorWindow() const;
    struct PendingEdit {
        std::shared_ptr<VLListItem> item;
        QString text;
    };

    std::optional<PendingEdit> takeEdit();
    void resumeEdit(const std::optional<PendingEdit>& edit);
    // Opens the editor on the item's name cell; the table's view, or null
    // when the item has no row.
    QAbstractItemView* openNameEditor(const VLListItem* item);

    int rowOfItem(const VLListItem* item) const;
    int selectedRow() const;
    void selectRow(int row);
    std::shared_ptr<VLListItem> itemAtRow(int row) const;
    void listItemStateChanged(const std::shared_ptr<VLListItem>& item);
    void openInIPhoto(const std::shared_ptr<VLLibrary>& library);
    VLListItemCell* nameCell() const;
    void reloadTable();
    void doubleClickAt(int row, int column);
    bool isOwnTable(const platform::TableRowDragging& table) const;
    bool reorderLibraries(const platform::DraggingInfo& info, int row);

    std::vector<std::shared_ptr<VLListItem>> m_listItems;
    std::vector<std::shared_ptr<VLListItem>> m_tableListItems;
    std::map<const VLListItem*, QPointer<VLListItemStatusView>> m_statusViews;
    std::shared_ptr<VLListItem> m_selectedListItem;
    std::shared_ptr<VLLibraryManager> m_libraryManager;
    std::unique_ptr<VLLibraryListTableView> m_listTableViewOwner;
    QPointer<VLLibraryListTableView> m_listTableView;
    std::shared_ptr<VLListItemCell> m_nameCell;
    std::unique_ptr<QMenu> m_contextMenu;
    std::unique_ptr<EventFilter> m_eventFilter;
    QPointer<QVariantAnimation> m_rowHeightAnimation;
    bool m_settingSelection = false;
};
