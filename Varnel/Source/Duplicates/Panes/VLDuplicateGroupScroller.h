#pragma once

// The small horizontal scroller of a duplicate group's row of photos. Wheel
// movement up or down is not the row's: it goes to the browser's scroll area,
// so that the browser scrolls vertically while the row scrolls sideways.
// Main thread.

#include <QtWidgets/QScrollBar>

class QAbstractScrollArea;

class VLDuplicateGroupScroller : public QScrollBar
{
public:
    explicit VLDuplicateGroupScroller(QWidget* parent = nullptr);

    // The extent of a small scroll bar in the current style: the room a row
    // keeps at its bottom for the scroller.
    static int smallScrollerWidth();

    // The scroll area `widget` is in; null when there is none.
    static QAbstractScrollArea* enclosingScrollArea(QWidget* widget);
    // The scroll area that encloses the scroll area `widget` is in (the
    // browser's around a row's); null when there is none.
    static QAbstractScrollArea* outerScrollArea(QWidget* widget);
    // Hands a wheel event to a scroll area, as if it had been aimed at it.
    static void sendWheelEvent(QAbstractScrollArea* area, QWheelEvent* event);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
