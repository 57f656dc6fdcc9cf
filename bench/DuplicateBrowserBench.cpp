// The duplicate browser over 10,000 groups of two photos, offscreen: the
// time to first display of the pane handed that analysis, beside the same
// pane's first display without groups in the same run, and paging through
// the grid to its end, counting the cells configured for each page (at most
// the visible cells plus one row: cells are reused, never made per group).
//
//     build-release/bench/DuplicateBrowserBench --benchmark_repetitions=5

#include "BenchApplicationMain.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewController.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "VarnEntityClasses.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace duplicatebrowserbench {

constexpr std::int64_t groupCount = 10'000;

// Counts the cells the grid asks the pane to configure.
class CountingBrowser : public VLDuplicateBrowserViewController
{
public:
    using VLDuplicateBrowserViewController::VLDuplicateBrowserViewController;
    std::size_t configured = 0;

    void collectionViewWillShowViewController(platform::CollectionView& view, platform::ViewController& controller,
                                              const platform::Value& item, std::size_t index) override
    {
        ++configured;
        VLDuplicateBrowserViewController::collectionViewWillShowViewController(view, controller, item, index);
    }
};

// 20,000 photos without files in 10,000 groups, made once.
struct Analyses {
    QTemporaryDir folder;
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<platform::ManagedObjectContext> context;
    std::shared_ptr<VLDuplicateAnalysis> full = std::make_shared<VLDuplicateAnalysis>();
    std::shared_ptr<VLDuplicateAnalysis> empty = std::make_shared<VLDuplicateAnalysis>();

    Analyses()
    {
        registerVarnEntityClasses();
        ZRRegisterValueTransformerClasses();
        VLRegisterModelValueTransformerClasses();
        VLInitializeModelValueTransformers();
        coordinator = platform::PersistentStoreCoordinator::create(VLManagedObject::transferManagedObjectModel());
        coordinator->addPersistentStore(folder.filePath(QStringLiteral("bench.varndb")));
        context = platform::ManagedObjectContext::create(coordinator);
        VLDuplicateAnalysis::GroupList groups;
        for (std::int64_t g = 0; g < groupCount; ++g) {
            std::vector<VLPhoto*> photos;
            for (int i = 0; i < 2; ++i) {
                VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context.get());
                photo->setIdValue(g * 2 + i + 1);
                photo->setName(QStringLiteral("IMG_%1").arg(g, 5, 10, QLatin1Char('0')));
                photos.push_back(photo);
            }
            auto group = std::make_shared<VLDuplicateGroup>();
            group->setDuplicatePhotos(photos);
            groups.push_back(group);
        }
        full->setDuplicateGroups(groups);
    }
};

Analyses& analyses()
{
    static Analyses* shared = new Analyses;
    return *shared;
}

// A pane shown at a window's size, handed the analysis and drawn once.
std::shared_ptr<CountingBrowser> openPane(const std::shared_ptr<VLDuplicateAnalysis>& analysis)
{
    auto pane = std::make_shared<CountingBrowser>(nullptr);
    pane->view()->resize(1200, 900);
    pane->view()->show();
    pane->setRepresentedObject(platform::Value(analysis));
    pane->view()->repaint();
    return pane;
}

void BM_FirstDisplayEmpty(benchmark::State& state)
{
    const auto empty = analyses().empty;
    for (auto _ : state) {
        auto pane = openPane(empty);
        benchmark::DoNotOptimize(pane->duplicateGroups().size());
        state.PauseTiming();
        pane.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstDisplayEmpty)->Unit(benchmark::kMillisecond);

void BM_FirstDisplayTenThousandGroups(benchmark::State& state)
{
    const auto full = analyses().full;
    std::size_t configured = 0;
    for (auto _ : state) {
        auto pane = openPane(full);
        configured = pane->configured;
        state.PauseTiming();
        pane.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["groups"] = double(groupCount);
    state.counters["cellsConfigured"] = double(configured);
}
BENCHMARK(BM_FirstDisplayTenThousandGroups)->Unit(benchmark::kMillisecond);

void BM_PageToTheEnd(benchmark::State& state)
{
    auto pane = openPane(analyses().full);
    VLDuplicateBrowserView* grid = pane->duplicateBrowserView();
    QScrollBar* bar = grid->verticalScrollBar();
    std::size_t mostPerPage = 0, pages = 0, bound = 0;
    for (auto _ : state) {
        bar->setValue(0);
        pages = 0;
        while (bar->value() < bar->maximum()) {
            pane->configured = 0;
            bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
            mostPerPage = std::max(mostPerPage, pane->configured);
            bound = std::max(bound, grid->visibleRange().length + grid->maxItemsPerRow());
            ++pages;
        }
    }
    state.counters["pages"] = double(pages);
    state.counters["mostCellsConfiguredPerPage"] = double(mostPerPage);
    state.counters["visiblePlusOneRow"] = double(bound);
    state.counters["liveControllers"] = double(grid->liveViewControllerCount());
    if (mostPerPage > bound)
        state.SkipWithError("more cells configured per page than the visible cells plus one row");
}
BENCHMARK(BM_PageToTheEnd)->Unit(benchmark::kMillisecond);

} // namespace duplicatebrowserbench

int main(int argc, char** argv)
{
    return benchmain::runWithApplication<QApplication>(argc, argv);
}
