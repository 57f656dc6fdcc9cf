#include "Platform/UI/ToolbarItem.h"

#include "Platform/UI/UserInterfaceItem.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace platform {

const QString ToolbarItem::SeparatorItemIdentifier = QStringLiteral("NSToolbarSeparatorItem");
const QString ToolbarItem::SpaceItemIdentifier = QStringLiteral("NSToolbarSpaceItem");
const QString ToolbarItem::FlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
const QString ToolbarItem::CustomizeToolbarItemIdentifier = QStringLiteral("NSToolbarCustomizeToolbarItem");

namespace {

const char* const ToolbarItemViewHolderName = "platform.ToolbarItemViewHolder";
constexpr int ToolbarFixedSpaceWidth = 32;

} // namespace

bool ToolbarItem::isStandardIdentifier(const QString& identifier)
{
    return identifier == SeparatorItemIdentifier || identifier == SpaceItemIdentifier
        || identifier == FlexibleSpaceItemIdentifier || identifier == CustomizeToolbarItemIdentifier;
}

ToolbarItem::ToolbarItem(const QString& itemIdentifier, QObject* parent)
    : QWidgetAction(parent)
    , m_itemIdentifier(itemIdentifier)
{
    if (itemIdentifier == SeparatorItemIdentifier)
        m_paletteLabel = QStringLiteral("Separator");
    else if (itemIdentifier == SpaceItemIdentifier)
        m_paletteLabel = QStringLiteral("Space");
    else if (itemIdentifier == FlexibleSpaceItemIdentifier)
        m_paletteLabel = QStringLiteral("Flexible Space");
    else if (itemIdentifier == CustomizeToolbarItemIdentifier) {
        setText(QStringLiteral("Customize"));
        setToolTip(QStringLiteral("Customize Toolbar"));
    }
}

ToolbarItem::~ToolbarItem()
{
    // A view inside a shown item goes with its holder; a loose one with us.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

QString ToolbarItem::label() const
{
    return text();
}

void ToolbarItem::setLabel(const QString& label)
{
    setText(label);
}

QString ToolbarItem::paletteLabel() const
{
    return m_paletteLabel.isEmpty() ? label() : m_paletteLabel;
}

void ToolbarItem::setPaletteLabel(const QString& label)
{
    m_paletteLabel = label;
}

void ToolbarItem::setView(QWidget* view)
{
    if (m_view == view)
        return;
    if (m_view && !m_view->parent())
        delete m_view.data();
    m_view = view;
}

bool ToolbarItem::allowsDuplicatesInToolbar() const
{
    return m_itemIdentifier == SeparatorItemIdentifier || m_itemIdentifier == SpaceItemIdentifier
        || m_itemIdentifier == FlexibleSpaceItemIdentifier;
}

ToolbarItem* ToolbarItem::copy(QObject* parent) const
{
    auto* item = new ToolbarItem(m_itemIdentifier, parent);
    item->setText(text());
    item->m_paletteLabel = m_paletteLabel;
    item->setToolTip(toolTip());
    item->setIcon(icon());
    item->setCheckable(isCheckable());
    item->setEnabled(isEnabled());
    item->m_minSize = m_minSize;
    item->m_maxSize = m_maxSize;
    item->m_visibilityPriority = m_visibilityPriority;
    if (const UserInterfaceItem* source = UserInterfaceItem::find(this)) {
        UserInterfaceItem& target = UserInterfaceItem::of(item);
        target.setAction(source->action());
        target.setTag(source->tag());
        target.setRepresentedObject(source->representedObject());
        target.setTarget(source->target());
    }
    return item;
}

QWidget* ToolbarItem::createWidget(QWidget* parent)
{
    if (m_itemIdentifier == SeparatorItemIdentifier) {
        auto* line = new QFrame(parent);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setContentsMargins(6, 4, 6, 4);
        return line;
    }
    if (m_itemIdentifier == SpaceItemIdentifier) {
        auto* space = new QWidget(parent);
        space->setFixedWidth(ToolbarFixedSpaceWidth);
        return space;
    }
    if (m_itemIdentifier == FlexibleSpaceItemIdentifier) {
        auto* space = new QWidget(parent);
        space->setMinimumWidth(ToolbarFixedSpaceWidth);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return space;
    }
    if (!m_view)
        return nullptr;  // a button
    auto* holder = new QWidget(parent);
    holder->setObjectName(QString::fromLatin1(ToolbarItemViewHolderName));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    if (m_minSize.isValid())
        m_view->setMinimumSize(m_minSize);
    if (m_maxSize.isValid())
        m_view->setMaximumSize(m_maxSize);
    layout->addWidget(m_view, 1, Qt::AlignHCenter | Qt::AlignVCenter);
    m_view->show();
    if (!label().isEmpty()) {
        auto* caption = new QLabel(label(), holder);
        caption->setAlignment(Qt::AlignHCenter);
        layout->addWidget(caption, 0, Qt::AlignHCenter);
    }
    holder->setToolTip(toolTip());
    return holder;
}

void ToolbarItem::deleteWidget(QWidget* widget)
{
    // The view outlives the place it was shown in.
    if (m_view && m_view->parentWidget() == widget) {
        m_view->hide();
        m_view->setParent(nullptr);
    }
    QWidgetAction::deleteWidget(widget);
}

} // namespace platform
