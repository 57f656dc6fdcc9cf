#pragma once

// The badge in which views show a message over their empty background (the
// photo grid, the image list, the duplicate browser): the text in white, 36
// points, in a dark translucent rounded box that casts a soft shadow, centred
// in the given rectangle less a margin of 17. Main thread (it lays text out).

#include <QtCore/QRectF>
#include <QtCore/QString>

class QPainter;

// Draws `text` as a badge centred in `rect` with the painter, whose state it
// leaves as it found it. A null text, or no painter, draws nothing: Qt keeps no
// current drawing context of its own, so the caller always names its target.
void VLDrawBadgeString(const QString& text, QPainter* port, const QRectF& rect);

// The rectangle the badge's text is laid out in, and the box around it.
QRectF VLBadgeTextRect(const QString& text, const QRectF& rect);
QRectF VLBadgeBoxRect(const QString& text, const QRectF& rect);
