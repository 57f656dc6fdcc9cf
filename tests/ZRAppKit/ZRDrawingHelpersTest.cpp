// The drawing helpers: rounded rectangles, rectangle strings and the y flip,
// gradient images and views, the tiled background, the transparent image
// view, the centring progress indicator and tinted templates. Shapes are
// checked on a recording paint device, colours on images.

#include "ZRAppKit/ZRBezierPathAdditions.h"
#include "ZRAppKit/ZRCenteringProgressIndicator.h"
#include "ZRAppKit/ZRGeometry.h"
#include "ZRAppKit/ZRGradientImageRep.h"
#include "ZRAppKit/ZRGradientView.h"
#include "ZRAppKit/ZRImageAdditions.h"
#include "ZRAppKit/ZRImageBackgroundView.h"
#include "ZRAppKit/ZRTransparentImageView.h"

#include "RecordingPaintDevice.h"
#include "support/TestSupport.h"

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include <gtest/gtest.h>

#include <cmath>

namespace zrdrawinghelperstest {

using recordingpaintdevice::Operation;
using recordingpaintdevice::RecordingPaintDevice;

// The points a path passes through (the ends of its lines and curves).
std::vector<QPointF> onCurvePoints(const QPainterPath& path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto element = path.elementAt(i);
        if (element.type == QPainterPath::CurveToElement) {
            const auto end = path.elementAt(i + 2);
            points.emplace_back(end.x, end.y);
            i += 2;
        } else {
            points.emplace_back(element.x, element.y);
        }
    }
    return points;
}

bool containsPoint(const std::vector<QPointF>& points, QPointF wanted)
{
    return std::any_of(points.begin(), points.end(), [&](const QPointF& p) {
        return std::abs(p.x() - wanted.x()) < 1e-6 && std::abs(p.y() - wanted.y()) < 1e-6;
    });
}

struct RoundedCase
{
    const char* what;
    QRectF rect;
    qreal rx, ry;
    QRectF bounds;                    // the path's bounding box
    std::vector<QPointF> passesThrough;
    std::vector<QPointF> inside;
    std::vector<QPointF> outside;
};

TEST(ZRRoundedRect, shapesAndCorners)
{
    const std::vector<RoundedCase> cases = {
        {"zero horizontal radius: the plain rectangle", QRectF(0, 0, 100, 40), 0, 5, QRectF(0, 0, 100, 40),
         {{0, 0}, {100, 0}, {100, 40}, {0, 40}}, {{0.5, 0.5}, {99.5, 39.5}}, {}},
        {"zero vertical radius: the plain rectangle", QRectF(0, 0, 100, 40), 10, 0, QRectF(0, 0, 100, 40),
         {{0, 0}, {100, 0}, {100, 40}, {0, 40}}, {{0.5, 0.5}}, {}},
        // Each corner ends 10 along the horizontal edges and 5 along the
        // vertical ones; (1, 3) is inside a corner 10 wide and 5 high, but
        // outside one 5 wide and 10 high; (2, 1) is outside both.
        {"radii 10 and 5: corners 10 wide, 5 high", QRectF(0, 0, 100, 40), 10, 5, QRectF(0, 0, 100, 40),
         {{10, 0}, {90, 0}, {100, 5}, {100, 35}, {90, 40}, {10, 40}, {0, 35}, {0, 5}},
         {{1, 3}, {50, 0.5}, {99, 37}}, {{2, 1}, {0.2, 0.2}, {99.8, 39.8}, {0.2, 39.8}}},
        {"away from the origin", QRectF(20, 30, 100, 40), 10, 5, QRectF(20, 30, 100, 40),
         {{30, 30}, {110, 30}, {120, 35}, {20, 65}}, {{21, 33}}, {{22, 31}}},
        // Radii beyond half a side round the whole side: a 100 x 40 ellipse,
        // still inside the rectangle.
        {"radii larger than half the sides", QRectF(0, 0, 100, 40), 80, 30, QRectF(0, 0, 100, 40),
         {{50, 0}, {100, 20}, {50, 40}, {0, 20}}, {{50, 20}, {5, 20}}, {{5, 3}, {95, 37}}},
        {"negative size: the same rectangle normalised", QRectF(100, 40, -100, -40), 10, 5, QRectF(0, 0, 100, 40),
         {{10, 0}, {100, 5}}, {{1, 3}}, {{2, 1}}},
        // Qt adds nothing for a rectangle without area.
        {"zero size", QRectF(10, 10, 0, 0), 10, 5, QRectF(), {}, {}, {{10, 10}}},
        // A side of 0 leaves no room for a corner: the plain (flat) rectangle.
        {"zero width", QRectF(10, 10, 0, 40), 10, 5, QRectF(10, 10, 0, 40), {{10, 10}, {10, 50}}, {}, {{10, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPainterPath path;
        ZRAddRoundedRectToPath(path, c.rx, c.ry, c.rect);
        const QRectF bounds = path.boundingRect();
        EXPECT_NEAR(bounds.left(), c.bounds.left(), 1e-6);
        EXPECT_NEAR(bounds.top(), c.bounds.top(), 1e-6);
        EXPECT_NEAR(bounds.width(), c.bounds.width(), 1e-6);
        EXPECT_NEAR(bounds.height(), c.bounds.height(), 1e-6);
        const auto points = onCurvePoints(path);
        for (const QPointF& p : c.passesThrough)
            EXPECT_TRUE(containsPoint(points, p)) << p.x() << ", " << p.y();
        for (const QPointF& p : c.inside)
            EXPECT_TRUE(path.contains(p)) << p.x() << ", " << p.y();
        for (const QPointF& p : c.outside)
            EXPECT_FALSE(path.contains(p)) << p.x() << ", " << p.y();
    }
}

TEST(ZRRoundedRect, fillUsesTheBrushAndStrokeThePenLeavingThePainterAsItWas)
{
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        painter.setBrush(QColor(200, 10, 10));
        painter.setPen(QPen(QColor(10, 10, 200), 3));
        ZRFillRoundedRect(painter, 10, 5, QRectF(0, 0, 100, 40));
        ZRStrokeRoundedRect(painter, 7, 11, QRectF(0, 50, 100, 40));
        EXPECT_EQ(painter.brush().color(), QColor(200, 10, 10));
        EXPECT_EQ(painter.pen().color(), QColor(10, 10, 200));
    }
    const auto& ops = device.operations();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].brush.color(), QColor(200, 10, 10));
    EXPECT_EQ(ops[0].pen.style(), Qt::NoPen);
    EXPECT_TRUE(containsPoint(onCurvePoints(ops[0].path), {10, 0}));
    EXPECT_EQ(ops[1].brush.style(), Qt::NoBrush);
    EXPECT_EQ(ops[1].pen.color(), QColor(10, 10, 200));
    EXPECT_EQ(ops[1].pen.widthF(), 3);
    EXPECT_TRUE(containsPoint(onCurvePoints(ops[1].path), {7, 50}));
    EXPECT_TRUE(containsPoint(onCurvePoints(ops[1].path), {100, 61}));
}

