#include "Varnel/Source/Shell/VLHeaderTitleField.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

VLHeaderTitleField::VLHeaderTitleField(QWidget* parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
}

VLHeaderTitleField::~VLHeaderTitleField() = default;

QString VLHeaderTitleField::singleLineText() const
{
    QString line = text();
    for (QChar& c : line) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return line;
}

QString VLHeaderTitleField::displayedText() const
{
    return QFontMetricsF(font()).elidedText(singleLineText(), Qt::ElideMiddle, width());
}

double VLHeaderTitleField::textWidth() const
{
    return std::ceil(QFontMetricsF(font()).horizontalAdvance(singleLineText()));
}

int VLHeaderTitleField::lineHeight() const
{
    return QFontMetrics(font()).height();
}

void VLHeaderTitleField::paintEvent(QPaintEvent*)
{
    const QString shown = displayedText();
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    const int flags = static_cast<int>(alignment()) | Qt::TextSingleLine;
    // The shadow: one point below, softened.
    painter.setPen(QColor(0, 0, 0, 110));
    painter.drawText(rect().translated(0, 1), flags, shown);
    painter.setPen(QColor(0, 0, 0, 40));
    painter.drawText(rect().translated(1, 1), flags, shown);
    painter.drawText(rect().translated(-1, 1), flags, shown);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), flags, shown);
}
