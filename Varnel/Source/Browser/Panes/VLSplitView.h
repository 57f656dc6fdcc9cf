#pragma once

// The library browser's split view: its divider is not drawn (the panes'
// own edges show where one ends), and a press on it may move the window
// where the platform lets a window be moved by its content. Main thread.

#include "Platform/UI/SplitView.h"

class VLSplitView : public platform::SplitView
{
public:
    explicit VLSplitView(QWidget* parent = nullptr);
    ~VLSplitView() override;

    bool mouseDownCanMoveWindow() const { return true; }
    // Nothing: the divider is not drawn.
    void drawDividerInRect(QPainter& painter, const QRect& rect) const override;
};
