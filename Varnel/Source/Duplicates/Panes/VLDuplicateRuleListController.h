#pragma once

// The rule list pane: a table of the rules of one duplicate rule list (each
// rule's enabled flag and name) with commands to create, edit, duplicate and
// delete rules, and drag reordering. The find-duplicates setup pane embeds it
// and gives it the task's rule list and the catalogue's libraries.
//
// Editing goes through the array controller, whose content is the list's
// "duplicateRules": adding and removing run the list's indexed accessors (and
// the list's observation of its rules). Rules are edited in place in the rule
// editing sheet (VLDuplicateRuleEditorWindowController), made at the first
// edit and kept.
//
// Drags: the dragged rows travel under the private type
// "VLDuplicateRuleIndexesPboardType" as one item, a property list holding
// an array of the row numbers. A drop is taken only above a row (a drop on a
// row is moved to the gap above it) and only when that item reads back as
// row numbers of this table; anything else on the pasteboard, from this
// process or another, is refused. The moved rules land, in their order, in
// the gap; the others keep theirs; the list gets the new order at once
// (setDuplicateRules()) and the moved rules are selected.
//
// Delete asks first, in an alert sheet with "Delete" (1000) and "Cancel"
// (1001); only "Delete" removes the selected rules.
//
// Form "DuplicateRuleList". Required represented object: a
// VLDuplicateRuleList. Main thread only.

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/UI/TableRowDragging.h"

#include <QtCore/QPointer>

#include <memory>
#include <vector>

class QPushButton;
class QTableView;
class VLDuplicateRule;
class VLDuplicateRuleEditorWindowController;
class VLDuplicateRuleList;
class VLLibrary;

namespace platform {
class ArrayController;
class ArrayTableModel;
} // namespace platform

// The pasteboard type of dragged rule rows.
inline const QString VLDuplicateRuleIndexesPboardType = QStringLiteral("VLDuplicateRuleIndexesPboardType");

class VLDuplicateRuleListController : public ZRViewController, public platform::TableViewDraggingSource
{
    PLATFORM_OBJECT(VLDuplicateRuleListController, ZRViewController)

public:
    using LibraryList = std::vector<std::shared_ptr<VLLibrary>>;

    explicit VLDuplicateRuleListController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLDuplicateRuleListController() override;

    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;
    // The array controller follows the new list's rules.
    void setRepresentedObject(const platform::Value& object) override;

    std::shared_ptr<VLDuplicateRuleList> duplicateRuleList() const;
    platform::ArrayController& duplicateRulesArrayController() const { return *m_duplicateRulesArrayController; }
    // Null before the view loads.
    QTableView* duplicateListTableView() const { return m_duplicateListTableView.data(); }
    platform::TableRowDragging* tableRowDragging() const { return m_dragging.data(); }
    // The buttons of the four commands; null before the view loads.
    QPushButton* createRuleButton() const;
    QPushButton* editRuleButton() const;
    QPushButton* duplicateRuleButton() const;
    QPushButton* deleteRuleButton() const;
    // Null before the first edit.
    std::shared_ptr<VLDuplicateRuleEditorWindowController> ruleEditorWindowController() const
    {
        return m_ruleEditorWindowController;
    }

    LibraryList libraries() const { return m_libraries; }
    // Keeps a copy and hands it to the sheet when there is one.
    void setLibraries(const LibraryList& libraries);

    // The last selected rule; null when none is selected.
    std::shared_ptr<VLDuplicateRule> selectedDuplicateRule() const;

    // ---- commands (the sender is ignored)

    // A new rule with the default settings, at the end, selected alone, then edited.
    void createRule(const platform::Value& sender);
    // Opens the sheet on the selected rule; nothing without a selection.
    void editRule(const platform::Value& sender);
    // A copy of the selected rule named "<name> copy", at the end, selected alone.
    void duplicateRule(const platform::Value& sender);
    // Asks, then removes the selected rules when the answer is "Delete".
    void deleteRule(const platform::Value& sender);
    void createDuplicateRuleEditor();

    // ---- drags (see above)

    bool tableViewWriteRowsWithIndexesToPasteboard(platform::TableRowDragging& table, const platform::IndexSet& rows,
                                                   QMimeData& pasteboard) override;
    platform::DragOperation tableViewValidateDropProposedRowProposedDropOperation(
        platform::TableRowDragging& table, const platform::DraggingInfo& info, int row,
        platform::TableViewDropOperation operation) override;
    bool tableViewAcceptDropRowDropOperation(platform::TableRowDragging& table, const platform::DraggingInfo& info,
                                             int row, platform::TableViewDropOperation operation) override;

    // The row numbers a pasteboard carries under the drag type; none when it
    // carries anything else, or numbers that are not rows of `rowCount` rows.
    static std::optional<platform::IndexSet> draggedRowIndexes(const QMimeData& pasteboard, std::size_t rowCount);

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;

private:
    void updateButtons();

    std::shared_ptr<platform::ArrayController> m_duplicateRulesArrayController;
    QPointer<QTableView> m_duplicateListTableView;
    QPointer<platform::ArrayTableModel> m_tableModel;
    QPointer<platform::TableRowDragging> m_dragging;
    std::shared_ptr<VLDuplicateRuleEditorWindowController> m_ruleEditorWindowController;
    LibraryList m_libraries;
};
