#pragma once

// A paint device that records what is painted on it instead of rasterising:
// each filled or stroked path, rectangle, text item and picture with the
// painter's brush, pen, brush origin and opacity of that moment. Drawing
// helpers are checked on it for the shapes, texts and positions they paint.

#include <QtGui/QBrush>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtGui/QTextItem>

#include <vector>

namespace recordingpaintdevice {

struct Operation
{
    enum class Kind { Path, Rect, Text, Picture };
    Kind kind;
    QPainterPath path;  // Path; Rect as a path too
    QRectF rect;        // Rect, Picture (target)
    QString text;       // Text
    QPointF position;   // Text: the baseline's start
    QFont font;         // Text
    QBrush brush;
    QPen pen;
    QPointF brushOrigin;
    qreal opacity = 1;
    QTransform transform;
};

class RecordingPaintEngine : public QPaintEngine
{
public:
    RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        const auto flags = state.state();
        if (flags & DirtyBrush)
            m_brush = state.brush();
        if (flags & DirtyPen)
            m_pen = state.pen();
        if (flags & DirtyBrushOrigin)
            m_brushOrigin = state.brushOrigin();
        if (flags & DirtyOpacity)
            m_opacity = state.opacity();
        if (flags & DirtyTransform)
            m_transform = state.transform();
    }

    void drawPath(const QPainterPath& path) override { record(Operation::Kind::Path).path = path; }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            Operation& op = record(Operation::Kind::Rect);
            op.rect = rects[i];
            op.path.addRect(rects[i]);
        }
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QRectF rect(rects[i]);
            drawRects(&rect, 1);
        }
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        path.closeSubpath();
        record(Operation::Kind::Path).path = path;
    }
    void drawTextItem(const QPointF& position, const QTextItem& item) override
    {
        Operation& op = record(Operation::Kind::Text);
        op.text = item.text();
        op.position = position;
        op.font = item.font();
    }
    void drawPixmap(const QRectF& target, const QPixmap&, const QRectF&) override
    {
        record(Operation::Kind::Picture).rect = target;
    }
    void drawImage(const QRectF& target, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        record(Operation::Kind::Picture).rect = target;
    }

    std::vector<Operation> operations;

private:
    Operation& record(Operation::Kind kind)
    {
        Operation op;
        op.kind = kind;
        op.brush = m_brush;
        op.pen = m_pen;
        op.brushOrigin = m_brushOrigin;
        op.opacity = m_opacity;
        op.transform = m_transform;
        operations.push_back(op);
        return operations.back();
    }

    QBrush m_brush;
    QPen m_pen;
    QPointF m_brushOrigin;
    qreal m_opacity = 1;
    QTransform m_transform;
};

// 400 x 300 at 96 dots per inch, the resolution text is laid out for offscreen.
class RecordingPaintDevice : public QPaintDevice
{
public:
    QPaintEngine* paintEngine() const override { return &m_engine; }
    std::vector<Operation>& operations() { return m_engine.operations; }

    std::vector<Operation> texts() const
    {
        std::vector<Operation> result;
        for (const auto& op : m_engine.operations)
            if (op.kind == Operation::Kind::Text)
                result.push_back(op);
        return result;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 400;
        case PdmHeight:
            return 300;
        case PdmWidthMM:
            return 106;
        case PdmHeightMM:
            return 79;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    mutable RecordingPaintEngine m_engine;
};

} // namespace recordingpaintdevice
