#pragma once

// Rectangles as text, and the one conversion between y-up and Qt's y-down
// coordinates.
//
// zr_stringFromRect() writes the form "{{x, y}, {w, h}}" (numbers as %g
// writes them), which panes keep in their view state; zr_rectFromString()
// reads it back, and reads leniently as the stored strings of older versions
// need: the first four numbers found are x, y, width and height in that
// order, missing ones are 0, so a string without numbers gives the null
// rectangle.
//
// Drawing that is described with y growing upwards (a gradient angle of 90
// degrees runs from the bottom to the top) is computed that way and mirrored
// into Qt's coordinates with zr_flipped(), inside the rectangle it is drawn
// in. Any thread.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

QString zr_stringFromRect(const QRectF& rect);
QRectF zr_rectFromString(const QString& string);

// `point` or `rect` mirrored top to bottom inside `frame`: a point at the
// frame's bottom edge goes to its top edge. Its own inverse.
QPointF zr_flipped(const QPointF& point, const QRectF& frame);
QRectF zr_flipped(const QRectF& rect, const QRectF& frame);
