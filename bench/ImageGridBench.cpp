// Scrolling the photo grid page by page offscreen: 100,000 photos in 500
// events under the grid's own headers, a 1280 x 800 viewport, titles and
// subtitles on, each frame drawn into an image as the window would be.
//
// - Warm: every picture already decoded (one scroll through first, waiting
//   for each page's pictures); the whole grid is then timed frame by frame.
// - Cold: nothing decoded; pictures are real JPEGs (1024 x 768, without an
//   embedded thumbnail) decoded by the view's workers. Each of the first
//   pages is drawn every 16 ms until its pictures are all in (at most 30
//   frames), so frames are timed while pictures arrive; a frame's time
//   includes taking the pictures that arrived since the last one.
// - Baseline: the same pictures of each warm page drawn straight with
//   QPainter::drawImage into the same frame, nothing else.
//
// Counters: mean and 99th percentile frame time in milliseconds (goal: mean
// at most 16.7 ms, 60 frames a second), the same in the main thread's CPU
// time (steadier on a loaded machine), frames drawn.
//
//     build-release/bench/ImageGridBench --benchmark_counters_tabular=true
//
// VARNEL_GRID_BENCH_PAGES caps the warm pages (default: the whole grid),
// VARNEL_GRID_BENCH_COLD_PAGES the cold ones (default 150).

#include "BenchApplicationMain.h"
#include "Varnel/Source/Browser/Panes/VLGridHeaderLayer.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"

#include "Platform/UI/ImageBrowserDataSource.h"
#include "Platform/UI/ImageBrowserImageCache.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace imagegridbench {

constexpr std::size_t ItemCount = 100000;
constexpr std::size_t GroupCount = 500;
constexpr int Width = 1280;
constexpr int Height = 800;
constexpr float Zoom = 0.2f;

int envCount(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

class BenchGridSource : public platform::ImageBrowserDataSource
{
public:
    std::vector<QImage> pictures;  // Image items when set
    std::vector<QString> paths;    // else Path items
    VLGridView* view = nullptr;

    std::size_t numberOfItemsInImageBrowser(platform::ImageBrowserView&) override { return ItemCount; }
    std::shared_ptr<const platform::ImageBrowserItem> imageBrowserItemAtIndex(platform::ImageBrowserView&,
                                                                             std::size_t index) override
    {
        auto item = std::make_shared<platform::ImageBrowserItem>();
        item->uid = QStringLiteral("/Libraries/Bench.photolibrary.%1").arg(index);
        item->version = 1;
        if (!pictures.empty()) {
            item->representationType = platform::ImageBrowserItem::RepresentationType::Image;
            item->image = pictures[index % pictures.size()];
        } else {
            item->path = paths[index % paths.size()];
        }
        item->title = QStringLiteral("IMG_%1").arg(index, 6, 10, QLatin1Char('0'));
        item->subtitle = QStringLiteral("12 July 2009 10:%1").arg(index % 60, 2, 10, QLatin1Char('0'));
        return item;
    }
    std::size_t numberOfGroupsInImageBrowser(platform::ImageBrowserView&) override { return GroupCount; }
    platform::ImageBrowserGroup imageBrowserGroupAtIndex(platform::ImageBrowserView&, std::size_t index) override
    {
        platform::ImageBrowserGroup group;
        group.location = index * (ItemCount / GroupCount);
        group.length = ItemCount / GroupCount;
        group.title = QStringLiteral("Event %1").arg(index + 1);
        group.headerPainter = VLGridHeaderLayer::headerLayerWithGroup(group, view);
        return group;
    }
};

std::vector<QImage> benchPictures(int side)
{
    std::vector<QImage> pictures;
    for (int i = 0; i < 16; ++i) {
        QImage picture(side, side * 3 / 4, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, picture.width(), picture.height());
        gradient.setColorAt(0, QColor::fromHsv(i * 22, 200, 220));
        gradient.setColorAt(1, QColor::fromHsv((i * 22 + 120) % 360, 160, 90));
        painter.fillRect(picture.rect(), gradient);
        pictures.push_back(picture);
    }
    return pictures;
}

// The main thread's own CPU time, which other programs on a loaded machine
// do not add to.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Frames {
    std::vector<double> ms;
    std::vector<double> cpuMs;
    QElapsedTimer timer;
    double cpuStart = 0;

    void start()
    {
        cpuStart = threadCpuMs();
        timer.start();
    }
    void stop()
    {
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpuMs.push_back(threadCpuMs() - cpuStart);
    }
    void report(benchmark::State& state) const
    {
        std::vector<double> cpu = cpuMs;
        std::sort(cpu.begin(), cpu.end());
        if (!cpu.empty()) {
            state.counters["mean_cpu_ms"] = std::accumulate(cpu.begin(), cpu.end(), 0.0) / double(cpu.size());
            state.counters["p99_cpu_ms"] = cpu[std::min(cpu.size() - 1, cpu.size() * 99 / 100)];
        }
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const double mean = sorted.empty() ? 0 : std::accumulate(sorted.begin(), sorted.end(), 0.0) / double(sorted.size());
        const double p99 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
        state.counters["mean_ms"] = mean;
        state.counters["p99_ms"] = p99;
        state.counters["frames"] = double(sorted.size());
        state.SetIterationTime(std::accumulate(sorted.begin(), sorted.end(), 0.0) / 1000.0);
    }
};

