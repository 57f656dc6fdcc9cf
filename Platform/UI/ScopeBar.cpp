#include "Platform/UI/ScopeBar.h"

#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace platform {

namespace {

constexpr int VerticalMargin = 3;
constexpr int HorizontalMargin = 8;
constexpr int ItemSpacing = 2;
constexpr int GroupSpacing = 10;

} // namespace

ScopeBarDelegate::~ScopeBarDelegate() = default;

QString ScopeBarDelegate::scopeBarLabelOfGroup(ScopeBar&, int)
{
    return QString();
}

ScopeBarSelectionMode ScopeBarDelegate::scopeBarSelectionModeOfGroup(ScopeBar&, int)
{
    return ScopeBarSelectionMode::One;
}

QStringList ScopeBarDelegate::scopeBarInitiallySelectedItemsOfGroup(ScopeBar&, int)
{
    return {};
}

void ScopeBarDelegate::scopeBarSelectedStateChanged(ScopeBar&, bool, const QString&, int) {}

ScopeBar::ScopeBar(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(HorizontalMargin, VerticalMargin, HorizontalMargin, VerticalMargin);
    m_layout->setSpacing(ItemSpacing);
    m_layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(true);
}

ScopeBar::~ScopeBar() = default;

void ScopeBar::setDelegate(ScopeBarDelegate* delegate)
{
    m_delegate = delegate;
    reloadData();
}

void ScopeBar::clearGroups()
{
    // Deleted later: the delegate may reload from a button's own report.
    const auto discard = [](QWidget* widget) {
        if (!widget)
            return;
        widget->hide();
        widget->deleteLater();
    };
    for (Group& group : m_groups) {
        discard(group.label);
        for (Item& item : group.items) {
            item.button->disconnect(this);
            discard(item.button);
        }
    }
    m_groups.clear();
    for (QWidget* separator : m_separators)
        discard(separator);
    m_separators.clear();
    // Only the trailing stretch is left.
    while (m_layout->count() > 1)
        delete m_layout->takeAt(0);
}

void ScopeBar::reloadData()
{
    clearGroups();
    if (!m_delegate) {
        update();
        return;
    }
    const int groupCount = std::max(0, m_delegate->scopeBarNumberOfGroups(*this));
    int position = 0;
    for (int groupIndex = 0; groupIndex < groupCount; ++groupIndex) {
        Group group;
        group.mode = m_delegate->scopeBarSelectionModeOfGroup(*this, groupIndex);
        if (groupIndex > 0) {
            m_layout->insertSpacing(position++, GroupSpacing / 2);
            auto* separator = new QFrame(this);
            separator->setFrameShape(QFrame::VLine);
            separator->setFrameShadow(QFrame::Sunken);
            m_layout->insertWidget(position++, separator);
            m_separators.push_back(separator);
            m_layout->insertSpacing(position++, GroupSpacing / 2);
        }
        const QString labelText = m_delegate->scopeBarLabelOfGroup(*this, groupIndex);
        if (!labelText.isEmpty()) {
            group.label = new QLabel(labelText, this);
            group.label->setObjectName(QStringLiteral("scopeBarGroupLabel"));
            m_layout->insertWidget(position++, group.label);
            m_layout->insertSpacing(position++, 4);
        }
        const QStringList identifiers = m_delegate->scopeBarItemIdentifiersForGroup(*this, groupIndex);
        for (const QString& identifier : identifiers) {
            // A repeated identifier would make two buttons for one item.
            if (std::any_of(group.items.begin(), group.items.end(),
                            [&](const Item& item) { return item.identifier == identifier; }))
                continue;
            auto* button = new QToolButton(this);
            button->setObjectName(identifier);
            button->setText(m_delegate->scopeBarTitleOfItem(*this, identifier, groupIndex));
            button->setCheckable(true);
            button->setAutoRaise(true);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            const int itemIndex = static_cast<int>(group.items.size());
            connect(button, &QAbstractButton::clicked, this,
                    [this, groupIndex, itemIndex](bool checked) { userClicked(groupIndex, itemIndex, checked); });
            m_layout->insertWidget(position++, button);
            group.items.push_back(Item{identifier, button});
        }
        m_groups.push_back(std::move(group));

        const QStringList selected = m_delegate->scopeBarInitiallySelectedItemsOfGroup(*this, groupIndex);
        for (const QString& identifier : selected) {
            if (!findItem(identifier, groupIndex))
                continue;
            setSelected(true, identifier, groupIndex);
            if (m_groups.back().mode == ScopeBarSelectionMode::One)
                break;
        }
    }
    updateGeometry();
    update();
}

