// Typing into the main window's search field over a library pane showing
// 50,000 photos (an iPhoto 9 library, its display snapshot loaded), offscreen:
//  - BM_FirstKeystroke: the first character ("e") typed into the empty field
//    of a freshly loaded library, until the grid has refiltered and painted.
//    It is the first evaluation of every photo's keys: it reads each photo's
//    keywords and event from the snapshot. Run once, first.
//  - BM_OneMoreCharacter: "e" in the field, one more character typed ("ev"),
//    until the grid has refiltered and painted a frame. Both texts match all
//    50,000 photos, through the keywords ("Keyword n") and the event names
//    ("Event n"), so the predicate of key "all" evaluates most of its keys on
//    every photo. Goal: 150 ms or less.
//  - BM_OneMoreCharacterBaseline: the same two predicates set on the grid
//    directly, until it has painted: the bare grid filter, without the
//    window's predicate building, scope bar and panes between.
// Going back to "e" happens outside the timing.
//
//     VARNEL_BENCH_FOLDER=/tmp/bench taskset -c 6,7 build-release/bench/MainWindowSearchBench
// VARNEL_BENCH_FOLDER keeps the library between runs (default: a temporary folder).

#include "BenchInterfaceMain.h"

#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Browser/Panes/VLLibraryViewController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Shell/VLLibraryListTableView.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QLineEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace mainwindowsearchbench {

constexpr int PhotoCount = 50'000;
const QString BaseText = QStringLiteral("e");
const QString LongerText = QStringLiteral("ev");

// The window over the one library of 50,000 photos, its pane showing them all.
struct Window {
    Window()
    {
        VLApplicationStartUp();
        fixtures::LargeLibrarySize size;
        size.photos = PhotoCount;
        size.events = 500;
        size.albums = 20;
        size.photosPerAlbum = 40;
        size.keywords = 50;
        size.namedFaces = 2;
        fixtures::LibraryDescription description = fixtures::largeIPhoto9Library(size);
        description.name = QStringLiteral("Search");
        library = benchmain::loadedLargeLibrary(description, QStringLiteral("search50k"));
        if (!library)
            return;
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        manager->setLibraries({library});
        VLLibraryViewController::setApplicationActiveForTesting(true);
        controller = std::make_shared<VLMainWindowController>();
        controller->setLibraryManager(manager);
        QWidget* window = controller->window();
        window->resize(1280, 800);
        window->show();
        controller->libraryListController()->setSelectedListItem(library);
        for (int pass = 0; !view() && pass < 200; ++pass)
            QCoreApplication::processEvents();
        if (VLGridView* grid = view())
            grid->viewport()->repaint();
    }

    VLGridViewController* grid() const
    {
        const auto pane = controller ? std::dynamic_pointer_cast<VLLibraryViewController>(controller->contentController())
                                     : nullptr;
        const auto browser = pane ? pane->archiveViewController() : nullptr;
        const auto photos = browser ? browser->imageBrowserController() : nullptr;
        return photos ? photos->gridViewController().get() : nullptr;
    }
    VLGridView* view() const { return grid() ? grid()->imageBrowserView() : nullptr; }

    // Types the text into the field until the grid has refiltered and painted;
    // false when the grid does not show every photo afterwards.
    bool type(const QString& text)
    {
        controller->searchField()->setText(text);
        VLGridView* grid = view();
        if (!grid)
            return false;
        grid->viewport()->repaint();
        return grid->numberOfItems() == std::size_t(PhotoCount);
    }

    std::shared_ptr<VLLibrary> library;
    std::shared_ptr<VLLibraryManager> manager;
    std::shared_ptr<VLMainWindowController> controller;
};

// Never destroyed: the window must not outlive the application at exit.
Window& window()
{
    static Window* shared = new Window;
    return *shared;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void report(benchmark::State& state, std::vector<double> times, double goal)
{
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["min_ms"] = times.front();
    state.counters["median_ms"] = median(times);
    state.counters["max_ms"] = times.back();
    if (goal > 0)
        state.counters["goal_ms"] = goal;
}

void BM_FirstKeystroke(benchmark::State& state)
{
    Window& shown = window();
    if (!shown.view() || shown.view()->numberOfItems() != std::size_t(PhotoCount)) {
        state.SkipWithError("the window does not show the library's 50,000 photos");
        return;
    }
    std::vector<double> times;
    bool all = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        all = shown.type(BaseText) && all;
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
    }
    report(state, times, 0);
    if (!all)
        state.SkipWithError("the search did not match every photo");
}
BENCHMARK(BM_FirstKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OneMoreCharacter(benchmark::State& state)
{
    Window& shown = window();
    if (!shown.view()) {
        state.SkipWithError("the window does not show the library");
        return;
    }
    std::vector<double> times;
    bool all = shown.type(BaseText);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        all = shown.type(LongerText) && all;
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        all = shown.type(BaseText) && all;
        QCoreApplication::processEvents();
    }
    report(state, times, 150.0);
    if (!all)
        state.SkipWithError("the search did not match every photo");
}
BENCHMARK(BM_OneMoreCharacter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OneMoreCharacterBaseline(benchmark::State& state)
{
    Window& shown = window();
    VLGridViewController* grid = shown.grid();
    if (!grid) {
        state.SkipWithError("the window does not show the library");
        return;
    }
    // The window's own predicates for the two texts.
    shown.type(LongerText);
    const platform::PredicatePtr longer = shown.controller->filterPredicate();
    shown.type(BaseText);
    const platform::PredicatePtr base = shown.controller->filterPredicate();
    std::vector<double> times;
    bool all = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        grid->setFilterPredicate(longer);
        grid->imageBrowserView()->viewport()->repaint();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        all = all && grid->imageBrowserView()->numberOfItems() == std::size_t(PhotoCount);
        grid->setFilterPredicate(base);
        grid->imageBrowserView()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    report(state, times, 0);
    if (!all)
        state.SkipWithError("the filter did not match every photo");
}
BENCHMARK(BM_OneMoreCharacterBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace mainwindowsearchbench

int main(int argc, char** argv)
{
    return benchmain::runInterfaceBenchmarks(argc, argv, QStringLiteral("MainWindowSearchBench"));
}
