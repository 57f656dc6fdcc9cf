#pragma once

// The inspector that almost every inspector is: named values of the one
// selected item as a two-column table of labels and values in a read-only
// text view (form "KeyValueInspector", text view "infoTextView"), rebuilt
// whole whenever one of the item's observed key paths changes.
//
// Subclasses choose the rows (displayKeys(), in order), the changes that
// redraw (observationKeys()), the labels, formatters and the rows that
// vanish without a value (shouldDisplayNilValueForKey()). A value goes
// through the key's formatter; a key without one must give a string.
//
// Table: a QTextTable of two columns, margin 10 on every side, the label
// column keyColumnWidth() wide and right-aligned in the bold small system
// font, the value column taking the rest, padded 5 on its left and bottom.
// tableRows() answers the same rows as text, for checking them before any
// layout.
//
// Observations exist only while exactly one item is selected, one per
// observation key, and end with the inspector. A change told on another
// thread is handed to the main thread before the table is rebuilt; the
// inspector is not kept alive for it. Main thread only otherwise.

#include "Varnel/Source/Shell/VLInspector.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtGui/QTextFormat>
// Whole: infoTextView() converts the QPointer member, which needs the class.
#include <QtWidgets/QTextEdit>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTextTable;

namespace platform {
class Formatter;
} // namespace platform

// The text of a cell with its character format (font, colour).
struct VLInspectorText
{
    QString text;
    QTextCharFormat format;
};

class VLKeyValueInspector : public VLInspector
{
    PLATFORM_OBJECT_WITH_CLASS(VLKeyValueInspector, VLInspector, VLInspectorClass)

public:
    explicit VLKeyValueInspector(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLKeyValueInspector() override;

    QString viewNibName() const override;

    // Moves the observations from the old single item to the new one.
    void setSelectedItems(const platform::ValueArray& items) override;

    // ---- hooks

    virtual QFont keyFont() const;
    virtual QFont valueFont() const;
    virtual QTextBlockFormat keyParagraphStyle() const;
    virtual QTextBlockFormat valueParagraphStyle() const;
    // Points; 100 here.
    virtual double keyColumnWidth() const;
    // The rows, in order; none here.
    virtual QStringList displayKeys() const;
    // Key paths of the item whose changes rebuild the table; none here.
    virtual QStringList observationKeys() const;
    // True here: a row without a value (none, null or an empty text) shows
    // an empty value; false leaves the row out.
    virtual bool shouldDisplayNilValueForKey(const QString& keyPath) const;
    // False here; the table does not ask it.
    virtual bool shouldObserveValueForKey(const QString& keyPath) const;
    // The key path with its first character upper-cased.
    virtual QString localizedNameForKey(const QString& keyPath) const;
    // None here.
    virtual std::shared_ptr<platform::Formatter> formatterForKey(const QString& keyPath) const;
    // The value at the key path of selectedItem(); None without one item.
    virtual platform::Value selectionValueForKey(const QString& keyPath) const;
    // The value through its formatter (or as the string it is), followed by
    // a newline, in valueFont().
    virtual VLInspectorText attributedValueStringForKey(const QString& keyPath) const;

    // ---- the table

    // Fills both cells of the row with the key path's label and value.
    void tableCellForKeyPath(const QString& keyPath, QTextTable& table, int row) const;
    // The key paths of displayKeys() whose rows are shown now.
    QStringList displayedKeyPaths() const;
    // (label, value) of each shown row, without the cells' newlines.
    std::vector<std::pair<QString, QString>> tableRows() const;
    // Rebuilds the whole table in the text view (nothing while the view is not loaded).
    void refreshContentView() override;

    QTextEdit* infoTextView() const { return m_infoTextView; }
    // Also follows the view's width (see labelColumnWidthForWidth()).
    void setInfoTextView(QTextEdit* textView);
    // keyColumnWidth() while the values keep at least 100 points beside it;
    // narrower views give up label room first, down to the widest label.
    double labelColumnWidthForWidth(double viewWidth) const;

    // The key lists that the album, photo and event inspectors build once per
    // process: a new launch, for tests of launch-time defaults.
    static void discardBuiltKeyLists();

protected:
    void zr_viewDidLoad() override;

    // The list built once for `owner` with `build` (see discardBuiltKeyLists()).
    static QStringList keyListBuiltOnce(const QString& owner, const std::function<QStringList()>& build);
    // Runs `task` on the main thread, at once when this is the main thread.
    void onMainThread(std::function<void(VLKeyValueInspector&)> task);
    // The one selected item as an object; null otherwise.
    platform::Object* selectedObject() const;

private:
    // Narrows or widens the label column of the shown table to the view's width.
    void fitLabelColumn();

    QPointer<QTextEdit> m_infoTextView;
};
