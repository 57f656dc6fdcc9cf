#pragma once

// A text cell whose line-break mode reaches the drawn text through the
// formatter wrapper it always holds (ZRTextFieldCellFormatter), so that a
// name is cut in the middle ("Family 20…09") whatever formatter the cell
// carries. Users see and set the inner formatter (formatter(),
// setFormatter()); realFormatter() is the wrapper. The mode starts at
// truncating in the middle, also for a cell read from a stored description.
//
// The value drawn is the cell's object value, which a ZRCellItemDelegate
// sets from each row before it draws. Sizes and frames are in points
// (QRectF). Main thread.

#include "Platform/UI/TextFieldCell.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QRectF>

#include <memory>

class QPainter;
struct ZRAttributedText;

class ZRTextFieldCell : public platform::TextFieldCell
{
    PLATFORM_OBJECT(ZRTextFieldCell, platform::TextFieldCell)

public:
    // Space on either side of the text inside its frame.
    static constexpr double TextMargin = 2.0;

    ZRTextFieldCell();
    explicit ZRTextFieldCell(const QString& text);
    ~ZRTextFieldCell() override;

    // A cell with the same settings and value and a wrapper of its own
    // around the same inner formatter.
    std::shared_ptr<ZRTextFieldCell> copy() const;

    const std::shared_ptr<platform::Formatter>& formatter() const override;
    // A wrapper becomes the real formatter (taking the current one inside
    // when it has none); any other formatter, or null, goes inside the
    // wrapper.
    void setFormatter(std::shared_ptr<platform::Formatter> formatter) override;

    // Stored here and handed to the wrapper; the plain cell's own mode stays.
    int lineBreakMode() const override { return m_wrappedLineBreakMode; }
    void setLineBreakMode(int mode) override;

    const platform::Value& objectValue() const { return m_objectValue; }
    void setObjectValue(const platform::Value& value) { m_objectValue = value; }
    // The text the real formatter makes of the value.
    QString stringValue() const;
    // The same with the cell's font and alignment and the wrapper's mode.
    ZRAttributedText attributedStringValue() const;

    // The size the text needs on one line, margins included.
    virtual QSizeF cellSize() const;
    // Where the whole text shows when it does not fit `frame`; empty when
    // it fits.
    virtual QRectF expansionFrameWithFrame(const QRectF& frame) const;
    // Draws the text in `frame`, on one line, cut as the mode says, in the
    // text's colour or else the painter's pen.
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame) const;

    // Qt's elision for a line-break mode; none for the wrapping modes.
    static Qt::TextElideMode elideModeForLineBreakMode(int mode);

protected:
    // Copies this cell's settings into a cell just made.
    void copySettingsTo(ZRTextFieldCell& copy) const;

private:
    void installWrapper();

    int m_wrappedLineBreakMode = LineBreakByTruncatingMiddle;
    platform::Value m_objectValue;
};
