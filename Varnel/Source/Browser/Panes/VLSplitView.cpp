#include "Varnel/Source/Browser/Panes/VLSplitView.h"

VLSplitView::VLSplitView(QWidget* parent)
    : platform::SplitView(parent)
{
}

VLSplitView::~VLSplitView() = default;

void VLSplitView::drawDividerInRect(QPainter&, const QRect&) const
{
}
