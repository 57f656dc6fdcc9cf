// The rule editor control and the row drags of tables.
//
// What is checked: code's edits never reach the delegate and the user's
// reach it once each; a choice fills the levels below with first children;
// a held item that is no longer offered stays shown; a row that stops short
// shows its next level unchosen; a read-only editor changes nothing; row
// drags propose the places the pointer names, and a pasteboard without a
// registered type never reaches the table's source.

#include "Platform/UI/PopUpButton.h"
#include "Platform/UI/RuleEditor.h"
#include "Platform/UI/TableRowDragging.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TableViewColumn.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>

#include <gtest/gtest.h>

#include <map>

using platform::RuleEditor;
using platform::Value;
using platform::ValueArray;

namespace ruleeditortest {

// The tree: root -> a, b; a -> a1, a2; a1 -> x; everything else is a leaf.
class TreeDelegate : public platform::RuleEditorDelegate
{
public:
    std::size_t ruleEditorNumberOfChildrenForCriterionWithRowType(RuleEditor&, const Value& criterion,
                                                                 RowType) override
    {
        return children(criterion).size();
    }
    Value ruleEditor(RuleEditor&, std::size_t index, const Value& criterion, RowType) override
    {
        const QStringList names = children(criterion);
        return index < std::size_t(names.size()) ? Value(names[qsizetype(index)]) : Value();
    }
    Value ruleEditorDisplayValueForCriterionInRow(RuleEditor&, const Value& criterion, std::size_t) override
    {
        return Value(criterion.string().toUpper());
    }
    void ruleEditorRowsDidChange(RuleEditor&) override { ++changes; }

    int changes = 0;

private:
    static QStringList children(const Value& criterion)
    {
        static const std::map<QString, QStringList> tree{{QString(), {"a", "b"}}, {"a", {"a1", "a2"}}, {"a1", {"x"}}};
        const auto found = tree.find(criterion.isNone() ? QString() : criterion.string());
        return found == tree.end() ? QStringList() : found->second;
    }
};

ValueArray items(std::initializer_list<const char*> names)
{
    ValueArray made;
    for (const char* name : names)
        made.push_back(Value(QString::fromLatin1(name)));
    return made;
}

QStringList shown(RuleEditor& editor, std::size_t row)
{
    QStringList texts;
    for (std::size_t level = 0; level < editor.numberOfPopUpButtons(row); ++level) {
        platform::PopUpButton* popUp = editor.popUpButton(row, level);
        texts.push_back(popUp->currentIndex() < 0 ? QStringLiteral("-") : popUp->currentText());
    }
    return texts;
}

TEST(RuleEditorTest, codeEditsAreQuietAndUserEditsAreToldOnce)
{
    TreeDelegate tree;
    RuleEditor editor;
    editor.setDelegate(&tree);
    editor.insertRowAtIndex(0);
    editor.setCriteriaAndDisplayValuesForRowAtIndex(items({"b"}), {}, 0);
    editor.insertRowAtIndex(1);
    editor.setCriteriaAndDisplayValuesForRowAtIndex(items({"a", "a2"}), {}, 1);
    editor.reloadCriteria();
    EXPECT_EQ(tree.changes, 0);
    EXPECT_EQ(editor.displayValuesForRow(1), items({"A", "A2"}));
    EXPECT_EQ(shown(editor, 0), QStringList{"B"});
    EXPECT_EQ(shown(editor, 1), (QStringList{"A", "A2"}));

    // Choosing "a" in the first row fills the levels below with first children.
    editor.chooseItem(0, 0, 0);
    EXPECT_EQ(tree.changes, 1);
    EXPECT_EQ(editor.criteriaForRow(0), items({"a", "a1", "x"}));
    EXPECT_EQ(shown(editor, 0), (QStringList{"A", "A1", "X"}));

    // The add button inserts below its row; the remove button removes its own.
    QTest::mouseClick(editor.addButton(0), Qt::LeftButton);
    EXPECT_EQ(tree.changes, 2);
    ASSERT_EQ(editor.numberOfRows(), 3u);
    EXPECT_EQ(editor.criteriaForRow(1), items({"a", "a1", "x"}));
    EXPECT_EQ(editor.criteriaForRow(2), items({"a", "a2"}));
    QTest::mouseClick(editor.removeButton(2), Qt::LeftButton);
    EXPECT_EQ(tree.changes, 3);
    EXPECT_EQ(editor.numberOfRows(), 2u);

    editor.removeAllRows();
    EXPECT_EQ(tree.changes, 3);
    ASSERT_NE(editor.emptyAddButton(), nullptr);
    QTest::mouseClick(editor.emptyAddButton(), Qt::LeftButton);
    EXPECT_EQ(tree.changes, 4);
    EXPECT_EQ(editor.criteriaForRow(0), items({"a", "a1", "x"}));
}

TEST(RuleEditorTest, rowsShowWhatTheyHold)
{
    TreeDelegate tree;
    RuleEditor editor;
    editor.setDelegate(&tree);
    editor.insertRowAtIndex(0);
    // "gone" is no child of "a": shown as an extra entry, selected.
    editor.setCriteriaAndDisplayValuesForRowAtIndex(items({"a", "gone"}), {}, 0);
    editor.insertRowAtIndex(1);
    // Stops at "a", which has children: the next level shows, unchosen.
    editor.setCriteriaAndDisplayValuesForRowAtIndex(items({"a"}), {}, 1);
    EXPECT_EQ(shown(editor, 0), (QStringList{"A", "GONE"}));
    EXPECT_EQ(editor.popUpButton(0, 1)->count(), 3);
    EXPECT_EQ(shown(editor, 1), (QStringList{"A", "-"}));

    // Choosing the extra entry is no choice; a real one replaces it.
    editor.chooseItem(0, 1, 2);
    EXPECT_EQ(tree.changes, 0);
    QTest::keyClick(editor.popUpButton(0, 1), Qt::Key_Home);
    EXPECT_EQ(tree.changes, 1);
    EXPECT_EQ(editor.criteriaForRow(0), items({"a", "a1", "x"}));

    // Read-only: nothing the user does changes the rows.
    editor.setEditable(false);
    EXPECT_FALSE(editor.popUpButton(0, 0)->isEnabled());
    EXPECT_FALSE(editor.addButton(0)->isEnabled());
    editor.chooseItem(0, 0, 1);
    editor.addRowBelow(0);
    editor.removeRowByUser(0);
    EXPECT_EQ(tree.changes, 1);
    EXPECT_EQ(editor.numberOfRows(), 2u);
    EXPECT_EQ(editor.criteriaForRow(0), items({"a", "a1", "x"}));
}

class RecordingSource : public platform::TableViewDraggingSource
{
public:
    bool tableViewWriteRowsWithIndexesToPasteboard(platform::TableRowDragging&, const platform::IndexSet& rows,
                                                   QMimeData& pasteboard) override
    {
        pasteboard.setData(QStringLiteral("test-rows"), QByteArray::number(qulonglong(rows.count())));
        return true;
    }
    platform::DragOperation tableViewValidateDropProposedRowProposedDropOperation(
        platform::TableRowDragging&, const platform::DraggingInfo&, int row,
        platform::TableViewDropOperation operation) override
    {
        validated.emplace_back(row, operation);
        return platform::DragOperation::Copy;
    }
    bool tableViewAcceptDropRowDropOperation(platform::TableRowDragging&, const platform::DraggingInfo&, int row,
                                             platform::TableViewDropOperation operation) override
    {
        accepted.emplace_back(row, operation);
        return true;
    }

