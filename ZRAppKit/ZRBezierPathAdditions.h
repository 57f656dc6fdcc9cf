#pragma once

// Rectangles with rounded corners whose horizontal and vertical radii may
// differ: each corner is a quarter ellipse rx wide and ry high. A radius of 0
// in either direction gives the plain rectangle. Radii larger than half the
// rectangle's side are taken as half of it (a pill or an ellipse), since a
// corner cannot be larger than the side it rounds; a rectangle of negative
// size is taken as its normalised form.
//
// Qt keeps no current graphics context, so the painter is named: the fill
// uses its brush, the stroke its pen, and its state is left as it was.
// Main thread for painters on widgets; any thread on images.

#include <QtCore/QRectF>

class QPainter;
class QPainterPath;

// Adds the rounded rectangle to `path` as a closed subpath, starting at the
// middle of the right edge.
void ZRAddRoundedRectToPath(QPainterPath& path, qreal rx, qreal ry, const QRectF& rect);
void ZRFillRoundedRect(QPainter& painter, qreal rx, qreal ry, const QRectF& rect);
void ZRStrokeRoundedRect(QPainter& painter, qreal rx, qreal ry, const QRectF& rect);
