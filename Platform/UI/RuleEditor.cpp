#include "Platform/UI/RuleEditor.h"

#include "Platform/UI/PopUpButton.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace platform {

namespace ruleeditor {

QString textOf(const Value& displayValue)
{
    return displayValue.isString() ? displayValue.string() : displayValue.description();
}

QToolButton* makeRowButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(false);
    button->setFixedWidth(button->sizeHint().height());
    return button;
}

} // namespace ruleeditor

using ruleeditor::makeRowButton;
using ruleeditor::textOf;

RuleEditorDelegate::~RuleEditorDelegate() = default;

RuleEditor::RuleEditor(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::StyledPanel);
    m_content = new QWidget;
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(6, 6, 6, 6);
    m_layout->setSpacing(4);
    m_layout->addStretch(1);
    setWidget(m_content);
    rebuildRowWidgets();
}

RuleEditor::~RuleEditor() = default;

void RuleEditor::setDelegate(RuleEditorDelegate* delegate)
{
    m_delegate = delegate;
    reloadCriteria();
}

void RuleEditor::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    rebuildRowWidgets();
}

ValueArray RuleEditor::criteriaForRow(std::size_t row) const
{
    return row < m_rows.size() ? m_rows[row].criteria : ValueArray();
}

ValueArray RuleEditor::displayValuesForRow(std::size_t row) const
{
    return row < m_rows.size() ? m_rows[row].displayValues : ValueArray();
}

void RuleEditor::insertRowAtIndex(std::size_t index, RowType /*rowType*/, bool /*animate*/)
{
    index = std::min(index, m_rows.size());
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(index), Row());
    rebuildRowWidgets();
}

void RuleEditor::removeRowsAtIndexesIncludeSubrows(const IndexSet& rows, bool /*includeSubrows*/)
{
    std::vector<std::size_t> indexes = rows.toVector();
    // From the last, so that the earlier indexes stay valid.
    std::sort(indexes.rbegin(), indexes.rend());
    for (const std::size_t index : indexes)
        if (index < m_rows.size())
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
    rebuildRowWidgets();
}

void RuleEditor::removeAllRows()
{
    m_rows.clear();
    rebuildRowWidgets();
}

void RuleEditor::setCriteriaAndDisplayValuesForRowAtIndex(const ValueArray& criteria, const ValueArray& displayValues,
                                                          std::size_t row)
{
    if (row >= m_rows.size())
        return;
    m_rows[row].criteria = criteria;
    m_rows[row].displayValues = displayValues;
    askDisplayValues(row);
    rebuildRowWidgets();
}

void RuleEditor::reloadCriteria()
{
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        m_rows[row].displayValues.clear();
        askDisplayValues(row);
    }
    rebuildRowWidgets();
}

void RuleEditor::chooseItem(std::size_t row, std::size_t level, std::size_t childIndex)
{
    if (!m_editable || row >= m_rows.size() || level > m_rows[row].criteria.size())
        return;
    const ValueArray& held = m_rows[row].criteria;
    const Value parent = level == 0 ? Value() : held[level - 1];
    if (childIndex >= childCount(parent))
        return;
    ValueArray items(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(level));
    items.push_back(child(childIndex, parent));
    m_rows[row].criteria = filledWithFirstChildren(std::move(items));
    m_rows[row].displayValues.clear();
    askDisplayValues(row);
    rebuildRowWidgets();
    tellDelegate();
}

void RuleEditor::addRowBelow(std::size_t row)
{
    if (!m_editable || !m_delegate)
        return;
    const std::size_t index = std::min(row + 1, m_rows.size());
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(index), Row());
    m_rows[index].criteria = filledWithFirstChildren({});
    askDisplayValues(index);
    rebuildRowWidgets();
    tellDelegate();
}

void RuleEditor::removeRowByUser(std::size_t row)
{
    if (!m_editable || row >= m_rows.size())
        return;
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
    rebuildRowWidgets();
    tellDelegate();
}

PopUpButton* RuleEditor::popUpButton(std::size_t row, std::size_t level) const
{
    if (row >= m_rows.size() || level >= m_rows[row].popUps.size())
        return nullptr;
    return m_rows[row].popUps[level];
}

std::size_t RuleEditor::numberOfPopUpButtons(std::size_t row) const
{
    return row < m_rows.size() ? m_rows[row].popUps.size() : 0;
}

QAbstractButton* RuleEditor::addButton(std::size_t row) const
{
    return row < m_rows.size() ? m_rows[row].addButton : nullptr;
}

QAbstractButton* RuleEditor::removeButton(std::size_t row) const
{
    return row < m_rows.size() ? m_rows[row].removeButton : nullptr;
}

QAbstractButton* RuleEditor::emptyAddButton() const
{
    return m_rows.empty() ? m_emptyAddButton : nullptr;
}

std::size_t RuleEditor::childCount(const Value& criterion)
{
    return m_delegate ? m_delegate->ruleEditorNumberOfChildrenForCriterionWithRowType(*this, criterion, RowType::Simple)
                      : 0;
}

