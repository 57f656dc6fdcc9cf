#pragma once

// Images made from gradients and tinted templates.
//
// imageWithGradient(): an icon that draws the gradient over whatever
// rectangle it is painted in, first stop at the bottom and last at the top
// (ZRGradientImageRep at 90 degrees); its one available size is `size`.
// Nothing is cached, so the gradient is drawn afresh at every size.
//
// imageByApplyingColorToTemplate(): a copy of the image with the colour
// painted over all of it in source-atop mode, so that the colour takes the
// shape of the image's opaque parts with their opacity. An image of zero size
// gives a null image. Any thread for images; icons on the main thread.

#include <QtCore/QSizeF>
#include <QtGui/QGradient>

class QColor;
class QIcon;
class QImage;

QIcon imageWithGradient(const QGradientStops& gradient, const QSizeF& size);
QImage imageByApplyingColorToTemplate(const QImage& image, const QColor& color);
