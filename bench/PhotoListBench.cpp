// The photo list's controller over 100,000 photos, offscreen at 1,200 x 900:
// what the user waits for when a header is clicked (the list sorted by
// another column: the photos arranged again and the table reloaded), and the
// time of one frame while the list is scrolled page by page and thumbnails
// arrive (each page drawn, its pictures requested, the finished ones
// reloading their cells). The photos have no files, so each picture is the
// cache's quick failure picture: the cost measured is the list's, not JPEG
// decoding. Goals: a sort 300 ms or less; 60 frames per second or more.
//
//     build-release/bench/PhotoListBench --benchmark_repetitions=5

#include "BenchApplicationMain.h"
#include "BenchPhotoSource.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Browser/Panes/VLImageListArrayController.h"
#include "Varnel/Source/Browser/Panes/VLImageListTableView.h"
#include "Varnel/Source/Browser/Panes/VLListViewController.h"
#include "Varnel/Source/Browser/VLThumbnailCache.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "VarnEntityClasses.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>

namespace photolistbench {

constexpr std::int64_t photoCount = 100'000;
constexpr double sortGoalMilliseconds = 300.0;
constexpr double framesPerSecondGoal = 60.0;

using Source = benchphotos::PhotoListSource;

// Photos with names of a few words and a number, dates a few minutes apart
// in bursts (some share a second), ratings, sizes; a list showing them at
// zoom 0.25 (38-point rows), made once.
struct Library {
    QTemporaryDir folder;
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<platform::ManagedObjectContext> context;
    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::shared_ptr<VLListViewController> list;

    Library()
    {
        registerVarnEntityClasses();
        ZRRegisterValueTransformerClasses();
        VLRegisterModelValueTransformerClasses();
        VLInitializeModelValueTransformers();
        VLInterfaceStartUp();
        coordinator = platform::PersistentStoreCoordinator::create(VLManagedObject::transferManagedObjectModel());
        coordinator->addPersistentStore(folder.filePath(QStringLiteral("bench.varndb")));
        context = platform::ManagedObjectContext::create(coordinator);
        const QStringList words{"Beach", "Harbour", "Snow", "Birthday", "Garden", "Bridge", "Sunset", "Market",
                                "Castle", "Forest", "Lake", "Street", "Concert", "Wedding", "Museum", "IMG"};
        std::mt19937 random(7);
        for (std::int64_t id = 1; id <= photoCount; ++id) {
            VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context.get());
            photo->setIdValue(id);
            photo->setVisibleValue(true);
            photo->setName(words[int(random() % words.size())] + QLatin1Char(' ') +
                           words[int(random() % words.size())] + QStringLiteral(" %1").arg(id % 977));
            photo->setDate(platform::Date(300'000'000.0 + double(id / 3) * 173.0));
            photo->setRatingValue(std::int16_t(random() % 6));
            photo->setFileSizeValue(std::int64_t(500'000 + random() % 4'000'000));
            source->photos.push_back(photo);
        }
        std::shuffle(source->photos.begin(), source->photos.end(), random);
        list = std::make_shared<VLListViewController>(nullptr);
        list->view()->resize(1200, 900);
        list->view()->show();
        list->setZoomValue(0.25f);
        list->setDataSource(source);
        list->setPhotoSortDescriptor(platform::SortDescriptor(QStringLiteral("date"), true,
                                                              QStringLiteral("varnStandardCompare:")));
    }

    QTableView& table() const { return *static_cast<QTableView*>(list->imageListTableView()->view()); }
};

// Kept to the end of the process: its widgets must not outlive the application.
Library& library()
{
    static Library* shared = new Library;
    return *shared;
}

// A header click: sorted by date, then by rating (the chain then [rating,
// date, displayName, id]); the arrangement and the table's reload.
void BM_SortByAnotherColumn(benchmark::State& state)
{
    Library& lib = library();
    const platform::SortDescriptor date(QStringLiteral("date"), true, QStringLiteral("varnStandardCompare:"));
    const platform::SortDescriptor rating(QStringLiteral("rating"), false, QStringLiteral("varnStandardCompare:"));
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        lib.list->setPhotoSortDescriptor(date);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        lib.list->setPhotoSortDescriptor(rating);
        benchmark::DoNotOptimize(lib.table().model()->rowCount());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double milliseconds = total / double(state.iterations());
    state.counters["rows"] = double(lib.list->filteredPhotos().size());
    state.counters["sort_ms"] = milliseconds;
    state.counters["goal_ratio"] = milliseconds / sortGoalMilliseconds;  // below 1 meets the goal
}
BENCHMARK(BM_SortByAnotherColumn)->Unit(benchmark::kMillisecond);

// One frame of scrolling: the next page shown and drawn, the pictures that
// finished meanwhile reloading their cells.
void BM_ScrollPageByPage(benchmark::State& state)
{
    Library& lib = library();
    QTableView& table = lib.table();
    QScrollBar& bar = *table.verticalScrollBar();
    bar.setValue(0);
    lib.list->thumbnailCache()->clearCache();
    std::int64_t frames = 0;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bar.setValue(bar.value() >= bar.maximum() ? 0 : bar.value() + bar.pageStep());
        table.viewport()->repaint();
        QCoreApplication::processEvents();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
    const double frameMilliseconds = total / double(frames);
    state.counters["frame_ms"] = frameMilliseconds;
    state.counters["fps"] = 1000.0 / frameMilliseconds;
    state.counters["goal_ratio"] = (1000.0 / frameMilliseconds) / framesPerSecondGoal;  // above 1 meets the goal
    state.counters["rows_per_page"] = double(bar.pageStep()) / double(table.rowHeight(0));
}
BENCHMARK(BM_ScrollPageByPage)->Unit(benchmark::kMillisecond)->Iterations(400);

} // namespace photolistbench

int main(int argc, char** argv)
{
    return benchmain::runWithApplication<QApplication>(argc, argv);
}
