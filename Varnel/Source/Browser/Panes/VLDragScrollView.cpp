#include "Varnel/Source/Browser/Panes/VLDragScrollView.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>

VLDragScrollView::VLDragScrollView(QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

VLDragScrollView::~VLDragScrollView() = default;

QRect VLDragScrollView::dragRect() const
{
    return m_dragView ? m_dragView->geometry() : QRect();
}

void VLDragScrollView::tile()
{
    if (QLayout* content = layout())
        content->activate();
}

void VLDragScrollView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    tile();
}
