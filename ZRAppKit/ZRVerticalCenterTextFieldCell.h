#pragma once

// A text cell that centres its one line of text vertically in its frame:
// its title rectangle is as high as the text's natural height and sits
// halfway down the room left over. Main thread.

#include "Platform/UI/TextFieldCell.h"

#include <QtCore/QRectF>

class QPainter;

class ZRVerticalCenterTextFieldCell : public platform::TextFieldCell
{
    PLATFORM_OBJECT(ZRVerticalCenterTextFieldCell, platform::TextFieldCell)

public:
    ZRVerticalCenterTextFieldCell();
    ~ZRVerticalCenterTextFieldCell() override;

    // The size `text` needs on one line in the cell's font.
    QSizeF cellSizeForText(const QString& text) const;
    QRectF titleRectForBounds(const QRectF& bounds) const;
    // Draws `text` in the title rectangle of `frame`, cut as the cell's
    // line-break mode says.
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const QString& text) const;
};
