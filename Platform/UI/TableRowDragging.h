#pragma once

// Row drags and drops for a table (any item view whose model has rows),
// answered by a data source as tables of the desktop platform ask theirs:
//
//   - Writing: pressing on a row and moving past the drag distance drags the
//     selected rows (the pressed row alone when it is not selected); the
//     source writes them to the pasteboard, and nothing is dragged when it
//     answers false.
//   - Validating: while something is dragged over the table, the proposed
//     place is worked out from the pointer: the upper or lower quarter of a
//     row proposes the gap above that row or the next one, the middle the
//     row itself ("on"), below the last row the gap after it. The source may
//     move the drop elsewhere (setDropRow()) and answers the operation; none
//     refuses the drop there.
//   - Accepting: the drop goes to the source with the place last validated.
//
// Only pasteboards that hold one of the registered types reach the source;
// others are refused here. The type FileURLsType stands for files dropped from
// the file manager: a pasteboard holds it when it carries local file URLs. The dragging object lives as a child of the view.
// Main thread.

#include "Platform/Desktop/Pasteboard.h"

#include "Platform/Foundation/IndexSet.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

class QAbstractItemView;
class QMimeData;

namespace platform {

class TableRowDragging;

enum class TableViewDropOperation { On, Above };

class TableViewDraggingSource
{
public:
    virtual ~TableViewDraggingSource();

    virtual bool tableViewWriteRowsWithIndexesToPasteboard(TableRowDragging& table, const IndexSet& rows,
                                                           QMimeData& pasteboard) = 0;
    virtual DragOperation tableViewValidateDropProposedRowProposedDropOperation(TableRowDragging& table,
                                                                                const DraggingInfo& info, int row,
                                                                                TableViewDropOperation operation) = 0;
    virtual bool tableViewAcceptDropRowDropOperation(TableRowDragging& table, const DraggingInfo& info, int row,
                                                     TableViewDropOperation operation) = 0;
};

class TableRowDragging : public QObject
{
public:
    // "public.file-url": local files (Pasteboard::fileURLs()).
    static const QString FileURLsType;

    // Makes the view's rows draggable and its viewport a drop target; the
    // source is not owned and must outlive the view, or be cleared first.
    TableRowDragging(QAbstractItemView* view, TableViewDraggingSource* source);
    ~TableRowDragging() override;

    QAbstractItemView* view() const { return m_view; }
    TableViewDraggingSource* source() const { return m_source; }
    void setSource(TableViewDraggingSource* source) { m_source = source; }

    void registerForDraggedTypes(const QStringList& types) { m_types = types; }
    QStringList registeredDraggedTypes() const { return m_types; }

    // Where the drop under way goes; a source's validation may change it.
    void setDropRow(int row, TableViewDropOperation operation);
    int dropRow() const { return m_dropRow; }
    TableViewDropOperation dropOperation() const { return m_dropOperation; }

    // What a drag of those rows carries; null when the source writes nothing.
    std::unique_ptr<QMimeData> pasteboardForRows(const IndexSet& rows);
    // The place proposed for a pointer at `position` of the viewport.
    std::pair<int, TableViewDropOperation> proposedDropAt(const QPoint& position) const;
    // What a drag over, and a drop at, `position` of the viewport answer.
    DragOperation validateDrop(const QMimeData& pasteboard, const QPoint& position);
    bool acceptDrop(const QMimeData& pasteboard, const QPoint& position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool holdsRegisteredType(const QMimeData& pasteboard) const;
    void startDrag();

    QAbstractItemView* m_view;
    TableViewDraggingSource* m_source;
    QStringList m_types;
    std::optional<QPoint> m_pressPosition;
    int m_pressedRow = -1;
    int m_dropRow = -1;
    TableViewDropOperation m_dropOperation = TableViewDropOperation::On;
};

} // namespace platform
