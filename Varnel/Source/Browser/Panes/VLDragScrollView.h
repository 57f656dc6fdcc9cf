#pragma once

// The frame around the album outline (and around the pane shown while the
// snapshot loads) that may carry a resize thumb below its vertical
// scroller: dragging the thumb moves the library browser's divider
// (dragRect() is the divider's extra grip).
//
// The thumb belongs to one old desktop system only; on this platform no
// thumb is made, dragView() stays null and dragRect() is a zero rectangle.
// The frame's content is laid out by its layout (tile()). Main thread.

#include <QtCore/QRect>
#include <QtWidgets/QFrame>

class QLabel;

class VLDragScrollView : public QFrame
{
public:
    explicit VLDragScrollView(QWidget* parent = nullptr);
    ~VLDragScrollView() override;

    // The resize thumb; null where none is shown.
    QLabel* dragView() const { return m_dragView; }
    // The thumb's frame in this view; a zero rectangle without a thumb.
    QRect dragRect() const;
    // Lays the content out again; no thumb is made on this platform.
    void tile();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_dragView = nullptr;
};
