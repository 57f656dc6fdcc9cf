#include "Varnel/Source/Shell/VLKeyValueInspector.h"

#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/MainQueue.h"

#include "ui_KeyValueInspector.h"

#include <QtCore/QHash>
#include <QtCore/QEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

ZR_REGISTER_FORM("KeyValueInspector", Ui::KeyValueInspector);

namespace vlkeyvalueinspector {

// The table's margin and the value cell's padding, in points.
constexpr double TableMargin = 10;
constexpr double ValuePadding = 5;
// Below this a value wraps inside its words.
constexpr double MinimumValueWidth = 100;

// Tells of the text view's resizes.
class ResizeWatcher : public QObject
{
public:
    ResizeWatcher(QObject* parent, std::function<void()> onResize)
        : QObject(parent)
        , m_onResize(std::move(onResize))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_onResize();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onResize;
};

QTextTable* firstTable(QTextDocument& document)
{
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame))
            return table;
    }
    return nullptr;
}

struct KeyLists
{
    std::mutex mutex;
    QHash<QString, QStringList> lists;
};

KeyLists& keyLists()
{
    static KeyLists shared;
    return shared;
}

// The system font at the small size (what labels of small controls use).
QFont smallSystemFont()
{
    QFont font = QApplication::font();
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() - 1 : 0;
    if (size > 0)
        font.setPointSizeF(size);
    return font;
}

QString withoutFinalNewline(QString text)
{
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace vlkeyvalueinspector

const VLInspectorClass& VLKeyValueInspector::staticClass()
{
    static const VLInspectorClassOf<VLKeyValueInspector> cls(
        platform::ClassBuilder<VLKeyValueInspector>(QStringLiteral("VLKeyValueInspector")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLKeyValueInspector);

VLKeyValueInspector::VLKeyValueInspector(const std::shared_ptr<ZRWindowController>& windowController)
    : VLInspector(windowController)
{
}

VLKeyValueInspector::~VLKeyValueInspector() = default;

QString VLKeyValueInspector::viewNibName() const
{
    return QStringLiteral("KeyValueInspector");
}

void VLKeyValueInspector::zr_viewDidLoad()
{
    VLInspector::zr_viewDidLoad();
    if (const auto* ui = form<Ui::KeyValueInspector>())
        setInfoTextView(ui->infoTextView);
    refreshContentView();
}

void VLKeyValueInspector::setInfoTextView(QTextEdit* textView)
{
    m_infoTextView = textView;
    if (!textView)
        return;
    const std::weak_ptr<VLKeyValueInspector> weakSelf =
        std::static_pointer_cast<VLKeyValueInspector>(shared_from_this());
    textView->viewport()->installEventFilter(new vlkeyvalueinspector::ResizeWatcher(textView, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->fitLabelColumn();
    }));
}

double VLKeyValueInspector::labelColumnWidthForWidth(double viewWidth) const
{
    using namespace vlkeyvalueinspector;
    const double preferred = keyColumnWidth();
    const double room = viewWidth - 2 * TableMargin - ValuePadding
        - (m_infoTextView ? 2 * m_infoTextView->document()->documentMargin() : 0);
    if (room - preferred >= MinimumValueWidth)
        return preferred;
    const QFontMetricsF metrics(keyFont());
    double widestLabel = 0;
    for (const QString& keyPath : displayedKeyPaths())
        widestLabel = std::max(widestLabel, std::ceil(metrics.horizontalAdvance(localizedNameForKey(keyPath))) + 2);
    return std::max(std::min(widestLabel, preferred), room - MinimumValueWidth);
}

void VLKeyValueInspector::fitLabelColumn()
{
    QTextEdit* textView = infoTextView();
    QTextTable* table = textView ? vlkeyvalueinspector::firstTable(*textView->document()) : nullptr;
    if (!table)
        return;
    QTextTableFormat format = table->format();
    const double width = labelColumnWidthForWidth(textView->viewport()->width());
    const QList<QTextLength> columns = format.columnWidthConstraints();
    if (!columns.isEmpty() && columns.front().rawValue() == width)
        return;
    format.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, width), QTextLength(QTextLength::VariableLength, 0)});
    table->setFormat(format);
}

