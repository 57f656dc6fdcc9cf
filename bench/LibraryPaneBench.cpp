// The library pane switching between two loaded libraries, offscreen at
// 1,200 x 800: what the user waits for after clicking the other library in
// the library list, from the click until the pane shows that library's
// browser and its grid has painted a frame (the old library left, the new
// one put in place with its hold and observations, the browser handed the
// other snapshot, its outline and photo browser reloaded, one frame drawn).
// The libraries are two iPhoto 9 libraries of 3,000 photos each read by the
// registry's readers; their originals are placeholders, so the cost
// measured is the pane's and the browser's, not JPEG decoding.
// Goal: 150 ms or less. Each benchmark reports the fastest, median and
// slowest of its iterations (min_ms, median_ms, max_ms).
//
// The baseline, BM_BrowserSwitchesSnapshots, hands the same two snapshots
// to a bare library browser: the difference is what the pane adds.
//
//     build-release/bench/LibraryPaneBench
//
// The libraries are made once below VARNEL_BENCH_FOLDER (else a temporary
// folder) and reused.

#include "BenchInterfaceMain.h"

#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Browser/Panes/VLBrowserStartUp.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Browser/Panes/VLLibraryViewController.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <vector>

namespace librarypanebench {

constexpr double GoalMilliseconds = 150.0;

// Each iteration's milliseconds as counters: the fastest, the median and the slowest.
void reportSpread(benchmark::State& state, std::vector<double> milliseconds)
{
    if (milliseconds.empty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["min_ms"] = milliseconds.front();
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["max_ms"] = milliseconds.back();
    state.counters["goal_ms"] = GoalMilliseconds;
}

struct Libraries
{
    std::shared_ptr<VLLibrary> first;
    std::shared_ptr<VLLibrary> second;
};

Libraries* libraries()
{
    static Libraries* made = []() -> Libraries* {
        auto* result = new Libraries;
        result->first = benchmain::loadedLargeLibrary(benchmain::browsingLibrary(QStringLiteral("Family")), QStringLiteral("paneFamily"));
        result->second = benchmain::loadedLargeLibrary(benchmain::browsingLibrary(QStringLiteral("Travel")), QStringLiteral("paneTravel"));
        if (!result->first || !result->second)
            return nullptr;
        VLBrowserStartUp();
        return result;
    }();
    return made;
}

platform::Value valueOf(const std::shared_ptr<platform::Object>& object)
{
    return platform::Value(object);
}

// One frame of the browser's grid drawn now; false without a grid.
bool paintGrid(VLArchiveViewController& browser)
{
    const auto photos = browser.imageBrowserController();
    const auto grid = photos ? photos->gridViewController() : nullptr;
    VLGridView* view = grid ? grid->imageBrowserView() : nullptr;
    if (!view)
        return false;
    view->viewport()->repaint();
    return true;
}

// The other library put in place, until its browser has painted; false when
// the pane did not come to show it.
bool switchTo(VLLibraryViewController& pane, const std::shared_ptr<VLLibrary>& library)
{
    pane.setRepresentedObject(valueOf(library));
    const auto browser = pane.archiveViewController();
    if (!browser || browser->archive() != library->displayArchive())
        return false;
    return paintGrid(*browser);
}

void BM_LibraryPaneSwitchesLibraries(benchmark::State& state)
{
    Libraries* loaded = libraries();
    if (!loaded) {
        state.SkipWithError("the libraries could not be read");
        return;
    }
    VLLibraryViewController::setApplicationActiveForTesting(true);
    auto pane = std::make_shared<VLLibraryViewController>(nullptr);
    pane->view()->resize(1200, 800);
    pane->view()->show();
    if (!switchTo(*pane, loaded->first) || !switchTo(*pane, loaded->second)) {
        state.SkipWithError("the pane did not show the loaded library's browser");
        return;
    }
    QCoreApplication::processEvents();
    bool toFirst = true;
    std::vector<double> times;
    bool shown = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        shown = switchTo(*pane, toFirst ? loaded->first : loaded->second) && shown;
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        times.push_back(seconds * 1000.0);
        state.SetIterationTime(seconds);
        // The pane's background check of the library's date, outside the timing.
        QCoreApplication::processEvents();
        toFirst = !toFirst;
    }
    state.counters["photos"] = double(pane->archiveViewController() ? pane->archiveViewController()->browserPhotos().size() : 0);
    reportSpread(state, times);
    pane->setRepresentedObject(platform::Value());
    if (!shown)
        state.SkipWithError("the pane did not show a library's browser");
}
BENCHMARK(BM_LibraryPaneSwitchesLibraries)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_BrowserSwitchesSnapshots(benchmark::State& state)
{
    Libraries* loaded = libraries();
    if (!loaded) {
        state.SkipWithError("the libraries could not be read");
        return;
    }
    auto browser = std::make_shared<VLArchiveViewController>(nullptr);
    browser->view()->resize(1200, 800);
    browser->view()->show();
    // Both shown once before timing, as the pane's benchmark does.
    for (const auto& library : {loaded->first, loaded->second}) {
        browser->setRepresentedObject(valueOf(library->displayArchive()));
        paintGrid(*browser);
        QCoreApplication::processEvents();
    }
    bool toFirst = true;
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        browser->setRepresentedObject(valueOf((toFirst ? loaded->first : loaded->second)->displayArchive()));
        paintGrid(*browser);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        times.push_back(seconds * 1000.0);
        state.SetIterationTime(seconds);
        QCoreApplication::processEvents();
        toFirst = !toFirst;
    }
    state.counters["photos"] = double(browser->browserPhotos().size());
    reportSpread(state, times);
}
BENCHMARK(BM_BrowserSwitchesSnapshots)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace librarypanebench

int main(int argc, char** argv)
{
    return benchmain::runInterfaceBenchmarks(argc, argv, QStringLiteral("LibraryPaneBench"));
}
