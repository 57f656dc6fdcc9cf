#pragma once

// Qt's native pinch gesture turned into the begin / magnify / end calls a
// responder of the desktop platform receives. Answers whether the event was
// one of the three. Main thread.

#include <QtGui/QNativeGestureEvent>

namespace platform {

template <class Responder>
bool dispatchMagnifyGesture(Responder& responder, const QNativeGestureEvent& event)
{
    switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
        responder.beginGestureWithEvent();
        return true;
    case Qt::ZoomNativeGesture:
        responder.magnifyWithEvent(event.value());
        return true;
    case Qt::EndNativeGesture:
        responder.endGestureWithEvent();
        return true;
    default:
        return false;
    }
}

} // namespace platform
