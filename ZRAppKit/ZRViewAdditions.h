#pragma once

// Scrolling a view, its frame as text and the zoom effect.
//
// Scrolling moves the scroll area that shows the view: a widget inside a
// QScrollArea, or a scroll area itself (an outline, a table), whose content
// coordinates are its scroll bars' values. A view in no scroll area does not
// move. Qt's views all grow downwards, so a point scrolled to the top left
// becomes the visible rectangle's origin.
//
// performZoomAnimationFromRect() plays a purely visual zoom: the image in a
// frameless, translucent window at 20% opacity over the rectangle (in the
// view's coordinates), moving to a frame of `endSize` centred on it while it
// fades out, in 0.2 seconds, or 2 seconds while Shift is held in the event
// being handled. It returns at once; the window deletes itself at the end.
// The animation is answered for those who want to watch it (it is gone once
// finished). Main thread.

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

class QAbstractAnimation;
class QIcon;
class QWidget;

void scrollPointToTopLeft(QWidget& view, const QPointF& point);
void scrollCenteredOnPoint(QWidget& view, const QPointF& point);
void scrollCenteredOnRect(QWidget& view, const QRectF& rect);

QPointer<QAbstractAnimation> performZoomAnimationFromRect(QWidget& view, const QRectF& rect, const QIcon& image,
                                                          const QSizeF& endSize);

float frameWidth(const QWidget& view);
// The frame in the parent's coordinates as "{{x, y}, {w, h}}" (ZRGeometry.h),
// and back; a frame read back is rounded to whole pixels.
QString frameString(const QWidget& view);
void setFrameString(QWidget& view, const QString& string);
