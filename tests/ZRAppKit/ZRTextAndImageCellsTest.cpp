// The text cell's formatter wrapper, the image-and-text cell's layout and
// the vertically centred cell, drawn on a recording device and in a real
// table.

#include "ZRAppKit/ZRCellInfoDictionaryAdditions.h"
#include "ZRAppKit/ZRCellItemDelegate.h"
#include "ZRAppKit/ZRImageTextCell.h"
#include "ZRAppKit/ZRTextFieldCell.h"
#include "ZRAppKit/ZRTextFieldCellFormatter.h"
#include "ZRAppKit/ZRVerticalCenterTextFieldCell.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/UI/ImageCell.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TableViewColumn.h"

#include "support/TestSupport.h"
#include "tests/ZRAppKit/RecordingPaintDevice.h"

#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

#include <gtest/gtest.h>

#include <functional>

namespace zrtextandimagecellstest {

using platform::Value;
using platform::ValueDictionary;

// 2010-05-01 14:03:09 UTC.
const Value MayFirst(platform::Date::fromTimeIntervalSince1970(1272722589.0));

// A formatter with attributed strings of its own: right-aligned, red, wrapping.
class StyledFormatter : public platform::Formatter, public ZRAttributedStringFormatting
{
public:
    QString stringForObjectValue(const Value& value) const override { return value.toString().toUpper(); }
    bool getObjectValue(Value* object, const QString& string, QString*) const override
    {
        *object = Value(string.toLower());
        return true;
    }
    std::optional<ZRAttributedText> attributedStringForObjectValue(const Value& value,
                                                                   const ZRTextAttributes&) const override
    {
        ZRAttributedText text{stringForObjectValue(value), {}};
        text.attributes.color = QColor(Qt::red);
        text.attributes.paragraphStyle = ZRParagraphStyle{platform::Cell::RightTextAlignment,
                                                          platform::Cell::LineBreakByWordWrapping};
        return text;
    }
};

std::shared_ptr<ZRTextFieldCell> dateCellAsStored()
{
    const ValueDictionary formatter{
        {"class", Value(QStringLiteral("DateFormatter"))},
        {"properties", Value(ValueDictionary{{"formatterBehavior", Value(1000)},
                                             {"format", Value(QStringLiteral("%Y-%m-%d %H:%M"))}})}};
    const ValueDictionary info{{"class", Value(QStringLiteral("ZRTextFieldCell"))},
                               {"properties", Value(ValueDictionary{})},
                               {"formatter", Value(formatter)}};
    return std::dynamic_pointer_cast<ZRTextFieldCell>(
        zr_cellFromInfoDictionary(platform::TextFieldCell::staticClass(), Value(info)));
}

// The texts drawn for the cell in `frame`.
QStringList drawnTexts(const std::function<void(QPainter&)>& draw)
{
    recordingpaintdevice::RecordingPaintDevice device;
    {
        QPainter painter(&device);
        draw(painter);
    }
    QStringList texts;
    for (const auto& op : device.texts())
        texts << op.text;
    return texts;
}

QImage squareImage(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    return image;
}

ZRTextFieldCellFormatter* wrapperOf(const ZRTextFieldCell& cell)
{
    return dynamic_cast<ZRTextFieldCellFormatter*>(cell.realFormatter().get());
}

} // namespace zrtextandimagecellstest

using namespace zrtextandimagecellstest;