// ---- observations

platform::Object* VLKeyValueInspector::selectedObject() const
{
    const platform::Value item = selectedItem();
    return item.isObject() ? item.object().get() : nullptr;
}

void VLKeyValueInspector::onMainThread(std::function<void(VLKeyValueInspector&)> task)
{
    if (platform::MainQueue::isMainThread()) {
        task(*this);
        return;
    }
    const std::weak_ptr<VLKeyValueInspector> weakSelf =
        std::static_pointer_cast<VLKeyValueInspector>(shared_from_this());
    platform::MainQueue::async([weakSelf, task = std::move(task)] {
        if (const auto self = weakSelf.lock())
            task(*self);
    });
}

void VLKeyValueInspector::setSelectedItems(const platform::ValueArray& items)
{
    const QStringList keys = observationKeys();
    if (platform::Object* old = selectedObject()) {
        for (const QString& keyPath : keys)
            observationManager().removeObserverOfObject(old, keyPath, QString());
    }
    VLInspector::setSelectedItems(items);
    platform::Object* item = selectedObject();
    if (!item)
        return;
    const std::weak_ptr<VLKeyValueInspector> weakSelf =
        std::static_pointer_cast<VLKeyValueInspector>(shared_from_this());
    for (const QString& keyPath : keys) {
        observationManager().addObserverOfObject(item, keyPath, [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            if (const auto self = weakSelf.lock())
                self->onMainThread([](VLKeyValueInspector& inspector) { inspector.refreshContentView(); });
        });
    }
}

// ---- hooks

QFont VLKeyValueInspector::keyFont() const
{
    QFont font = vlkeyvalueinspector::smallSystemFont();
    font.setBold(true);
    return font;
}

QFont VLKeyValueInspector::valueFont() const
{
    return vlkeyvalueinspector::smallSystemFont();
}

QTextBlockFormat VLKeyValueInspector::keyParagraphStyle() const
{
    QTextBlockFormat style;
    style.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    return style;
}

QTextBlockFormat VLKeyValueInspector::valueParagraphStyle() const
{
    return QTextBlockFormat();
}

double VLKeyValueInspector::keyColumnWidth() const
{
    return 100;
}

QStringList VLKeyValueInspector::displayKeys() const
{
    return {};
}

QStringList VLKeyValueInspector::observationKeys() const
{
    return {};
}

bool VLKeyValueInspector::shouldDisplayNilValueForKey(const QString&) const
{
    return true;
}

bool VLKeyValueInspector::shouldObserveValueForKey(const QString&) const
{
    return false;
}

QString VLKeyValueInspector::localizedNameForKey(const QString& keyPath) const
{
    if (keyPath.isEmpty())
        return keyPath;
    return keyPath.left(1).toUpper() + keyPath.mid(1);
}

std::shared_ptr<platform::Formatter> VLKeyValueInspector::formatterForKey(const QString&) const
{
    return nullptr;
}

platform::Value VLKeyValueInspector::selectionValueForKey(const QString& keyPath) const
{
    const platform::Object* item = selectedObject();
    return item ? item->valueForKeyPath(keyPath) : platform::Value();
}

VLInspectorText VLKeyValueInspector::attributedValueStringForKey(const QString& keyPath) const
{
    const platform::Value value = selectionValueForKey(keyPath);
    QString text;
    if (const std::shared_ptr<platform::Formatter> formatter = formatterForKey(keyPath))
        text = value.isNone() || value.isNull() ? QString() : formatter->stringForObjectValue(value);
    else if (value.isString())
        text = value.string();
    VLInspectorText cell;
    cell.text = text + QLatin1Char('\n');
    cell.format.setFont(valueFont());
    return cell;
}

// ---- the table