TEST(ZRGeometry, rectangleStringsWriteAndReadBack)
{
    const struct
    {
        QRectF rect;
        const char* string;
    } written[] = {
        {QRectF(0, 0, 100, 40), "{{0, 0}, {100, 40}}"},
        {QRectF(1.5, -2, 0.25, 3), "{{1.5, -2}, {0.25, 3}}"},
        {QRectF(10, 20, 1e7, 1234567), "{{10, 20}, {1e+07, 1.23457e+06}}"},
        {QRectF(), "{{0, 0}, {0, 0}}"},
    };
    for (const auto& c : written) {
        EXPECT_EQ(zr_stringFromRect(c.rect), QString::fromLatin1(c.string));
        if (c.rect.width() < 1e6) {
            EXPECT_EQ(zr_rectFromString(zr_stringFromRect(c.rect)), c.rect) << c.string;
        }
    }
    const struct
    {
        const char* string;
        QRectF rect;
    } read[] = {
        {"{{-3.5e2, 4}, {5, 6}}", QRectF(-350, 4, 5, 6)},
        {"{{1,2},{3,4}}", QRectF(1, 2, 3, 4)},
        {"{{1, 2}}", QRectF(1, 2, 0, 0)},
        {"no numbers", QRectF()},
        {"", QRectF()},
        {"{{1, 2}, {3, 4}, {5, 6}}", QRectF(1, 2, 3, 4)},
    };
    for (const auto& c : read)
        EXPECT_EQ(zr_rectFromString(QString::fromLatin1(c.string)), c.rect) << c.string;
}

TEST(ZRGeometry, flipMirrorsInsideTheFrame)
{
    const QRectF frame(0, 10, 50, 100);
    EXPECT_EQ(zr_flipped(QPointF(5, 110), frame), QPointF(5, 10));
    EXPECT_EQ(zr_flipped(QPointF(5, 30), frame), QPointF(5, 90));
    EXPECT_EQ(zr_flipped(QRectF(0, 10, 50, 20), frame), QRectF(0, 90, 50, 20));
    EXPECT_EQ(zr_flipped(zr_flipped(QRectF(3, 17, 5, 8), frame), frame), QRectF(3, 17, 5, 8));
}

const QColor Dark(40, 40, 40);
const QColor Light(230, 230, 230);
const QGradientStops DarkToLight = {{0, Dark}, {1, Light}};

