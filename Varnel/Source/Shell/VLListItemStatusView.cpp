#include "Varnel/Source/Shell/VLListItemStatusView.h"

#include "Varnel/Source/Catalogue/VLListItem.h"

#include "ZRAppKit/ZRSpinningProgressIndicator.h"

#include "Platform/Foundation/Class.h"
#include "Platform/UI/Application.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QToolButton>

namespace vllistitemstatusview {

// The desktop theme's stop icon, else our own image.
QIcon stopIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("process-stop"));
    return themed.isNull() ? VLListItem::bundleIcon(QStringLiteral("stop_progress")) : themed;
}

} // namespace vllistitemstatusview

const platform::Class& VLListItemStatusView::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLListItemStatusView>(QStringLiteral("VLListItemStatusView")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLListItemStatusView);

VLListItemStatusView::VLListItemStatusView(const QRect& frame, QWidget* parent)
    : QWidget(parent)
    , m_progressIndicator(new ZRSpinningProgressIndicator(this))
    , m_cancelButton(new QToolButton(this))
{
    setGeometry(frame);
    // Both fill the view and follow its size.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_progressIndicator, 0, 0);
    layout->addWidget(m_cancelButton, 0, 0);
    m_progressIndicator->startAnimation();

    m_cancelButton->setAutoRaise(true);
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    m_cancelButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_cancelButton->setIcon(vllistitemstatusview::stopIcon());
    m_cancelButton->setIconSize(frame.isValid() ? frame.size() : QSize(16, 16));
    m_cancelButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; background: transparent; }"));
    m_cancelButton->hide();
    QObject::connect(m_cancelButton, &QToolButton::clicked, m_cancelButton, [this] { cancelListItem(); });
}

VLListItemStatusView::~VLListItemStatusView() = default;

void VLListItemStatusView::cancelListItem()
{
    if (m_action.isEmpty())
        return;
    platform::Application::shared().sendAction(m_action, m_target, platform::Value::fromObject(this), window());
}

void VLListItemStatusView::mouseEntered()
{
    if (!m_listItem || !m_listItem->canCancel())
        return;
    m_progressIndicator->stopAnimation();
    m_progressIndicator->hide();
    m_cancelButton->show();
}

void VLListItemStatusView::mouseExited()
{
    if (m_cancelButton->isHidden())
        return;
    m_cancelButton->hide();
    m_progressIndicator->show();
    m_progressIndicator->startAnimation();
}

void VLListItemStatusView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    mouseEntered();
}

void VLListItemStatusView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    mouseExited();
}
