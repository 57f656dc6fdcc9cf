// Cutting 10,000 library names in the middle to fit 180 points, as the
// library list draws its rows: the ranges alone (from documents and from
// plain names; the plain names also from no kept words at the start of each
// pass, with the kept words dropped before each name, and with the shortcuts
// off), drawing into an image from ready
// documents, and drawing with the document made for each name, against
// laying each name out once, Qt's own middle elision and plain drawing of the
// same names as baselines. Goal: 50 ms or less for the 10,000 names.

#include "BenchApplicationMain.h"
#include "ZRAppKit/ZRAttributedStringAdditions.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>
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

// Distinct names as people give libraries, built from words that repeat as
// they do in real catalogues (events, places, people, months, years, camera
// and computer names) while no whole name comes twice, so that nothing kept
// per name could help: short ones that fit and long ones that differ only
// at the end.
const std::vector<QString>& names()
{
    static const std::vector<QString> list = [] {
        const QStringList events = {"Wedding", "Holidays", "Summer", "Christmas", "Birthday", "Graduation",
                                    "Road Trip", "Vacation", "Reunion", "Honeymoon", "Camping", "Ski Week",
                                    "Garden", "Concert", "Baptism", "Anniversary", "Easter", "Thanksgiving",
                                    "Football Season", "School Play"};
        const QStringList places = {"Paris", "the Lake", "Grandmother’s House", "Yosemite", "Tuscany",
                                    "New York", "Lake Tahoe", "the Alps", "Cornwall", "Kyoto", "Barcelona",
                                    "Vancouver", "the Beach House", "Lisbon", "Zurich", "Cape Cod", "Oaxaca",
                                    "Provence", "Edinburgh", "Yellowstone", "Würzburg", "Montréal"};
        const QStringList people = {"Anna", "Tom", "Grandma", "Uncle Walter", "the Kids", "Sophie", "Jean-Luc",
                                    "Yvonne", "Oskar", "Mom and Dad", "Aunt Vera", "Lukas", "Françoise",
                                    "Tobias", "Wanda", "Peter"};
        const QStringList months = {"January", "February", "March", "April", "May", "June",
                                    "July", "August", "September", "October", "November", "December"};
        const QStringList devices = {"Old MacBook", "iMac G5", "PowerBook", "Mac mini", "Family iMac",
                                     "Work Laptop", "External Drive", "Time Capsule"};
        const QStringList suffixes = {"", "", "", " (Copy)", " (Old)", " — Best Of", " Selects", " Edited",
                                      " Raw", " Backup"};
        std::mt19937 random(7);
        const auto pick = [&random](const QStringList& words) {
            return words[static_cast<int>(random() % static_cast<unsigned>(words.size()))];
        };
        const auto year = [&random] { return QString::number(1975 + static_cast<int>(random() % 50)); };
        const auto number = [&random] { return QString::number(1 + static_cast<int>(random() % 40)); };
        QSet<QString> seen;
        std::vector<QString> result;
        result.reserve(NameCount);
        while (static_cast<int>(result.size()) < NameCount) {
            QString name;
            switch (random() % 7) {
            case 0:
                name = QStringLiteral("%1 in %2 %3").arg(pick(events), pick(places), year());
                break;
            case 1:
                name = QStringLiteral("Family Photos from the %1 of %2 at %3").arg(pick(events), year(), pick(places));
                break;
            case 2:
                name = QStringLiteral("%1’s %2, %3 %4").arg(pick(people), pick(events), pick(months), year());
                break;
            case 3:
                name = QStringLiteral("Scans of %1’s Albums, Box %2").arg(pick(people), number());
                break;
            case 4:
                name = QStringLiteral("Backup of the %1 Library from %2 %3").arg(pick(devices), pick(months), year());
                break;
            case 5:
                name = QStringLiteral("iPhoto Library %1").arg(number());
                break;
            default:
                name = QStringLiteral("%1 %2 with %3").arg(pick(places), year(), pick(people));
                break;
            }
            name += pick(suffixes);
            if (!seen.contains(name)) {
                seen.insert(name);
                result.push_back(name);
            }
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

// The same from no kept words at the start of each pass: the first pass
// over a catalogue, whose names share their words.
void BM_FitHeadAndTailPlainStringsFirstPass(benchmark::State& state)
{
    const QFont font = rowFont();
    for (auto _ : state) {
        clearTextFittingWordCache();
        int total = 0;
        for (const QString& name : names()) {
            total += maxGlyphRangeForWidth(name, font, static_cast<float>(Width / 2), true).length;
            total += maxGlyphRangeForWidth(name, font, static_cast<float>(Width / 2), false).length;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_FitHeadAndTailPlainStringsFirstPass)->Unit(benchmark::kMillisecond);

// The same with the words kept for fitting dropped before each name: what
// measuring word by word costs when no word has been seen before.
void BM_FitHeadAndTailPlainStringsNoWordsKept(benchmark::State& state)
{
    const QFont font = rowFont();
    for (auto _ : state) {
        int total = 0;
        for (const QString& name : names()) {
            clearTextFittingWordCache();
            total += maxGlyphRangeForWidth(name, font, static_cast<float>(Width / 2), true).length;
            total += maxGlyphRangeForWidth(name, font, static_cast<float>(Width / 2), false).length;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_FitHeadAndTailPlainStringsNoWordsKept)->Unit(benchmark::kMillisecond);

// The same with grapheme boundaries and widths always taken from the
// layout of the whole name, to show what the shortcuts save.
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
    return benchmain::runWithApplication<QGuiApplication>(argc, argv);
}
