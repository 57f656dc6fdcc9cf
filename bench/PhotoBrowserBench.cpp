// The photo browser switching between its grid and its list with 10,000
// photos, 500 of them selected, offscreen at 1,200 x 800: what the user
// waits for after choosing the other view mode, from the choice until the
// new view mode has painted (its pane made, its photos sorted, the
// selection carried over, one frame drawn). The photos have no files, so
// each picture is the quick failure picture: the cost measured is the
// browser's and its view modes', not JPEG decoding. Goal: 200 ms or less
// each way.
//
//     build-release/bench/PhotoBrowserBench --benchmark_repetitions=5

#include "BenchApplicationMain.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserDataSource.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeController.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "VarnEntityClasses.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>

namespace photobrowserbench {

constexpr std::int64_t photoCount = 10'000;
constexpr std::size_t selectedCount = 500;
constexpr double switchGoalMilliseconds = 200.0;

class Source : public VLImageBrowserDataSource
{
public:
    std::vector<VLPhoto*> browserPhotos() override { return photos; }
    std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> browserGroups() override { return std::nullopt; }
    platform::DragOperation viewControllerValidateDrop(ZRViewController&, const platform::DraggingInfo&) override
    {
        return platform::DragOperation::None;
    }
    bool viewControllerAcceptDrop(ZRViewController&, const platform::DraggingInfo&, platform::ErrorPtr*) override
    {
        return false;
    }

    std::vector<VLPhoto*> photos;
};

// Photos with names of a few words and a number, dates a few minutes apart,
// ratings and sizes, handed over shuffled; a browser showing the grid with
// every twentieth photo selected, made once.
struct Library {
    QTemporaryDir folder;
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<platform::ManagedObjectContext> context;
    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::shared_ptr<VLImageBrowserViewController> browser;
    std::vector<VLPhoto*> selection;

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
        std::mt19937 random(11);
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
        for (std::size_t i = 0; i < selectedCount; ++i)
            selection.push_back(source->photos[i * (source->photos.size() / selectedCount)]);

        browser = std::make_shared<VLImageBrowserViewController>(nullptr);
        browser->setDataSource(source);
        browser->view()->resize(1200, 800);
        browser->view()->show();
        browser->currentContentController()->setSelectedPhotos(selection);
        paint();
    }

    void paint() const
    {
        browser->view()->repaint();
        QCoreApplication::processEvents();
    }

    // One switch, from the choice until the new view mode has painted, in
    // milliseconds; -1 when the selection did not come along.
    double switchTo(std::int32_t viewMode)
    {
        const auto start = std::chrono::steady_clock::now();
        browser->setViewMode(viewMode);
        paint();
        const double milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return browser->selectedPhotos().size() == selectedCount ? milliseconds : -1.0;
    }
};

// Kept to the end of the process: its widgets must not outlive the application.
Library& library()
{
    static Library* shared = new Library;
    return *shared;
}

void reportSwitch(benchmark::State& state, double total, bool carried)
{
    const double milliseconds = total / double(state.iterations());
    state.counters["switch_ms"] = milliseconds;
    state.counters["goal_ratio"] = milliseconds / switchGoalMilliseconds;  // below 1 meets the goal
    state.counters["selection_kept"] = carried ? 1.0 : 0.0;
    if (!carried)
        state.SkipWithError("the selection did not survive the switch");
}

// The grid shown: the list chosen, until it has painted.
void BM_SwitchGridToList(benchmark::State& state)
{
    Library& lib = library();
    double total = 0.0;
    bool carried = true;
    for (auto _ : state) {
        state.PauseTiming();
        lib.switchTo(0);
        state.ResumeTiming();
        const double milliseconds = lib.switchTo(1);
        carried = carried && milliseconds >= 0.0;
        total += milliseconds;
    }
    reportSwitch(state, total, carried);
}
BENCHMARK(BM_SwitchGridToList)->Unit(benchmark::kMillisecond)->Iterations(20);

// The list shown: the grid chosen, until it has painted.
void BM_SwitchListToGrid(benchmark::State& state)
{
    Library& lib = library();
    double total = 0.0;
    bool carried = true;
    for (auto _ : state) {
        state.PauseTiming();
        lib.switchTo(1);
        state.ResumeTiming();
        const double milliseconds = lib.switchTo(0);
        carried = carried && milliseconds >= 0.0;
        total += milliseconds;
    }
    reportSwitch(state, total, carried);
}
BENCHMARK(BM_SwitchListToGrid)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace photobrowserbench

int main(int argc, char** argv)
{
    return benchmain::runWithApplication<QApplication>(argc, argv);
}