TEST(ZRGradient, angleRunsCounterClockwiseWithYUp)
{
    const struct
    {
        double angle;
        QRectF rect;
        QPointF start, end;
    } cases[] = {
        {0, QRectF(0, 0, 10, 100), {0, 50}, {10, 50}},
        {90, QRectF(0, 0, 10, 100), {5, 100}, {5, 0}},
        {180, QRectF(0, 0, 10, 100), {10, 50}, {0, 50}},
        {270, QRectF(20, 0, 10, 100), {25, 0}, {25, 100}},
        {45, QRectF(0, 0, 100, 100), {0, 100}, {100, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const QLinearGradient g = ZRGradientImageRep::linearGradient(DarkToLight, c.rect, c.angle);
        EXPECT_NEAR(g.start().x(), c.start.x(), 1e-9);
        EXPECT_NEAR(g.start().y(), c.start.y(), 1e-9);
        EXPECT_NEAR(g.finalStop().x(), c.end.x(), 1e-9);
        EXPECT_NEAR(g.finalStop().y(), c.end.y(), 1e-9);
        EXPECT_EQ(g.stops(), DarkToLight);
    }
}

TEST(ZRGradient, imageIsDrawnAfreshAtEverySize)
{
    const QIcon image = imageWithGradient(DarkToLight, QSizeF(20, 10));
    EXPECT_EQ(image.availableSizes(), QList<QSize>{QSize(20, 10)});
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        image.paint(&painter, QRect(0, 0, 20, 10));
        image.paint(&painter, QRect(50, 0, 40, 200));
    }
    // Two gradient fills, each spanning the rectangle asked for from its
    // bottom to its top: no bitmap made once and scaled.
    const auto& ops = device.operations();
    ASSERT_EQ(ops.size(), 2u);
    const QRectF rects[] = {QRectF(0, 0, 20, 10), QRectF(50, 0, 40, 200)};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(ops[i].brush.style(), Qt::LinearGradientPattern);
        const auto* g = static_cast<const QLinearGradient*>(ops[i].brush.gradient());
        EXPECT_EQ(g->start(), QPointF(rects[i].center().x(), rects[i].bottom()));
        EXPECT_EQ(g->finalStop(), QPointF(rects[i].center().x(), rects[i].top()));
        EXPECT_EQ(ops[i].path.boundingRect(), rects[i]);
    }

    // Pixels: dark at the bottom and light at the top, at either size.
    for (const QSize size : {QSize(4, 10), QSize(4, 300)}) {
        const QImage picture = image.pixmap(size).toImage();
        ASSERT_EQ(picture.size(), size);
        EXPECT_LE(std::abs(picture.pixelColor(1, size.height() - 1).red() - Dark.red()), 12) << size.height();
        EXPECT_LE(std::abs(picture.pixelColor(1, 0).red() - Light.red()), 12) << size.height();
    }
}

TEST(ZRGradient, representationCopiesShareGradientAngleAndSize)
{
    ZRGradientImageRep rep(DarkToLight, QSizeF(30, 20));
    EXPECT_EQ(rep.angle(), 90);
    rep.setAngle(0);
    const std::unique_ptr<QIconEngine> copy(rep.clone());
    const auto* twin = static_cast<const ZRGradientImageRep*>(copy.get());
    EXPECT_EQ(twin->gradient(), DarkToLight);
    EXPECT_EQ(twin->angle(), 0);
    EXPECT_EQ(twin->size(), QSizeF(30, 20));

    // Drawn at a point with its own size; nothing without a gradient.
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        EXPECT_TRUE(rep.drawAtPoint(painter, QPointF(5, 6)));
        ZRGradientImageRep empty;
        EXPECT_TRUE(empty.drawInRect(painter, QRectF(0, 0, 10, 10)));
    }
    ASSERT_EQ(device.operations().size(), 1u);
    EXPECT_EQ(device.operations()[0].path.boundingRect(), QRectF(5, 6, 30, 20));
}

QImage renderWidget(QWidget& widget, QColor background = Qt::transparent)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(ZRGradientView, fillsItsBoundsAtItsAngle)
{
    ZRGradientView view;
    view.resize(60, 100);
    EXPECT_TRUE(renderWidget(view).pixelColor(30, 50) == QColor(Qt::transparent)) << "nothing without a gradient";

    view.setGradient(DarkToLight);
    EXPECT_EQ(view.angle(), 0);
    QImage picture = renderWidget(view);
    EXPECT_LT(picture.pixelColor(0, 50).red(), picture.pixelColor(59, 50).red());
    EXPECT_EQ(picture.pixelColor(30, 0), picture.pixelColor(30, 99));

    view.setAngle(90);
    picture = renderWidget(view);
    EXPECT_LE(std::abs(picture.pixelColor(30, 99).red() - Dark.red()), 4);
    EXPECT_LE(std::abs(picture.pixelColor(30, 0).red() - Light.red()), 4);
    EXPECT_EQ(picture.pixelColor(0, 50), picture.pixelColor(59, 50));
}