TEST(ZRTextAndImageCellsTest, EdgeCases)
{
    const platform::TimeZone::ScopedSystemOverride utc(*platform::TimeZone::named(QStringLiteral("UTC")));
    const QRectF row(0, 0, 200, 16);
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a date formatter read with the cell is its formatter, wrapped, and cut in the middle",
         [] {
             const auto cell = dateCellAsStored();
             ASSERT_TRUE(cell);
             EXPECT_TRUE(std::dynamic_pointer_cast<platform::DateFormatter>(cell->formatter()));
             ASSERT_TRUE(wrapperOf(*cell));
             EXPECT_EQ(wrapperOf(*cell)->formatter(), cell->formatter());
             EXPECT_EQ(cell->lineBreakMode(), platform::Cell::LineBreakByTruncatingMiddle);
             cell->setObjectValue(MayFirst);
             EXPECT_EQ(cell->stringValue(), QStringLiteral("2010-05-01 14:03"));
             const QStringList texts = drawnTexts([&](QPainter& p) { cell->drawInteriorWithFrame(p, QRectF(0, 0, 70, 16)); });
             ASSERT_EQ(texts.size(), 1);
             EXPECT_TRUE(texts[0].startsWith(QStringLiteral("20")) && texts[0].endsWith(QStringLiteral("03")) &&
                         texts[0].contains(QChar(0x2026)))
                 << texts[0].toStdString();
         }},
        {"a plain formatter goes inside the wrapper, which keeps its mode; none leaves the wrapper empty",
         [] {
             ZRTextFieldCell cell;
             ZRTextFieldCellFormatter* wrapper = wrapperOf(cell);
             ASSERT_TRUE(wrapper);
             EXPECT_FALSE(cell.formatter());
             cell.setLineBreakMode(platform::Cell::LineBreakByTruncatingTail);
             const auto date = std::make_shared<platform::DateFormatter>(QStringLiteral("yyyy"));
             cell.setFormatter(date);
             EXPECT_EQ(cell.realFormatter().get(), wrapper);
             EXPECT_EQ(cell.formatter(), date);
             EXPECT_EQ(wrapper->lineBreakMode(), platform::Cell::LineBreakByTruncatingTail);
             cell.setObjectValue(MayFirst);
             EXPECT_EQ(cell.stringValue(), QStringLiteral("2010"));
             cell.setFormatter(nullptr);
             EXPECT_EQ(cell.realFormatter().get(), wrapper);
             EXPECT_FALSE(cell.formatter());
             // The plain cell's own mode is left alone.
             EXPECT_EQ(cell.elideMode(), Qt::ElideNone);
         }},
        {"without a formatter strings show as they are, other values as their description",
         [] {
             ZRTextFieldCell cell;
             cell.setObjectValue(Value(QStringLiteral("Family 2009")));
             EXPECT_EQ(cell.stringValue(), QStringLiteral("Family 2009"));
             cell.setObjectValue(Value(42));
             EXPECT_EQ(cell.stringValue(), QStringLiteral("42"));
             cell.setObjectValue(Value());
             EXPECT_EQ(cell.stringValue(), QString());
             Value read;
             EXPECT_TRUE(wrapperOf(cell)->getObjectValue(&read, QStringLiteral("Lake"), nullptr));
             EXPECT_EQ(read, Value(QStringLiteral("Lake")));
         }},
        {"a wrapper set on the cell takes the formatter in use inside, not the old wrapper",
         [] {
             ZRTextFieldCell cell;
             const auto date = std::make_shared<platform::DateFormatter>(QStringLiteral("yyyy"));
             cell.setFormatter(date);
             auto replacement = std::make_shared<ZRTextFieldCellFormatter>();
             cell.setFormatter(replacement);
             EXPECT_EQ(cell.realFormatter(), replacement);
             EXPECT_EQ(replacement->formatter(), date);
             EXPECT_EQ(cell.formatter(), date);
         }},
        {"a line-break change reaches every string afterwards, styled ones too",
         [] {
             ZRTextFieldCell cell;
             cell.setAlignment(platform::Cell::CenterTextAlignment);
             cell.setObjectValue(Value(QStringLiteral("lake")));
             EXPECT_EQ(cell.attributedStringValue().attributes.paragraphStyle,
                       (ZRParagraphStyle{platform::Cell::CenterTextAlignment, platform::Cell::LineBreakByTruncatingMiddle}));
             cell.setFormatter(std::make_shared<StyledFormatter>());
             cell.setLineBreakMode(platform::Cell::LineBreakByTruncatingHead);
             const ZRAttributedText styled = cell.attributedStringValue();
             EXPECT_EQ(styled.text, QStringLiteral("LAKE"));
             EXPECT_EQ(styled.attributes.paragraphStyle,
                       (ZRParagraphStyle{platform::Cell::RightTextAlignment, platform::Cell::LineBreakByTruncatingHead}));
             EXPECT_EQ(styled.attributes.color, QColor(Qt::red));
             cell.setLineBreakMode(platform::Cell::LineBreakByClipping);
             EXPECT_EQ(cell.attributedStringValue().attributes.paragraphStyle->lineBreakMode,
                       platform::Cell::LineBreakByClipping);
         }},
        {"a 32x32 image in a 200x16 frame takes 19 points at the left",
         [row] {
             ZRImageTextCell cell;
             cell.setImage(squareImage(32));
             EXPECT_FLOAT_EQ(cell.imageWidthForCellSize(row.size()), 16.0f);
             QRectF text, image;
             cell.getTextFrame(&text, &image, row);
             EXPECT_EQ(image, QRectF(0, 0, 19, 16));
             EXPECT_EQ(text, QRectF(19, 0, 181, 16));
             EXPECT_EQ(cell.editingFrameForCellFrame(row), text);
             EXPECT_EQ(cell.imageFrameForCellFrame(QRectF(10, 0, 200, 40)), QRectF(13, 4, 32, 32));
             // Positions the cell does not know lay out at the left too.
             cell.setImagePosition(7);
             cell.getTextFrame(&text, &image, row);
             EXPECT_EQ(image, QRectF(0, 0, 19, 16));
         }},
        {"position 1 puts the image right after short text, position 2 at the right edge",
         [row] {
             ZRImageTextCell cell;
             cell.setImage(squareImage(32));
             cell.setObjectValue(Value(QStringLiteral("Ab")));
             const double natural = cell.ZRTextFieldCell::cellSize().width();
             ASSERT_LT(natural, 100);
             QRectF text, image;
             cell.setImagePosition(ZRImageTextCell::ImageAtRight);
             cell.getTextFrame(&text, &image, row);
             EXPECT_EQ(image, QRectF(181, 0, 19, 16));
             EXPECT_EQ(text, QRectF(0, 0, 181, 16));
             cell.setImagePosition(ZRImageTextCell::ImageAfterText);
             cell.getTextFrame(&text, &image, row);
             EXPECT_EQ(image, QRectF(natural, 0, 19, 16));
             EXPECT_EQ(text, QRectF(0, 0, 181, 16));
         }},
        {"alwaysIndentText without image indents by 3 + the frame's height, in line with square images",
         [] {
             const QRectF frame(10, 5, 200, 20);
             ZRImageTextCell indented;
             indented.setAlwaysIndentText(true);
             indented.setObjectValue(Value(QStringLiteral("Lake")));
             EXPECT_EQ(indented.editingFrameForCellFrame(frame), QRectF(33, 5, 177, 20));
             ZRImageTextCell withImage;
             withImage.setImage(squareImage(64));
             EXPECT_EQ(withImage.editingFrameForCellFrame(frame), indented.editingFrameForCellFrame(frame));
             recordingpaintdevice::RecordingPaintDevice device;
             {
                 QPainter painter(&device);
                 indented.drawWithFrame(painter, frame);
             }
             ASSERT_EQ(device.texts().size(), 1u);
             EXPECT_GE(device.texts()[0].position.x(), 33);
             // Nothing was ever set as image: nothing but the text is drawn.
             EXPECT_EQ(device.operations().size(), 1u);
         }},
        {"without image or indent the text takes the whole frame, but the natural width still gains 3",
         [row] {
             ZRImageTextCell cell;
             cell.setObjectValue(Value(QStringLiteral("Family 2009")));
             EXPECT_EQ(cell.editingFrameForCellFrame(row), row);
             const QSizeF plain = cell.ZRTextFieldCell::cellSize();
             EXPECT_EQ(cell.cellSize(), QSizeF(plain.width() + 3, plain.height()));
             cell.setImage(squareImage(32));
             EXPECT_EQ(cell.cellSize(), QSizeF(plain.width() + plain.height() + 3, plain.height()));
         }},
        {"the expansion frame keeps to the text's part",
         [row] {
             ZRImageTextCell cell;
             cell.setImage(squareImage(32));
             cell.setObjectValue(Value(QString(80, QLatin1Char('W'))));
             const QRectF whole = cell.ZRTextFieldCell::expansionFrameWithFrame(row);
             ASSERT_FALSE(whole.isEmpty());
             EXPECT_EQ(cell.expansionFrameWithFrame(row), whole.adjusted(19, 0, 0, 0));
             cell.setObjectValue(Value(QStringLiteral("A")));
             EXPECT_TRUE(cell.expansionFrameWithFrame(row).isEmpty());
         }},
        {"a copy shares the image and has an image cell of its own",
         [] {
             ZRImageTextCell cell;
             const QImage image = squareImage(32);
             cell.setImage(image);
             cell.setImagePosition(ZRImageTextCell::ImageAtRight);
             cell.setFormatter(std::make_shared<StyledFormatter>());
             const auto copy = cell.copy();
             EXPECT_EQ(copy->image().cacheKey(), image.cacheKey());
             ASSERT_TRUE(copy->imageCell());
             EXPECT_NE(copy->imageCell(), cell.imageCell());
             EXPECT_EQ(copy->imageCell()->image().cacheKey(), image.cacheKey());
             EXPECT_EQ(copy->imagePosition(), ZRImageTextCell::ImageAtRight);
             EXPECT_NE(copy->realFormatter(), cell.realFormatter());
             EXPECT_EQ(copy->formatter(), cell.formatter());
             copy->setImage(squareImage(8));
             EXPECT_EQ(cell.imageCell()->image().cacheKey(), image.cacheKey());
         }},
        {"the centred cell draws in a rectangle of its natural height halfway down a 40-point frame",
         [] {
             ZRVerticalCenterTextFieldCell cell;
             const double natural = cell.cellSizeForText(QStringLiteral("Lake")).height();
             const QRectF bounds(5, 10, 120, 40);
             EXPECT_EQ(cell.titleRectForBounds(bounds), QRectF(5, 10 + (40 - natural) / 2, 120, natural));
             recordingpaintdevice::RecordingPaintDevice device;
             {
                 QPainter painter(&device);
                 cell.drawInteriorWithFrame(painter, bounds, QStringLiteral("Lake"));
             }
             ASSERT_EQ(device.texts().size(), 1u);
             const double baseline = device.texts()[0].position.y();
             EXPECT_GT(baseline, 10 + (40 - natural) / 2);
             EXPECT_LT(baseline, 10 + (40 + natural) / 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

// In a real table the editor covers only the text, and names are cut in the middle.
TEST(ZRTextAndImageCellsTest, TableEditsOnlyTheTextPart)
{
    platform::TableView table;
    table.view()->resize(300, 200);
    auto cell = std::make_shared<ZRImageTextCell>();
    cell->setImage(squareImage(32));
    cell->setEditable(true);
    auto column = std::make_shared<platform::TableViewColumn>(QStringLiteral("name"));
    column->setWidth(120);
    column->setDataCell(std::make_unique<ZRCellItemDelegate>(cell));
    table.addTableColumn(column);
    const QStringList names{QStringLiteral("Family Photos 2009"), QStringLiteral("Family Photos 2010")};
    table.setDataSource([&] { return static_cast<int>(names.size()); },
                        [&](int row, const platform::TableViewColumn&) { return Value(names[row]); });
    table.setEditedValueSink([](const Value&, int, const platform::TableViewColumn&) { return true; });
    auto* view = static_cast<QTableView*>(table.view());
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    const QModelIndex index = view->model()->index(1, 0);
    view->edit(index);
    auto* editor = view->viewport()->findChild<QWidget*>();
    ASSERT_TRUE(editor);
    const QRect item = view->visualRect(index);
    EXPECT_EQ(editor->geometry().left(), item.left() + 3 + item.height());
    EXPECT_EQ(editor->geometry().right(), item.right());
}

// The column's one cell draws every row: a row's own image is used for that
// row only, and the next row without one shows the cell's image again.
TEST(ZRTextAndImageCellsTest, ARowsOwnImageStaysWithItsRow)
{
    auto cell = std::make_shared<ZRImageTextCell>();
    QImage own(16, 16, QImage::Format_ARGB32);
    own.fill(Qt::red);
    cell->setImage(own);
    ZRCellItemDelegate delegate(cell);
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), QStringLiteral("with its own"));
    QImage rowImage(16, 16, QImage::Format_ARGB32);
    rowImage.fill(Qt::blue);
    model.setData(model.index(0, 0), rowImage, Qt::DecorationRole);
    model.setData(model.index(1, 0), QStringLiteral("without"));

    QImage canvas(200, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 20);
    option.palette = QApplication::palette();
    delegate.paint(&painter, option, model.index(0, 0));
    EXPECT_EQ(cell->image(), own) << "after a row with its own image";
    (void)delegate.sizeHint(option, model.index(0, 0));
    EXPECT_EQ(cell->image(), own) << "after measuring a row with its own image";

    option.rect = QRect(0, 20, 200, 20);
    delegate.paint(&painter, option, model.index(1, 0));
    painter.end();
    // The second row's image area shows the cell's red, not the first row's blue.
    bool sawRed = false, sawBlue = false;
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const QColor pixel = canvas.pixelColor(x, y);
            sawRed |= pixel == QColor(Qt::red);
            sawBlue |= pixel == QColor(Qt::blue);
        }
    EXPECT_TRUE(sawRed);
    EXPECT_FALSE(sawBlue);
}
