#pragma once

// The test harness's pane (form "Test"): the available tests and the chosen
// tests in two tables over the setup item's lists, a Load Settings and a Run
// Tests button. Tests move between the tables, or within one, by dragging:
// a drag carries the dragged tests' names (a property-list array) under the
// private type "VLTestPboardType"; a drop on either table is accepted as a
// copy and moves the tests, found by name in the list of the table the drag
// began in, to the drop row, through the item's indexed accessors (so a
// change of the chosen list is saved at once).
//
// Registered for no list-item class. Built only with the tests. Main thread.

#include "Varnel/Source/Shell/VLContentViewController.h"

#include "Platform/Desktop/Pasteboard.h"

#include <QtCore/QPointer>

#include <memory>
#include <vector>

class QAbstractItemView;
class QMimeData;
class QObject;
class VLTestSetupListItem;

namespace platform {
class ArrayController;
} // namespace platform

class VLTestViewController : public VLContentViewController
{
    PLATFORM_OBJECT_WITH_CLASS(VLTestViewController, VLContentViewController, VLContentViewControllerClass)

public:
    static QString testPasteboardType() { return QStringLiteral("VLTestPboardType"); }

    explicit VLTestViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLTestViewController() override;

    // "Test".
    QString viewNibName() const override;
    // The form, not the tab pane's empty view: the pane has no tabs.
    void loadView() override;
    std::shared_ptr<VLTestSetupListItem> testListItem() const;

    // Actions: the item's loadSettings() and runTests().
    void loadSettings(const platform::Value& sender);
    void runTests(const platform::Value& sender);

    // ---- dragging tests

    // Writes the names of the tests at `rows` of the table; false for no rows.
    bool tableViewWriteRowsWithIndexes(QAbstractItemView* tableView, const std::vector<int>& rows,
                                       QMimeData& pasteboard);
    // Copy for a drag of tests, None for anything else.
    platform::DragOperation tableViewValidateDrop(QAbstractItemView* tableView, const QMimeData& pasteboard,
                                                  int proposedRow);
    // Moves the dragged tests to `row` of the table; false when nothing moved.
    bool tableViewAcceptDrop(QAbstractItemView* tableView, const QMimeData& pasteboard, int row);

    QAbstractItemView* availableTestsTableView() const;
    QAbstractItemView* chosenTestsTableView() const;
    std::shared_ptr<platform::ArrayController> availableTestsArrayController() const
    {
        return m_availableTestsArrayController;
    }
    std::shared_ptr<platform::ArrayController> chosenTestsArrayController() const { return m_chosenTestsArrayController; }

protected:
    void zr_viewDidLoad() override;

private:
    QString listKeyForTable(const QAbstractItemView* tableView) const;

    QPointer<QAbstractItemView> m_availableTestsTableView;
    QPointer<QAbstractItemView> m_chosenTestsTableView;
    std::shared_ptr<platform::ArrayController> m_availableTestsArrayController;
    std::shared_ptr<platform::ArrayController> m_chosenTestsArrayController;
    // The table the current drag began in.
    QPointer<QAbstractItemView> m_dragSourceTableView;
    QPointer<QObject> m_dragHandler;
};