TEST(ZRImageBackgroundView, patternStaysInPlaceWhenTheViewMoves)
{
    // A 7 x 5 tile whose every pixel differs, so any shift of the tiling shows.
    QImage tile(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            tile.setPixelColor(x, y, QColor(x * 30, y * 50, 100));
    QWidget superview;
    superview.resize(200, 100);
    auto* view = new ZRImageBackgroundView(&superview);
    view->setGeometry(10, 10, 60, 50);
    EXPECT_TRUE(renderWidget(superview, Qt::black).pixelColor(20, 20) == QColor(Qt::black)) << "no image, no drawing";
    view->setBackgroundImage(tile);

    for (const QPoint origin : {QPoint(10, 10), QPoint(23, 17), QPoint(0, 0)}) {
        SCOPED_TRACE(origin.x());
        view->move(origin);
        const QImage picture = renderWidget(superview, Qt::black);
        for (const QPoint p : {QPoint(30, 30), QPoint(41, 22), QPoint(50, 44)})
            EXPECT_EQ(picture.pixelColor(p), tile.pixelColor(p.x() % 7, p.y() % 5)) << p.x() << ", " << p.y();
    }
}

TEST(ZRTransparentImageView, erasesThenStretchesTheImage)
{
    // Left half opaque red, right half clear.
    QImage source(4, 2, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            source.setPixelColor(x, y, Qt::red);
    ZRTransparentImageView view;
    view.resize(80, 30);
    view.setImage(QIcon(QPixmap::fromImage(source)));
    const QImage picture = renderWidget(view, Qt::blue);
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(20, 25), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(75, 5).alpha(), 0) << "the right half is erased, not left blue";

    ZRTransparentImageView empty;
    empty.resize(10, 10);
    EXPECT_EQ(renderWidget(empty, Qt::blue).pixelColor(5, 5).alpha(), 0);
}

TEST(ZRCenteringProgressIndicator, keepsItselfCentredInItsParent)
{
    // Hidden widgets hear of their resizing only when shown.
    QWidget superview;
    superview.resize(100, 100);
    superview.show();
    auto* indicator = new ZRCenteringProgressIndicator(&superview);
    indicator->resize(32, 32);
    const struct
    {
        QSize parent;
        QPoint expected;
    } cases[] = {
        {QSize(300, 100), QPoint(134, 34)},
        {QSize(301, 101), QPoint(134, 34)},  // half a pixel is dropped
        {QSize(32, 32), QPoint(0, 0)},
        {QSize(20, 10), QPoint(-6, -11)},     // larger than its parent: still centred
    };
    for (const auto& c : cases) {
        superview.resize(c.parent);
        EXPECT_EQ(indicator->geometry(), QRect(c.expected, QSize(32, 32))) << c.parent.width();
    }

    QWidget other;
    other.resize(50, 50);
    other.show();
    indicator->setParent(&other);
    other.resize(200, 200);
    EXPECT_EQ(indicator->pos(), QPoint(84, 84));
    superview.resize(400, 400);
    EXPECT_EQ(indicator->pos(), QPoint(84, 84)) << "the old parent no longer moves it";
}

TEST(ZRImageAdditions, templateTakesTheColourWhereItIsOpaque)
{
    QImage shape(4, 1, QImage::Format_ARGB32);
    shape.setPixelColor(0, 0, QColor(0, 0, 0, 255));
    shape.setPixelColor(1, 0, QColor(0, 0, 0, 128));
    shape.setPixelColor(2, 0, QColor(0, 0, 0, 0));
    shape.setPixelColor(3, 0, QColor(255, 255, 255, 255));
    const QImage tinted = imageByApplyingColorToTemplate(shape, QColor(200, 30, 10));
    ASSERT_EQ(tinted.size(), shape.size());
    EXPECT_EQ(tinted.pixelColor(0, 0), QColor(200, 30, 10));
    EXPECT_EQ(tinted.pixelColor(1, 0).alpha(), 128);
    EXPECT_NEAR(tinted.pixelColor(1, 0).red(), 200, 2);
    EXPECT_EQ(tinted.pixelColor(2, 0).alpha(), 0);
    EXPECT_EQ(tinted.pixelColor(3, 0), QColor(200, 30, 10));
    EXPECT_EQ(shape.pixelColor(0, 0), QColor(0, 0, 0)) << "the original is left alone";

    EXPECT_TRUE(imageByApplyingColorToTemplate(QImage(), Qt::red).isNull());
    EXPECT_TRUE(imageByApplyingColorToTemplate(QImage(0, 5, QImage::Format_ARGB32), Qt::red).isNull());
}

} // namespace zrdrawinghelperstest