void ScopeBar::sizeToFit()
{
    resize(width(), barHeight());
}

int ScopeBar::barHeight() const
{
    // One height with or without groups: that of a button with text.
    QToolButton probe;
    probe.setFont(font());
    probe.setText(QStringLiteral("Xg"));
    probe.setCheckable(true);
    probe.setAutoRaise(true);
    probe.setToolButtonStyle(Qt::ToolButtonTextOnly);
    int height = probe.sizeHint().height();
    for (const Group& group : m_groups) {
        for (const Item& item : group.items)
            height = std::max(height, item.button->sizeHint().height());
        if (group.label)
            height = std::max(height, group.label->sizeHint().height());
    }
    return height + 2 * VerticalMargin + 1; // the bottom line
}

QSize ScopeBar::sizeHint() const
{
    return QSize(m_layout->sizeHint().width(), barHeight());
}

QSize ScopeBar::minimumSizeHint() const
{
    return QSize(0, barHeight());
}

QStringList ScopeBar::itemIdentifiersOfGroup(int group) const
{
    QStringList identifiers;
    if (group < 0 || group >= numberOfGroups())
        return identifiers;
    for (const Item& item : m_groups[group].items)
        identifiers.append(item.identifier);
    return identifiers;
}

QStringList ScopeBar::selectedItemsOfGroup(int group) const
{
    QStringList identifiers;
    if (group < 0 || group >= numberOfGroups())
        return identifiers;
    for (const Item& item : m_groups[group].items)
        if (item.button->isChecked())
            identifiers.append(item.identifier);
    return identifiers;
}

const ScopeBar::Item* ScopeBar::findItem(const QString& identifier, int group) const
{
    if (group < 0 || group >= numberOfGroups())
        return nullptr;
    for (const Item& item : m_groups[group].items)
        if (item.identifier == identifier)
            return &item;
    return nullptr;
}

bool ScopeBar::isItemSelected(const QString& identifier, int group) const
{
    const Item* item = findItem(identifier, group);
    return item && item->button->isChecked();
}

void ScopeBar::setSelected(bool selected, const QString& identifier, int group)
{
    const Item* found = findItem(identifier, group);
    if (!found)
        return;
    if (selected && m_groups[group].mode == ScopeBarSelectionMode::One) {
        for (const Item& item : m_groups[group].items)
            if (&item != found)
                item.button->setChecked(false);
    }
    found->button->setChecked(selected);
}

QAbstractButton* ScopeBar::buttonForItem(const QString& identifier, int group) const
{
    const Item* item = findItem(identifier, group);
    return item ? item->button : nullptr;
}

QLabel* ScopeBar::labelOfGroup(int group) const
{
    return group >= 0 && group < numberOfGroups() ? m_groups[group].label : nullptr;
}

void ScopeBar::userClicked(int groupIndex, int itemIndex, bool checked)
{
    if (groupIndex >= numberOfGroups() || itemIndex >= static_cast<int>(m_groups[groupIndex].items.size()))
        return;
    const Group& group = m_groups[groupIndex];
    const Item& item = group.items[itemIndex];
    if (group.mode == ScopeBarSelectionMode::One) {
        // Pressing the selected item keeps it selected: nothing changed.
        if (!checked) {
            item.button->setChecked(true);
            return;
        }
        for (const Item& other : group.items)
            if (&other != &item)
                other.button->setChecked(false);
    }
    // The identifier is copied: the delegate may reload the bar.
    const QString identifier = item.identifier;
    if (m_delegate)
        m_delegate->scopeBarSelectedStateChanged(*this, checked, identifier, groupIndex);
}

void ScopeBar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace platform
