#pragma once

// The photo grid's background: a plain colour filling the visible part, and
// over an empty grid a message ("Search found no photos") in the badge the
// views share (VLDrawBadgeString), centred. A null message draws none.
// Main thread only.

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>

class QPainter;

class VLGridViewBackgroundLayer
{
public:
    VLGridViewBackgroundLayer();

    const QString& message() const { return m_message; }
    void setMessage(const QString& message) { m_message = message; }
    const QColor& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }

    void drawInContext(QPainter& painter, const QRectF& bounds) const;

private:
    QString m_message;
    QColor m_backgroundColor;
};
