#include "Varnel/Source/Catalogue/VLBadgeIconImageRep.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QIconEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>

#include <algorithm>
#include <cmath>

namespace vlbadgeiconimagerep {

constexpr int MinimumTextWidth = 10;
constexpr qreal TextInset = 8;
constexpr qreal Height = 14;
constexpr int FontPixelSize = 13;
constexpr qreal Kerning = -0.25;
// The rounded ends: radii 7 along x and 11 along y, each at most half the side.
constexpr qreal CornerRadiusX = 7;
constexpr qreal CornerRadiusY = 11;
const QColor PillColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f);

// Draws a badge at whatever size the row asks for, scaled from its own.
class BadgeIconEngine : public QIconEngine
{
public:
    explicit BadgeIconEngine(const VLBadgeIconImageRep& badge)
        : m_badge(badge)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const QSizeF size = m_badge.size();
        if (!painter || size.isEmpty() || rect.isEmpty())
            return;
        painter->save();
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / size.width(), rect.height() / size.height());
        (void)m_badge.draw(*painter);
        painter->restore();
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // The badge's proportions, no larger than asked.
        return m_badge.size().scaled(QSizeF(size), Qt::KeepAspectRatio).toSize().boundedTo(naturalSize());
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {naturalSize()}; }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QSize logical = actualSize(size, mode, state);
        if (logical.isEmpty())
            return QPixmap();
        QPixmap pixmap(logical * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paint(&painter, QRect(QPoint(0, 0), logical), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new BadgeIconEngine(m_badge); }
    QString key() const override { return QStringLiteral("VLBadgeIconImageRep"); }

private:
    QSize naturalSize() const { return m_badge.size().toSize(); }

    VLBadgeIconImageRep m_badge;
};

} // namespace vlbadgeiconimagerep

QSizeF VLBadgeIconImageRep::naturalSize() const
{
    const QRectF text = rectForNumberStringWithMinimumSize(vlbadgeiconimagerep::MinimumTextWidth, m_badgeString);
    return QSizeF(text.width() + 2 * vlbadgeiconimagerep::TextInset, vlbadgeiconimagerep::Height);
}

void VLBadgeIconImageRep::setBadgeString(const QString& badgeString)
{
    m_badgeString = badgeString;
    m_size = naturalSize();
}

bool VLBadgeIconImageRep::draw(QPainter& painter) const
{
    const QRectF bounds(QPointF(0, 0), m_size);
    QRectF text = rectForNumberStringWithMinimumSize(vlbadgeiconimagerep::MinimumTextWidth, m_badgeString);
    text.translate(vlbadgeiconimagerep::TextInset, 0);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(bounds, std::min(vlbadgeiconimagerep::CornerRadiusX, bounds.width() / 2),
                        std::min(vlbadgeiconimagerep::CornerRadiusY, bounds.height() / 2));
    painter.fillPath(pill, vlbadgeiconimagerep::PillColor);

    const TextAttributes attributes = badgeDrawingAttributes();
    painter.setFont(attributes.font);
    painter.setPen(attributes.color);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_badgeString);
    painter.restore();
    return true;
}

VLBadgeIconImageRep::TextAttributes VLBadgeIconImageRep::badgeDrawingAttributes()
{
    TextAttributes attributes;
    attributes.font = QGuiApplication::font();
    attributes.font.setBold(true);
    attributes.font.setPixelSize(vlbadgeiconimagerep::FontPixelSize);
    attributes.font.setLetterSpacing(QFont::AbsoluteSpacing, vlbadgeiconimagerep::Kerning);
    attributes.color = Qt::white;
    attributes.kerning = vlbadgeiconimagerep::Kerning;
    return attributes;
}

QRectF VLBadgeIconImageRep::rectForNumberStringWithMinimumSize(int minimumWidth, const QString& string)
{
    const QFontMetricsF metrics(badgeDrawingAttributes().font);
    // The laid-out line: its advance (the spacing included) by the line's height.
    const qreal width = std::max<qreal>(metrics.horizontalAdvance(string), minimumWidth);
    return QRectF(0, 0, width, metrics.height());
}

QIcon VLBadgeIconImageRep::icon() const
{
    return QIcon(new vlbadgeiconimagerep::BadgeIconEngine(*this));
}
