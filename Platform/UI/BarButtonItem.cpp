#include "Platform/UI/BarButtonItem.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/BarButton.h"

#include "Platform/Foundation/Class.h"

#include <QtGui/QFontMetricsF>

#include <cmath>

namespace platform {

const Class& BarButtonItem::staticClass()
{
    static const Class cls(ClassBuilder<BarButtonItem>(QStringLiteral("BarButtonItem")));
    return cls;
}

BarButtonItem::BarButtonItem(const QString& title, BarButtonStyle style, Object* target, const QString& action)
    : m_title(title)
    , m_style(style)
    , m_action(action)
{
    setTarget(target);
}

BarButtonItem::~BarButtonItem()
{
    // The item may go inside its own view's click (an action that rebuilds
    // the bar): the view must outlive that call.
    if (BarButton* view = m_buttonView.data()) {
        view->m_item = nullptr;
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
}

std::shared_ptr<BarButtonItem> BarButtonItem::create(const QString& title, BarButtonStyle style, Object* target,
                                                     const QString& action)
{
    return std::make_shared<BarButtonItem>(title, style, target, action);
}

void BarButtonItem::setTitle(const QString& title)
{
    m_title = title;
    updateView();
}

void BarButtonItem::setStyle(BarButtonStyle style)
{
    m_style = style;
    updateView();
}

void BarButtonItem::setColorScheme(BarButtonColorScheme scheme)
{
    m_colorScheme = scheme;
    updateView();
}

Object* BarButtonItem::target() const
{
    if (m_plainTarget)
        return m_plainTarget;
    return m_sharedTarget.lock().get();
}

void BarButtonItem::setTarget(Object* target)
{
    m_sharedTarget.reset();
    m_plainTarget = nullptr;
    m_hasSharedTarget = false;
    if (!target)
        return;
    m_sharedTarget = target->weak_from_this();
    m_hasSharedTarget = !m_sharedTarget.expired();
    if (!m_hasSharedTarget)
        m_plainTarget = target;
}

BarButton* BarButtonItem::buttonView()
{
    if (!m_buttonView) {
        m_buttonView = new BarButton(*this);
        m_buttonView->sizeToFit();
    }
    return m_buttonView.data();
}

QSize BarButtonItem::fittingSize() const
{
    const QFont font = m_buttonView ? m_buttonView->font() : QFont();
    const double text = QFontMetricsF(font).horizontalAdvance(m_title);
    const double width =
        text + 2 * BarButton::TitlePadding + (m_style == BarButtonStyle::Back ? BarButton::BackPointDepth : 0);
    return QSize(static_cast<int>(std::ceil(width)), BarButton::Height);
}

bool BarButtonItem::sendAction()
{
    if (m_action.isEmpty())
        return false;
    const std::shared_ptr<Object> self = weak_from_this().lock();
    const Value sender = self ? Value(self) : Value::fromObject(this);
    Object* receiver = target();
    // A shared target that has gone takes nothing; it does not fall back to the chain.
    if (!receiver && m_hasSharedTarget)
        return false;
    QWidget* window = m_buttonView ? m_buttonView->window() : nullptr;
    return Application::shared().sendAction(m_action, receiver, sender, window);
}

void BarButtonItem::updateView()
{
    if (m_buttonView)
        m_buttonView->update();
}

} // namespace platform