Value RuleEditor::child(std::size_t index, const Value& criterion)
{
    return m_delegate ? m_delegate->ruleEditor(*this, index, criterion, RowType::Simple) : Value();
}

Value RuleEditor::displayValue(const Value& criterion, std::size_t row)
{
    return m_delegate ? m_delegate->ruleEditorDisplayValueForCriterionInRow(*this, criterion, row) : Value();
}

ValueArray RuleEditor::filledWithFirstChildren(ValueArray items)
{
    // A tree deeper than this is a delegate whose children never end.
    constexpr std::size_t MaximumDepth = 64;
    while (items.size() < MaximumDepth) {
        const Value parent = items.empty() ? Value() : items.back();
        if (childCount(parent) == 0)
            break;
        items.push_back(child(0, parent));
    }
    return items;
}

void RuleEditor::askDisplayValues(std::size_t row)
{
    Row& held = m_rows[row];
    for (std::size_t level = held.displayValues.size(); level < held.criteria.size(); ++level)
        held.displayValues.push_back(displayValue(held.criteria[level], row));
}

void RuleEditor::rebuildRowWidgets()
{
    // Old widgets go later: the pop-up whose choice led here is still sending.
    const auto retire = [this](QWidget* widget) {
        if (!widget)
            return;
        widget->hide();
        m_layout->removeWidget(widget);
        widget->deleteLater();
    };
    // Every row widget in the layout, those of rows removed since included.
    for (QWidget* widget : m_content->findChildren<QWidget*>(QStringLiteral("ruleEditorRow"), Qt::FindDirectChildrenOnly))
        if (m_layout->indexOf(widget) >= 0)
            retire(widget);
    for (Row& row : m_rows) {
        row.widget = nullptr;
        row.popUps.clear();
        row.addButton = nullptr;
        row.removeButton = nullptr;
    }
    m_emptyAddButton = nullptr;

    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        QWidget* widget = makeRowWidget(index);
        m_layout->insertWidget(static_cast<int>(index), widget);
        // At once, not when the event loop next turns, as a layout would.
        widget->show();
    }
    if (m_rows.empty()) {
        QToolButton* add = makeRowButton(QStringLiteral("+"), tr("Add"), m_content);
        add->setObjectName(QStringLiteral("ruleEditorRow"));
        add->setEnabled(m_editable && m_delegate);
        connect(add, &QToolButton::clicked, this, [this] { addRowBelow(m_rows.size()); });
        m_layout->insertWidget(0, add, 0, Qt::AlignRight);
        add->show();
        m_emptyAddButton = add;
    }
}

QWidget* RuleEditor::makeRowWidget(std::size_t rowIndex)
{
    Row& row = m_rows[rowIndex];
    auto* widget = new QWidget(m_content);
    widget->setObjectName(QStringLiteral("ruleEditorRow"));
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (std::size_t level = 0; level <= row.criteria.size(); ++level) {
        const Value parent = level == 0 ? Value() : row.criteria[level - 1];
        const std::size_t count = childCount(parent);
        const bool holdsItem = level < row.criteria.size();
        if (!holdsItem && count == 0)
            break;
        auto* popUp = new PopUpButton(widget);
        popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        int selected = -1;
        for (std::size_t index = 0; index < count; ++index) {
            const Value item = child(index, parent);
            popUp->addItemWithTitle(textOf(displayValue(item, rowIndex)));
            if (holdsItem && selected < 0 && item == row.criteria[level])
                selected = static_cast<int>(index);
        }
        if (holdsItem && selected < 0) {
            // Held, but no longer offered: shown as it is.
            const QString text =
                level < row.displayValues.size() ? textOf(row.displayValues[level]) : textOf(row.criteria[level]);
            selected = popUp->addItemWithTitle(text);
        }
        popUp->selectItemAtIndex(selected);
        popUp->setEnabled(m_editable);
        connect(popUp, &QComboBox::activated, this, [this, rowIndex, level, count](int index) {
            if (index >= 0 && static_cast<std::size_t>(index) < count)
                chooseItem(rowIndex, level, static_cast<std::size_t>(index));
        });
        layout->addWidget(popUp);
        row.popUps.push_back(popUp);
    }
    layout->addStretch(1);
    QToolButton* remove = makeRowButton(QStringLiteral("\u2212"), tr("Remove"), widget);
    QToolButton* add = makeRowButton(QStringLiteral("+"), tr("Add"), widget);
    remove->setEnabled(m_editable);
    add->setEnabled(m_editable && m_delegate);
    connect(remove, &QToolButton::clicked, this, [this, rowIndex] { removeRowByUser(rowIndex); });
    connect(add, &QToolButton::clicked, this, [this, rowIndex] { addRowBelow(rowIndex); });
    layout->addWidget(remove);
    layout->addWidget(add);
    row.widget = widget;
    row.addButton = add;
    row.removeButton = remove;
    return widget;
}

void RuleEditor::tellDelegate()
{
    if (m_delegate)
        m_delegate->ruleEditorRowsDidChange(*this);
}

} // namespace platform