    std::vector<std::pair<int, platform::TableViewDropOperation>> validated;
    std::vector<std::pair<int, platform::TableViewDropOperation>> accepted;
};

TEST(TableRowDraggingTest, dropsProposeThePlaceThePointerNames)
{
    using Operation = platform::TableViewDropOperation;
    platform::TableView table;
    auto column = std::make_shared<platform::TableViewColumn>(QStringLiteral("name"));
    column->setWidth(200);
    table.addTableColumn(column);
    table.setDataSource([] { return 3; }, [](int row, const platform::TableViewColumn&) { return Value(row); });
    table.view()->resize(240, 200);
    table.view()->show();
    // The rows are laid out when the loop first turns.
    QCoreApplication::processEvents();
    RecordingSource source;
    platform::TableRowDragging* dragging = table.setDraggingSource(&source);
    ASSERT_NE(dragging, nullptr);
    EXPECT_EQ(table.rowDragging(), dragging);
    dragging->registerForDraggedTypes({QStringLiteral("test-rows")});

    const QRect row1 = table.view()->visualRect(table.view()->model()->index(1, 0));
    const struct
    {
        const char* name;
        QPoint position;
        int row;
        Operation operation;
    } cases[] = {
        {"upper quarter: above the row", {10, row1.top() + 1}, 1, Operation::Above},
        {"middle: on the row", {10, row1.center().y()}, 1, Operation::On},
        {"lower quarter: above the next", {10, row1.bottom()}, 2, Operation::Above},
        {"below the rows: at the end", {10, 190}, 3, Operation::Above},
    };
    const std::unique_ptr<QMimeData> data = dragging->pasteboardForRows(platform::IndexSet::fromVector({0}));
    ASSERT_TRUE(data);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        source.accepted.clear();
        // As the window system sends them: enter, move, then drop.
        QDragEnterEvent enter(each.position, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table.view()->viewport(), &enter);
        QDragMoveEvent move(each.position, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table.view()->viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
        QDropEvent drop(QPointF(each.position), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table.view()->viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        ASSERT_EQ(source.accepted.size(), 1u);
        EXPECT_EQ(source.accepted[0], std::make_pair(each.row, each.operation));
    }

    // A pasteboard without a registered type never reaches the source.
    source.validated.clear();
    QMimeData foreign;
    foreign.setText(QStringLiteral("rows"));
    QDragMoveEvent move(QPoint(10, row1.center().y()), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table.view()->viewport(), &move);
    EXPECT_FALSE(move.isAccepted());
    EXPECT_TRUE(source.validated.empty());

    EXPECT_EQ(table.setDraggingSource(nullptr), nullptr);
    EXPECT_EQ(table.rowDragging(), nullptr);
}

} // namespace ruleeditortest
