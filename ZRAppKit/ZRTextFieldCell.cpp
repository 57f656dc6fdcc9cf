#include "ZRAppKit/ZRTextFieldCell.h"

#include "ZRAppKit/ZRTextFieldCellFormatter.h"

#include "Platform/Foundation/Class.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

const platform::Class& ZRTextFieldCell::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZRTextFieldCell>(QStringLiteral("ZRTextFieldCell")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRTextFieldCell);

ZRTextFieldCell::ZRTextFieldCell()
{
    installWrapper();
}

ZRTextFieldCell::ZRTextFieldCell(const QString& text)
{
    setTitle(text);
    m_objectValue = platform::Value(text);
    installWrapper();
}

ZRTextFieldCell::~ZRTextFieldCell() = default;

void ZRTextFieldCell::installWrapper()
{
    setFormatter(std::make_shared<ZRTextFieldCellFormatter>());
    setLineBreakMode(LineBreakByTruncatingMiddle);
}

void ZRTextFieldCell::copySettingsTo(ZRTextFieldCell& copy) const
{
    copy.setTitle(title());
    copy.setControlSize(controlSize());
    copy.setAlignment(alignment());
    copy.setEnabled(isEnabled());
    copy.setEditable(isEditable());
    copy.setFont(font());
    copy.setDrawsBackground(drawsBackground());
    copy.m_objectValue = m_objectValue;
    if (const auto* wrapper = dynamic_cast<const ZRTextFieldCellFormatter*>(realFormatter().get()))
        copy.setRealFormatter(wrapper->copy());
    else
        copy.setRealFormatter(realFormatter());
    copy.m_wrappedLineBreakMode = m_wrappedLineBreakMode;
}

std::shared_ptr<ZRTextFieldCell> ZRTextFieldCell::copy() const
{
    auto copy = std::make_shared<ZRTextFieldCell>();
    copySettingsTo(*copy);
    return copy;
}

const std::shared_ptr<platform::Formatter>& ZRTextFieldCell::formatter() const
{
    if (const auto* wrapper = dynamic_cast<const ZRTextFieldCellFormatter*>(realFormatter().get()))
        return wrapper->formatter();
    return realFormatter();
}

void ZRTextFieldCell::setFormatter(std::shared_ptr<platform::Formatter> formatter)
{
    auto* wrapper = dynamic_cast<ZRTextFieldCellFormatter*>(realFormatter().get());
    if (auto* given = dynamic_cast<ZRTextFieldCellFormatter*>(formatter.get())) {
        if (wrapper == given)
            return;
        if (realFormatter() && !given->formatter())
            given->setFormatter(wrapper ? wrapper->formatter() : realFormatter());
        setRealFormatter(std::move(formatter));
        return;
    }
    if (wrapper) {
        wrapper->setFormatter(std::move(formatter));
        return;
    }
    setRealFormatter(std::move(formatter));
}

void ZRTextFieldCell::setLineBreakMode(int mode)
{
    if (auto* wrapper = dynamic_cast<ZRTextFieldCellFormatter*>(realFormatter().get()))
        wrapper->setLineBreakMode(mode);
    assignObserved(m_wrappedLineBreakMode, mode, QStringLiteral("lineBreakMode"));
}

QString ZRTextFieldCell::stringValue() const
{
    if (realFormatter())
        return realFormatter()->stringForObjectValue(m_objectValue);
    return ZRTextFieldCellFormatter().stringForObjectValue(m_objectValue);
}

ZRAttributedText ZRTextFieldCell::attributedStringValue() const
{
    ZRTextAttributes defaults;
    defaults.font = font();
    defaults.paragraphStyle = ZRParagraphStyle{alignment(), LineBreakByWordWrapping};
    if (const auto* attributed = dynamic_cast<const ZRAttributedStringFormatting*>(realFormatter().get()))
        if (std::optional<ZRAttributedText> text = attributed->attributedStringForObjectValue(m_objectValue, defaults))
            return *text;
    return ZRAttributedText{stringValue(), defaults};
}

QSizeF ZRTextFieldCell::cellSize() const
{
    const ZRAttributedText text = attributedStringValue();
    const QFontMetricsF metrics(text.attributes.font.value_or(font()));
    return QSizeF(std::ceil(metrics.horizontalAdvance(text.text)) + 2 * TextMargin, std::ceil(metrics.height()));
}

QRectF ZRTextFieldCell::expansionFrameWithFrame(const QRectF& frame) const
{
    const QSizeF natural = cellSize();
    if (natural.width() <= frame.width())
        return {};
    return QRectF(frame.topLeft(), QSizeF(natural.width(), frame.height()));
}

Qt::TextElideMode ZRTextFieldCell::elideModeForLineBreakMode(int mode)
{
    switch (mode) {
    case LineBreakByTruncatingHead:
        return Qt::ElideLeft;
    case LineBreakByTruncatingTail:
        return Qt::ElideRight;
    case LineBreakByTruncatingMiddle:
        return Qt::ElideMiddle;
    default:
        return Qt::ElideNone;
    }
}

void ZRTextFieldCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame) const
{
    const ZRAttributedText text = attributedStringValue();
    const QFont drawFont = text.attributes.font.value_or(font());
    const ZRParagraphStyle style = text.attributes.paragraphStyle.value_or(ZRParagraphStyle());
    const QRectF textFrame = frame.adjusted(TextMargin, 0, -TextMargin, 0);
    const QString shown = QFontMetricsF(drawFont).elidedText(text.text, elideModeForLineBreakMode(style.lineBreakMode),
                                                             std::max<qreal>(0, textFrame.width()));
    Qt::Alignment alignment = Qt::AlignLeft;
    if (style.alignment == RightTextAlignment)
        alignment = Qt::AlignRight;
    else if (style.alignment == CenterTextAlignment)
        alignment = Qt::AlignHCenter;
    painter.save();
    painter.setFont(drawFont);
    if (text.attributes.color && text.attributes.color->isValid())
        painter.setPen(*text.attributes.color);
    painter.setClipRect(frame, Qt::IntersectClip);
    painter.drawText(textFrame, static_cast<int>(alignment | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    painter.restore();
}
