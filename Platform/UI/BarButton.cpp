#include "Platform/UI/BarButton.h"

#include "Platform/UI/BarButtonItem.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace platform {

namespace barbutton {

struct Scheme
{
    QColor top;
    QColor bottom;
    QColor border;
    QColor text;
};

Scheme schemeFor(BarButtonColorScheme scheme)
{
    switch (scheme) {
    case BarButtonColorScheme::Blue:
        return {QColor(0x62, 0xa3, 0xf5), QColor(0x1f, 0x66, 0xd1), QColor(0x10, 0x3c, 0x85), Qt::white};
    case BarButtonColorScheme::Gray:
        return {QColor(0x8c, 0x8c, 0x8c), QColor(0x5a, 0x5a, 0x5a), QColor(0x2a, 0x2a, 0x2a), Qt::white};
    case BarButtonColorScheme::Red:
        return {QColor(0xe8, 0x63, 0x5a), QColor(0xb5, 0x2e, 0x27), QColor(0x6e, 0x16, 0x12), Qt::white};
    case BarButtonColorScheme::White:
        break;
    }
    return {QColor(0xfc, 0xfc, 0xfc), QColor(0xd4, 0xd4, 0xd4), QColor(0x1c, 0x1c, 0x1c), QColor(0x1e, 0x1e, 0x1e)};
}

// The bezel: a rounded box, or with a point at the left for the back style.
QPainterPath bezelPath(const QRectF& r, bool back)
{
    const double radius = 4;
    QPainterPath path;
    if (!back) {
        path.addRoundedRect(r, radius, radius);
        return path;
    }
    const double left = r.left() + BarButton::BackPointDepth;
    path.moveTo(left, r.top());
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    path.lineTo(r.right(), r.bottom() - radius);
    path.quadTo(r.right(), r.bottom(), r.right() - radius, r.bottom());
    path.lineTo(left, r.bottom());
    path.lineTo(r.left(), r.center().y());
    path.closeSubpath();
    return path;
}

} // namespace barbutton

BarButton::BarButton(BarButtonItem& item)
    : m_item(&item)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_item)
            m_item->sendAction();
    });
}

BarButton::~BarButton() = default;

void BarButton::sizeToFit()
{
    if (m_item)
        resize(m_item->fittingSize());
}

QSize BarButton::sizeHint() const
{
    return m_item ? m_item->fittingSize() : size();
}

void BarButton::paintEvent(QPaintEvent*)
{
    if (!m_item)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const bool back = m_item->style() == BarButtonStyle::Back;
    const barbutton::Scheme scheme = barbutton::schemeFor(m_item->colorScheme());
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, isDown() ? scheme.top.darker(115) : scheme.top);
    fill.setColorAt(1, isDown() ? scheme.bottom.darker(115) : scheme.bottom);
    painter.setPen(QPen(scheme.border, 1));
    painter.setBrush(fill);
    painter.drawPath(barbutton::bezelPath(box, back));

    QRectF textRect = QRectF(rect()).adjusted(TitlePadding, 0, -TitlePadding, 0);
    if (back)
        textRect.setLeft(textRect.left() + BackPointDepth);
    const QString title = fontMetrics().elidedText(m_item->title(), Qt::ElideRight, static_cast<int>(textRect.width()));
    painter.setPen(scheme.text);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, title);
}

} // namespace platform
