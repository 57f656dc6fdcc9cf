// The browser's split view draws no divider: on its pixels the divider
// shows the split view's own background, where the plain split view draws
// its line.

#include "Varnel/Source/Browser/Panes/VLSplitView.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vlsplitviewtest {

QWidget* coloured(const QColor& colour)
{
    auto* widget = new QWidget;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    return widget;
}

// The colour at the middle of divider 0.
QColor dividerColour(platform::SplitView& view)
{
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, QColor(0, 200, 0));
    palette.setColor(QPalette::Mid, QColor(90, 90, 90));
    view.setPalette(palette);
    view.setAutoFillBackground(true);
    view.setHandleWidth(5);
    view.addWidget(coloured(Qt::red));
    view.addWidget(coloured(Qt::blue));
    view.resize(400, 100);
    view.show();
    view.setPositionOfDividerAtIndex(200, 0);
    const QImage image = view.grab().toImage();
    return image.pixelColor(view.positionOfDividerAtIndex(0) + view.dividerThickness() / 2, 50);
}

TEST(VLSplitViewTest, TheDividerIsNotDrawn)
{
    VLSplitView browser;
    EXPECT_EQ(dividerColour(browser), QColor(0, 200, 0));
    EXPECT_TRUE(browser.mouseDownCanMoveWindow());
    platform::SplitView plain;
    EXPECT_EQ(dividerColour(plain), QColor(90, 90, 90));
}

} // namespace vlsplitviewtest