struct BenchGrid {
    std::shared_ptr<BenchGridSource> source = std::make_shared<BenchGridSource>();
    VLGridView view;
    QImage frame{Width, Height, QImage::Format_ARGB32_Premultiplied};

    BenchGrid()
    {
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(Width, Height);
        view.setZoomValue(Zoom);
        view.setCellsStyleMask(platform::ImageBrowserView::CellsStyleTitled |
                               platform::ImageBrowserView::CellsStyleSubtitled);
        view.setBackgroundColor(QColor::fromRgbF(0.4, 0.4, 0.4));
        view.imageCache().setLimit(std::numeric_limits<std::size_t>::max());
        // Shown once so that the viewport takes its size, then hidden, so
        // that only the frames drawn here are drawn.
        view.show();
        view.hide();
        source->view = &view;
    }
    void draw()
    {
        QPainter painter(&frame);
        view.paintVisibleContent(painter);
    }
    int pages() const { return int(std::ceil(view.contentSize().height() / Height)); }
};

void waitForPictures(BenchGrid& grid)
{
    grid.draw();
    while (grid.view.thumbnailLoader().pendingCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

void BM_WarmGridScroll(benchmark::State& state)
{
    BenchGrid grid;
    grid.source->pictures = benchPictures(160);
    grid.view.setDataSource(grid.source);
    const int pages = std::min(grid.pages(), envCount("VARNEL_GRID_BENCH_PAGES", grid.pages()));
    for (int page = 0; page < pages; ++page) {
        grid.view.scrollPoint(QPointF(0, double(page) * Height));
        waitForPictures(grid);
    }
    for (auto _ : state) {
        Frames frames;
        for (int page = 0; page < pages; ++page) {
            grid.view.scrollPoint(QPointF(0, double(page) * Height));
            frames.start();
            grid.draw();
            frames.stop();
        }
        frames.report(state);
    }
}
BENCHMARK(BM_WarmGridScroll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same pictures of each page, drawn straight into the frame.
void BM_BaselineDrawPictures(benchmark::State& state)
{
    BenchGrid grid;
    grid.source->pictures = benchPictures(160);
    grid.view.setDataSource(grid.source);
    const int pages = std::min(grid.pages(), envCount("VARNEL_GRID_BENCH_PAGES", grid.pages()));
    std::vector<std::vector<std::pair<QRectF, QImage>>> pagePictures(static_cast<std::size_t>(pages));
    for (std::size_t index = 0; index < ItemCount; ++index) {
        const QRectF container = grid.view.cellFramesAtIndex(index).imageContainerFrame;
        const int page = int(container.top() / Height);
        if (page < pages)
            pagePictures[std::size_t(page)].push_back(
                {container.translated(0, -double(page) * Height), grid.source->pictures[index % 16]});
    }
    for (auto _ : state) {
        Frames frames;
        for (const auto& pictures : pagePictures) {
            frames.start();
            QPainter painter(&grid.frame);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.fillRect(grid.frame.rect(), Qt::gray);
            for (const auto& [rect, picture] : pictures)
                painter.drawImage(rect, picture);
            painter.end();
            frames.stop();
        }
        frames.report(state);
    }
}
BENCHMARK(BM_BaselineDrawPictures)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ColdGridScroll(benchmark::State& state)
{
    QTemporaryDir folder;
    BenchGrid grid;
    for (const QImage& picture : benchPictures(1024)) {
        const QString path = folder.filePath(QStringLiteral("IMG_%1.jpg").arg(grid.source->paths.size()));
        picture.save(path, "JPEG", 90);
        grid.source->paths.push_back(path);
    }
    grid.view.setDataSource(grid.source);
    const int pages = std::min(grid.pages(), envCount("VARNEL_GRID_BENCH_COLD_PAGES", 150));
    for (auto _ : state) {
        Frames frames;
        int complete = 0;
        for (int page = 0; page < pages; ++page) {
            grid.view.scrollPoint(QPointF(0, double(page) * Height));
            for (int tick = 0; tick < 30; ++tick) {
                frames.start();
                QCoreApplication::processEvents();
                grid.draw();
                frames.stop();
                if (grid.view.thumbnailLoader().pendingCount() == 0) {
                    ++complete;
                    break;
                }
                QThread::msleep(16);
            }
        }
        frames.report(state);
        state.counters["pages_complete"] = complete;
        state.counters["pages"] = pages;
    }
}
BENCHMARK(BM_ColdGridScroll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace imagegridbench

int main(int argc, char** argv)
{
    return benchmain::runWithApplication<QApplication>(argc, argv);
}
