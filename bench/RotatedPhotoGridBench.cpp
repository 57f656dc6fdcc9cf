// The photo grid's controller over 200 photos that iPhoto rotated without
// editing (24-megapixel JPEGs, 6000 x 4000, stored sideways, the rotation in
// the library only), scrolled through page by page offscreen in a 1280 x 800
// view with cells of 226 points: each page is drawn, then the view's workers
// are waited for until its pictures are in, and the page is drawn again.
//
// Counters: the main thread's CPU time per photo shown (drawing, making the
// grid items, taking the pictures that arrived), over the whole scroll, in
// milliseconds (goal: below 2 ms), and the process's peak resident memory in
// megabytes (goal: below 300 MB), also counted from before the grid was made. The files are
// one colour each, a few hundred KB, eight pictures behind hard links, in the
// page cache.
//
//     build-release/bench/RotatedPhotoGridBench --benchmark_counters_tabular=true
//
// VARNEL_BENCH_TRACE=1 prints each page's drawing and picture-taking times.

#include "BenchApplicationMain.h"
#include "BenchMemory.h"
#include "BenchPhotoSource.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "VarnEntityClasses.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include <unistd.h>

namespace rotatedphotogridbench {

constexpr int PhotoCount = 200;
constexpr int Variants = 8;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

using Source = benchphotos::PhotoListSource;

void BM_ScrollRotatedCameraPhotos(benchmark::State& state)
{
    registerVarnEntityClasses();
    ZRRegisterValueTransformerClasses();
    VLRegisterModelValueTransformerClasses();
    VLInitializeModelValueTransformers();
    QTemporaryDir folder;
    // Eight sideways 24-megapixel pictures, each behind 25 names.
    for (int v = 0; v < Variants; ++v) {
        QImage picture(6000, 4000, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(v * 45, 180, 200));
        const QString first = folder.filePath(QStringLiteral("IMG_%1.JPG").arg(v, 4, 10, QLatin1Char('0')));
        if (!picture.save(first, "JPG", 90)) {
            state.SkipWithError("the pictures cannot be written");
            return;
        }
    }
    for (int i = Variants; i < PhotoCount; ++i) {
        const QString first = folder.filePath(QStringLiteral("IMG_%1.JPG").arg(i % Variants, 4, 10, QLatin1Char('0')));
        const QString name = folder.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        if (::link(QFile::encodeName(first).constData(), QFile::encodeName(name).constData()) != 0)
            QFile::copy(first, name);
    }

    auto coordinator = platform::PersistentStoreCoordinator::create(VLManagedObject::transferManagedObjectModel());
    coordinator->addPersistentStore(folder.filePath(QStringLiteral("bench.varndb")));
    auto context = platform::ManagedObjectContext::create(coordinator);
    auto source = std::make_shared<Source>();
    for (int i = 0; i < PhotoCount; ++i) {
        VLImageFile* file = VLImageFile::insertInManagedObjectContext(context.get());
        file->setPath(folder.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'))));
        file->existenceWithTimeout(30.0);
        VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context.get());
        photo->setIdValue(i + 1);
        photo->setVisibleValue(true);
        photo->setName(QStringLiteral("IMG_%1").arg(i, 4, 10, QLatin1Char('0')));
        photo->setImage(file);
        photo->setRotationValue(90);
        source->photos.push_back(photo);
    }

    double cpuPerPhoto = 0;
    double peakMegabytes = 0;
    double gridMegabytes = 0;
    double setupMs = 0;
    for (auto _ : state) {
        benchmemory::resetPeak();
        const double before = benchmemory::statusMegabytes("VmRSS:");
        // The main thread's time in the grid's own work only: made, drawn,
        // and handling the events that bring the pictures; the benchmark's
        // own checks are left out.
        double cpu = 0;
        double cpuStart = threadCpuMs();
        auto grid = std::make_shared<VLGridViewController>(nullptr);
        grid->view()->resize(1280, 800);
        grid->view()->show();
        grid->setZoomValue(0.4f);
        grid->setDataSource(source);
        VLGridView* view = grid->imageBrowserView();
        QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        cpu += threadCpuMs() - cpuStart;
        setupMs = cpu;
        for (double top = 0;; top += view->visibleRect().height()) {
            cpuStart = threadCpuMs();
            view->scrollPoint(QPointF(0, top));
            {
                QPainter painter(&frame);
                view->paintVisibleContent(painter);
            }
            cpu += threadCpuMs() - cpuStart;
            if (qEnvironmentVariableIsSet("VARNEL_BENCH_TRACE"))
                qInfo("page at %.0f: first paint %.1f ms", top, threadCpuMs() - cpuStart);
            // The page's pictures: waited for; the main thread's work of
            // taking them is counted.
            const QRectF visible = view->visibleRect();
            std::vector<std::size_t> shown;
            for (std::size_t i = 0; i < view->numberOfItems(); ++i)
                if (view->itemFrameAtIndex(i).intersects(visible))
                    shown.push_back(i);
            QDeadlineTimer deadline(60'000);
            for (;;) {
                const bool all = std::all_of(shown.begin(), shown.end(),
                                             [&](std::size_t i) { return !view->thumbnailForIndex(i).isNull(); });
                if (all || deadline.hasExpired())
                    break;
                QThread::msleep(5);
                cpuStart = threadCpuMs();
                QCoreApplication::processEvents();
                cpu += threadCpuMs() - cpuStart;
            }
            if (qEnvironmentVariableIsSet("VARNEL_BENCH_TRACE"))
                qInfo("  pictures taken: %.1f ms so far", cpu);
            cpuStart = threadCpuMs();
            {
                QPainter painter(&frame);
                view->paintVisibleContent(painter);
            }
            cpu += threadCpuMs() - cpuStart;
            if (qEnvironmentVariableIsSet("VARNEL_BENCH_TRACE"))
                qInfo("  second paint %.1f ms", threadCpuMs() - cpuStart);
            if (visible.bottom() >= view->contentSize().height())
                break;
        }
        cpuPerPhoto = cpu / PhotoCount;
        peakMegabytes = benchmemory::statusMegabytes("VmHWM:");
        gridMegabytes = peakMegabytes - before;
        grid.reset();
        QCoreApplication::processEvents();
    }
    state.counters["main_ms_per_photo"] = cpuPerPhoto;
    state.counters["peak_MB"] = peakMegabytes;
    state.counters["grid_peak_MB"] = gridMegabytes;
    state.counters["setup_ms"] = setupMs;
}
BENCHMARK(BM_ScrollRotatedCameraPhotos)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace rotatedphotogridbench

int main(int argc, char** argv)
{
    return benchmain::runWithApplication<QApplication>(argc, argv);
}