QStringList VLKeyValueInspector::displayedKeyPaths() const
{
    QStringList shown;
    for (const QString& keyPath : displayKeys()) {
        const platform::Value value = selectionValueForKey(keyPath);
        // Libraries store an empty text where nothing was entered: no value either.
        const bool missing = value.isNone() || value.isNull() || (value.isString() && value.string().isEmpty());
        if (!missing || shouldDisplayNilValueForKey(keyPath))
            shown << keyPath;
    }
    return shown;
}

std::vector<std::pair<QString, QString>> VLKeyValueInspector::tableRows() const
{
    std::vector<std::pair<QString, QString>> rows;
    for (const QString& keyPath : displayedKeyPaths())
        rows.emplace_back(localizedNameForKey(keyPath),
                          vlkeyvalueinspector::withoutFinalNewline(attributedValueStringForKey(keyPath).text));
    return rows;
}

void VLKeyValueInspector::tableCellForKeyPath(const QString& keyPath, QTextTable& table, int row) const
{
    using namespace vlkeyvalueinspector;
    // The label cell: right-aligned, bold.
    {
        QTextTableCell cell = table.cellAt(row, 0);
        QTextCursor cursor = cell.firstCursorPosition();
        QTextCharFormat format;
        format.setFont(keyFont());
        cursor.setBlockFormat(keyParagraphStyle());
        cursor.setBlockCharFormat(format);
        cursor.insertText(localizedNameForKey(keyPath), format);
    }
    // The value cell: padded on its left and at its bottom.
    {
        QTextTableCell cell = table.cellAt(row, 1);
        const VLInspectorText value = attributedValueStringForKey(keyPath);
        QTextCursor cursor = cell.firstCursorPosition();
        cursor.setBlockFormat(valueParagraphStyle());
        cursor.setBlockCharFormat(value.format);
        cursor.insertText(withoutFinalNewline(value.text), value.format);
        // Padded once its text is in: the cell's own format, not the text's.
        QTextTableCellFormat cellFormat;
        cellFormat.setLeftPadding(ValuePadding);
        cellFormat.setBottomPadding(ValuePadding);
        cellFormat.setTopPadding(0);
        cellFormat.setRightPadding(0);
        table.cellAt(row, 1).setFormat(cellFormat);
    }
}

void VLKeyValueInspector::refreshContentView()
{
    using namespace vlkeyvalueinspector;
    QTextEdit* textView = infoTextView();
    if (!textView)
        return;
    QTextDocument* document = textView->document();
    document->clear();
    const QStringList rows = displayedKeyPaths();
    if (rows.isEmpty())
        return;
    QTextTableFormat tableFormat;
    tableFormat.setMargin(TableMargin);
    tableFormat.setBorder(0);
    tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    tableFormat.setCellSpacing(0);
    tableFormat.setCellPadding(0);
    tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    tableFormat.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, labelColumnWidthForWidth(textView->viewport()->width())),
         QTextLength(QTextLength::VariableLength, 0)});
    QTextCursor cursor(document);
    QTextTable* table = cursor.insertTable(static_cast<int>(rows.size()), 2, tableFormat);
    int row = 0;
    for (const QString& keyPath : rows)
        tableCellForKeyPath(keyPath, *table, row++);
}

// ---- key lists

QStringList VLKeyValueInspector::keyListBuiltOnce(const QString& owner, const std::function<QStringList()>& build)
{
    auto& shared = vlkeyvalueinspector::keyLists();
    {
        std::lock_guard lock(shared.mutex);
        if (const auto found = shared.lists.constFind(owner); found != shared.lists.constEnd())
            return found.value();
    }
    const QStringList built = build();
    std::lock_guard lock(shared.mutex);
    return *shared.lists.insert(owner, built);
}

void VLKeyValueInspector::discardBuiltKeyLists()
{
    auto& shared = vlkeyvalueinspector::keyLists();
    std::lock_guard lock(shared.mutex);
    shared.lists.clear();
}
