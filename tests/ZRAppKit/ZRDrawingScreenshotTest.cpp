// Pictures of the drawing helpers and of an outline restored from index
// paths, for a person to check (screenshots/ZRAppKit/ under the build tree).

#include "ZRAppKit/ZRAttributedStringAdditions.h"
#include "ZRAppKit/ZRBezierPathAdditions.h"
#include "ZRAppKit/ZRGradientView.h"
#include "ZRAppKit/ZROutlineViewAdditions.h"

#include "Platform/UI/TreeController.h"
#include "Platform/UI/TreeModel.h"

#include "Platform/Foundation/Class.h"
#include "support/TestSupport.h"
#include "tests/ZRAppKit/OutlineTestAlbum.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

namespace zrdrawingscreenshottest {

using platform::IndexPath;
using platform::Value;
using platform::ValueArray;

const QString LongName = QStringLiteral("Family Photos from the Summer of 2009 at the Lake");

// A board of the helpers: a gradient header at the top, two rounded
// rectangles, the long name cut in the middle in three 150-point boxes and
// an embossed title.
class Board : public QWidget
{
public:
    Board()
    {
        resize(520, 300);
        auto* header = new ZRGradientView(this);
        header->setGeometry(0, 0, 520, 40);
        header->setGradient({{0, QColor(38, 38, 38)}, {1, QColor(140, 140, 140)}});
        header->setAngle(90);
        font = QFont(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(12);
    }

    static constexpr QRectF Boxes[3] = {QRectF(20, 150, 150, 18), QRectF(185, 150, 150, 18), QRectF(350, 150, 150, 18)};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(236, 236, 236));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(60, 110, 200));
        ZRFillRoundedRect(painter, 10, 5, QRectF(20, 60, 100, 40));
        painter.setBrush(QColor(200, 90, 60));
        ZRFillRoundedRect(painter, 7, 11, QRectF(140, 60, 100, 40));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(60, 60, 60), 1));
        ZRStrokeRoundedRect(painter, 7, 11, QRectF(260.5, 60.5, 100, 40));

        const auto name = zr_attributedString(LongName, font, QColor());
        const int alignments[] = {ZRTextAlignmentLeft, ZRTextAlignmentCenter, ZRTextAlignmentRight};
        for (int i = 0; i < 3; ++i) {
            painter.setPen(QColor(180, 180, 180));
            painter.drawRect(Boxes[i].adjusted(-0.5, -0.5, 0.5, 0.5));
            painter.setPen(Qt::black);
            drawInRectangle(*name, painter, Boxes[i], alignments[i], false);
        }

        painter.fillRect(QRectF(20, 200, 480, 60), QColor(168, 168, 168));
        QFont titleFont(QStringLiteral("DejaVu Sans"));
        titleFont.setPixelSize(22);
        titleFont.setBold(true);
        drawEmbossedInRect(*zr_attributedString(QStringLiteral("Varnel Libraries"), titleFont, QColor()), painter,
                           QRectF(150, 214, 300, 40));
    }

private:
    QFont font;
};

TEST(ZRDrawingScreenshot, drawingHelpers)
{
    testsupport::ScreenshotLook look;
    Board board;
    board.show();
    const QString path = testsupport::writeScreenshot(&board, QStringLiteral("drawing-helpers"));
    ASSERT_FALSE(path.isEmpty());
    const QImage picture(path);
    // The picture is in device pixels; the board's coordinates are its own units.
    const qreal ratio = board.devicePixelRatio();
    ASSERT_EQ(picture.size(), board.size() * ratio);
    const auto pixelAt = [&](int x, int y) { return picture.pixelColor(int(x * ratio), int(y * ratio)); };
    // The header: dark at the bottom, lighter at the top.
    EXPECT_LT(pixelAt(260, 38).red(), pixelAt(260, 1).red());
    // The filled rectangles: coloured in the middle, background in the corner.
    EXPECT_EQ(pixelAt(70, 80), QColor(60, 110, 200));
    EXPECT_EQ(pixelAt(20, 60), QColor(236, 236, 236));
    // Each name stays inside its box.
    for (const QRectF& box : Board::Boxes) {
        for (int y = static_cast<int>(box.top()); y < box.bottom(); ++y) {
            EXPECT_EQ(pixelAt(static_cast<int>(box.left()) - 3, y), QColor(236, 236, 236));
            EXPECT_EQ(pixelAt(static_cast<int>(box.right()) + 3, y), QColor(236, 236, 236));
        }
    }
}

using Album = zrappkittest::OutlineTestAlbum;

TEST(ZRDrawingScreenshot, outlineRestored)
{
    testsupport::ScreenshotLook look;
    auto controller = std::make_shared<platform::TreeController>();
    controller->setContent({Value(Album::make("A", {Album::make("A1"), Album::make("A2", {Album::make("A2a")})})),
                            Value(Album::make("B", {Album::make("B1")})), Value(Album::make("C"))});
    platform::TreeModel model(controller, {{"Album", "name"}});
    QTreeView outline;
    outline.setModel(&model);
    outline.resize(260, 220);
    outline.show();

    expandIndexPaths(outline, {IndexPath{0, 1}, IndexPath{1}});
    QStringList shown;
    for (const QModelIndex& item : allItems(outline))
        shown << item.data().toString();
    EXPECT_EQ(shown, (QStringList{"A", "A1", "A2", "A2a", "B", "B1", "C"}));
    EXPECT_FALSE(testsupport::writeScreenshot(&outline, QStringLiteral("outline-restored")).isEmpty());
}

} // namespace zrdrawingscreenshottest
