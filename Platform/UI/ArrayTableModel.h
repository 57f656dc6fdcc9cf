#pragma once

// A Qt table model over an array controller's arranged objects: one row per
// object, one column per key path.
//
// The model follows the controller through key-value observing and turns
// each change into exact row signals, never a reset, so that a view's
// selection and scroll position survive: an insertion or removal of the
// controller's "arrangedObjects" becomes rowsInserted/rowsRemoved at those
// indexes; any other rearrangement becomes removals of the objects that left,
// a layout change that moves persistent indexes with their objects, and
// insertions of the objects that came.
//
// Cells show the value at the column's key path (through the column's value
// transformer when it names one); a cell that cannot be read (a key the
// object lacks) is empty. Editable columns write back through key-value
// coding; a setter that throws is reported and the edit refused. Sorting
// (a header click) makes the column's key the first sort descriptor of the
// controller. bindSelectionModel() keeps a view's selection and the
// controller's selection in step, both ways.
//
// Main thread only.

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>
#include <vector>

class QItemSelectionModel;

namespace platform {

class ArrayController;
class ValueTransformer;

struct TableColumn
{
    QString title;
    QString keyPath;
    // Optional: a registered transformer applied to the value for display
    // (and reversed for edits when it allows).
    QString valueTransformerName = {};
    bool editable = false;
    // Shows the value as a check box.
    bool checkBox = false;
    // The selector sorting by this column uses.
    QString sortSelector = QStringLiteral("compare:");
};

class ArrayTableModel : public QAbstractTableModel
{
public:
    ArrayTableModel(std::shared_ptr<ArrayController> controller, std::vector<TableColumn> columns,
                    QObject* parent = nullptr);
    ~ArrayTableModel() override;

    ArrayController& controller() const { return *m_controller; }
    const std::vector<TableColumn>& columns() const { return m_columns; }
    // The object shown in `row`; None outside the rows.
    Value objectAtRow(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Keeps `selectionModel` (of a view over this model) and the
    // controller's selection in step; null ends it.
    void bindSelectionModel(QItemSelectionModel* selectionModel);

private:
    void arrangementDidChange(const KeyValueChange& change);
    void pushSelectionToView();
    void takeSelectionFromView();
    Value cellValue(const Value& object, const TableColumn& column) const;
    std::size_t rowTotal() const;
    const Value& rowAt(std::size_t row) const;

    std::shared_ptr<ArrayController> m_controller;
    std::vector<TableColumn> m_columns;
    std::vector<std::shared_ptr<const ValueTransformer>> m_transformers;
    // The rows as the model has announced them.
    ValueArray m_rows;
    // The rows while a change is announced run by run (rowAt()).
    struct Splice
    {
        enum Mode { None, Removing, Inserting } mode = None;
        std::size_t position = 0;  // removing: original rows in front; inserting: next original row
        ValueArray built;          // removing: kept tail, back to front; inserting: final rows so far
    };
    Splice m_splice;
    ObservationToken m_arrangementToken;
    ObservationToken m_selectionToken;
    QPointer<QItemSelectionModel> m_selectionModel;
    QMetaObject::Connection m_selectionConnection;
    bool m_syncingSelection = false;
};

} // namespace platform
