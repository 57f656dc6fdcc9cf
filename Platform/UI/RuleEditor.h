#pragma once

// A rule editor: rows of cascading pop-up menus, each row a path of items
// through a tree that a delegate describes (criterion, operator, value; or
// action, scope), with a remove and an add button per row. Only simple rows:
// no compound rows, no subrows.
//
// The tree. The delegate answers, for an item (none for the root), how many
// children it has and each child, and for each item the value shown for it
// (its text). A row's items are one child per level, from the root down.
//
// What a row shows: for each level whose parent item has children, a pop-up
// of those children with the row's item selected. An item that is not among
// its parent's children (a stored value no longer offered) is shown as an
// extra entry of its pop-up, so the row shows what it holds; a row that ends
// where its last item still has children shows that level's pop-up with
// nothing selected.
//
// Who tells the delegate. Code's edits (removing rows, inserting rows,
// setting a row's items, reloading) never tell the delegate. The user's edits
// tell it once each (ruleEditorRowsDidChange()), after the rows changed:
//   - choosing an item in a pop-up keeps the row's items above that level,
//     puts the chosen item in place and fills the levels below with the first
//     child of each, down to an item without children;
//   - the add button inserts, below its row, a row of first children from the
//     root down; an editor without rows shows a lone add button for the first;
//   - the remove button removes its row.
//
// The row widgets are rebuilt after each change; the pop-up the user chose in
// is kept until the event that chose it has ended. Main thread.

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Value.h"

#include <QtWidgets/QScrollArea>

#include <cstddef>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace platform {

class PopUpButton;
class RuleEditor;

class RuleEditorDelegate
{
public:
    enum class RowType { Simple };

    virtual ~RuleEditorDelegate();

    // `criterion` is none for the root.
    virtual std::size_t ruleEditorNumberOfChildrenForCriterionWithRowType(RuleEditor& editor,
                                                                         const Value& criterion, RowType rowType) = 0;
    virtual Value ruleEditor(RuleEditor& editor, std::size_t index, const Value& criterion, RowType rowType) = 0;
    // The text shown for the item (a string, or a value whose description is shown).
    virtual Value ruleEditorDisplayValueForCriterionInRow(RuleEditor& editor, const Value& criterion,
                                                          std::size_t row) = 0;
    // After each of the user's edits.
    virtual void ruleEditorRowsDidChange(RuleEditor& /*editor*/) {}
};

class RuleEditor : public QScrollArea
{
public:
    using RowType = RuleEditorDelegate::RowType;

    explicit RuleEditor(QWidget* parent = nullptr);
    ~RuleEditor() override;

    // Not owned; null for none (an editor without delegate shows no pop-ups).
    RuleEditorDelegate* delegate() const { return m_delegate; }
    void setDelegate(RuleEditorDelegate* delegate);

    // An editor that is not editable shows its rows without letting the user
    // change them (pop-ups and buttons disabled).
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // ---- rows (code's edits: the delegate is not told)

    std::size_t numberOfRows() const { return m_rows.size(); }
    RowType rowTypeForRow(std::size_t /*row*/) const { return RowType::Simple; }
    // The row's items from the root down; empty outside the rows.
    ValueArray criteriaForRow(std::size_t row) const;
    // What is shown for each item of the row.
    ValueArray displayValuesForRow(std::size_t row) const;

    // Inserts an empty row at `index` (clamped to the row count). Rows are
    // simple and have no parent; `animate` is accepted and ignored.
    void insertRowAtIndex(std::size_t index, RowType rowType = RowType::Simple, bool animate = false);
    // Removes the rows at the indexes (those beyond the rows are ignored);
    // rows have no subrows, so `includeSubrows` changes nothing.
    void removeRowsAtIndexesIncludeSubrows(const IndexSet& rows, bool includeSubrows = true);
    void removeAllRows();
    // Gives the row its items; display values left out (or fewer than the
    // items) are asked of the delegate. Nothing happens outside the rows.
    void setCriteriaAndDisplayValuesForRowAtIndex(const ValueArray& criteria, const ValueArray& displayValues,
                                                  std::size_t row);
    // Asks the delegate again for every row's children and texts.
    void reloadCriteria();

    // ---- the user's edits (what the row widgets do; the delegate is told)

    // Chooses the `childIndex`-th entry of the row's pop-up at `level`.
    // Nothing happens outside the rows or the entries, or when not editable.
    void chooseItem(std::size_t row, std::size_t level, std::size_t childIndex);
    // The add button of a row; `row` = numberOfRows() (the lone add button of
    // an empty editor) appends.
    void addRowBelow(std::size_t row);
    void removeRowByUser(std::size_t row);

    // ---- the row widgets (for tests and accessibility)

    // The pop-up of the row's level; null when the row shows none there.
    PopUpButton* popUpButton(std::size_t row, std::size_t level) const;
    std::size_t numberOfPopUpButtons(std::size_t row) const;
    // The row's buttons; null outside the rows.
    QAbstractButton* addButton(std::size_t row) const;
    QAbstractButton* removeButton(std::size_t row) const;
    // The lone add button of an empty editor; null while there are rows.
    QAbstractButton* emptyAddButton() const;

private:
    struct Row
    {
        ValueArray criteria;
        ValueArray displayValues;
        QWidget* widget = nullptr;
        std::vector<PopUpButton*> popUps;
        QAbstractButton* addButton = nullptr;
        QAbstractButton* removeButton = nullptr;
    };

    std::size_t childCount(const Value& criterion);
    Value child(std::size_t index, const Value& criterion);
    Value displayValue(const Value& criterion, std::size_t row);
    // The row's items from `items` down to an item without children.
    ValueArray filledWithFirstChildren(ValueArray items);
    void askDisplayValues(std::size_t row);
    void rebuildRowWidgets();
    QWidget* makeRowWidget(std::size_t rowIndex);
    void tellDelegate();

    RuleEditorDelegate* m_delegate = nullptr;
    bool m_editable = true;
    std::vector<Row> m_rows;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QAbstractButton* m_emptyAddButton = nullptr;
};

} // namespace platform
