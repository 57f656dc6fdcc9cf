// Cutting 10,000 library names in the middle to fit 180 points, as the
// library list draws its rows: the ranges alone, drawing into an image from
// ready documents, and drawing with the document made for each name, against
// Qt's own middle elision and plain drawing of the same names as the
// baseline. Goal: 50 ms or less for the 10,000 names.

#include "ZRAppKit/ZRAttributedStringAdditions.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace textfittingbench {

constexpr int NameCount = 10000;
constexpr qreal Width = 180;

QFont rowFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    return font;
}

// Names as people give libraries: short ones that fit and long ones that
// differ only at the end.
const std::vector<QString>& names()
{
    static const std::vector<QString> list = [] {
        const QStringList starts = {QStringLiteral("Family Photos from the Summer of"),
                                    QStringLiteral("iPhoto Library"),
                                    QStringLiteral("Scans of Grandmother\u2019s Albums, Box"),
                                    QStringLiteral("Wedding"),
                                    QStringLiteral("Backup of the Old MacBook Library from")};
        const QStringList ends = {QString(), QStringLiteral(" at the Lake"), QStringLiteral(" (Copy)"),
                                  QStringLiteral(" \u2014 Caf\u00E9 Nights")};
        std::mt19937 random(7);
        std::vector<QString> result;
        result.reserve(NameCount);
        for (int i = 0; i < NameCount; ++i) {
            result.push_back(QStringLiteral("%1 %2%3")
                                 .arg(starts[static_cast<int>(random() % starts.size())])
                                 .arg(1990 + static_cast<int>(random() % 40))
                                 .arg(ends[static_cast<int>(random() % ends.size())]));
        }
        return result;
    }();
    return list;
}

std::vector<std::unique_ptr<QTextDocument>> documents()
{
    std::vector<std::unique_ptr<QTextDocument>> result;
    for (const QString& name : names())
        result.push_back(zr_attributedString(name, rowFont(), QColor()));
    return result;
}

void BM_FitHeadAndTail(benchmark::State& state)
{
    const auto texts = documents();
    for (auto _ : state) {
        int total = 0;
        for (const auto& text : texts) {
            total += maxGlyphRangeForWidth(*text, static_cast<float>(Width / 2), true).length;
            total += maxGlyphRangeForWidth(*text, static_cast<float>(Width / 2), false).length;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_FitHeadAndTail)->Unit(benchmark::kMillisecond);

void BM_CutAndDraw(benchmark::State& state)
{
    const auto texts = documents();
    QImage row(200, 20, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&row);
        for (const auto& text : texts)
            drawInRectangle(*text, painter, QRectF(0, 0, Width, 20), ZRTextAlignmentLeft, false);
    }
}
BENCHMARK(BM_CutAndDraw)->Unit(benchmark::kMillisecond);

void BM_MakeCutAndDraw(benchmark::State& state)
{
    const QFont font = rowFont();
    QImage row(200, 20, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&row);
        for (const QString& name : names())
            drawInRectangle(*zr_attributedString(name, font, QColor()), painter, QRectF(0, 0, Width, 20),
                            ZRTextAlignmentLeft, false);
    }
}
BENCHMARK(BM_MakeCutAndDraw)->Unit(benchmark::kMillisecond);

// List rows draw plain names in one font, without a document.
void BM_CutAndDrawPlainStrings(benchmark::State& state)
{
    const QFont font = rowFont();
    QImage row(200, 20, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&row);
        for (const QString& name : names())
            drawInRectangle(name, font, painter, QRectF(0, 0, Width, 20), ZRTextAlignmentLeft, false);
    }
}
BENCHMARK(BM_CutAndDrawPlainStrings)->Unit(benchmark::kMillisecond);

void BM_FitHeadAndTailPlainStrings(benchmark::State& state)
{
    const QFont font = rowFont();
    for (auto _ : state) {
        int total = 0;
        for (const QString& name : names()) {
            total += maxGlyphRangeForWidth(name, font, static_cast<float>(Width / 2), true).length;
            total += maxGlyphRangeForWidth(name, font, static_cast<float>(Width / 2), false).length;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_FitHeadAndTailPlainStrings)->Unit(benchmark::kMillisecond);

// The same with grapheme boundaries always taken from the layout, to show
// what the shortcut for text of one-character graphemes saves.
void BM_FitHeadAndTailPlainStringsGeneralWay(benchmark::State& state)
{
    const QFont font = rowFont();
    setTextFittingShortcutsEnabled(false);
    for (auto _ : state) {
        int total = 0;
        for (const QString& name : names()) {
            total += maxGlyphRangeForWidth(name, font, static_cast<float>(Width / 2), true).length;
            total += maxGlyphRangeForWidth(name, font, static_cast<float>(Width / 2), false).length;
        }
        benchmark::DoNotOptimize(total);
    }
    setTextFittingShortcutsEnabled(true);
}
BENCHMARK(BM_FitHeadAndTailPlainStringsGeneralWay)->Unit(benchmark::kMillisecond);

// Baselines: laying each name out once (what any fitting over Qt's text
// layout costs at least), Qt's middle elision alone, and with drawing.
void BM_LayOutEachName(benchmark::State& state)
{
    const QFont font = rowFont();
    for (auto _ : state) {
        qreal total = 0;
        for (const QString& name : names()) {
            QTextLayout layout(name, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            total += layout.lineAt(0).naturalTextWidth();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_LayOutEachName)->Unit(benchmark::kMillisecond);

void BM_QtElideMiddle(benchmark::State& state)
{
    const QFontMetricsF metrics(rowFont());
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& name : names())
            total += metrics.elidedText(name, Qt::ElideMiddle, Width).size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_QtElideMiddle)->Unit(benchmark::kMillisecond);

void BM_QtElideMiddleAndDraw(benchmark::State& state)
{
    const QFont font = rowFont();
    const QFontMetricsF metrics(font);
    QImage row(200, 20, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&row);
        painter.setFont(font);
        for (const QString& name : names())
            painter.drawText(QPointF(0, 1 + metrics.ascent()), metrics.elidedText(name, Qt::ElideMiddle, Width));
    }
}
BENCHMARK(BM_QtElideMiddleAndDraw)->Unit(benchmark::kMillisecond);

} // namespace textfittingbench

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Text layout needs the fonts of a GUI application.
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
