// Opening the main window over a catalogue of 1,000 libraries on disk
// (their snapshots not loaded, no library active), offscreen:
//  - BM_OpenMainWindow: the window controller made, its window loaded (the
//    list, the info pane, the toolbar, the menu bar, the searcher of all
//    libraries, the content and the observations), shown and its first frame
//    painted (grabbed). Goal: under 1 s.
//  - BM_OpenMainWindowBaseline: the library list alone over the same
//    catalogue in a plain window, shown and painted: what the window adds on
//    top of its largest pane.
//  - BM_SelectLoadedLibrary: in a window over two loaded iPhoto 9 libraries
//    of 3,000 photos, the other library selected in the list until the
//    content is its library pane with that library's browser, and the grid
//    has painted a frame. Goal: 150 ms or less. The pane's share alone is
//    LibraryPaneBench's.
// The window is torn down outside the timing.
//
//     build-release/bench/MainWindowBench
// VARNEL_BENCH_FOLDER chooses the disk for the libraries (default: /tmp).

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
#include "Varnel/Source/Shell/VLMainWindow.h"

#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPixmap>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace mainwindowbench {

constexpr int LibraryCount = 1000;

// 1,000 copies of one small iPhoto 8 library, made once, and a catalogue of them.
struct Catalogue {
    Catalogue()
    {
        const QByteArray where = qgetenv("VARNEL_BENCH_FOLDER");
        folder = std::make_unique<QTemporaryDir>(
            (where.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(where)) + QStringLiteral("/mainwindow-XXXXXX"));
        user = std::make_unique<fixtures::ScopedUserFolders>(folder->path());
        const QString libraries = folder->filePath(QStringLiteral("Libraries"));
        QDir().mkpath(libraries);
        fixtures::LibraryDescription description;
        description.name = QStringLiteral("Skeleton");
        description.extension = QStringLiteral("photolibrary");
        const QString skeleton = fixtures::LibraryBuilder::build(description, folder->path()).path;
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        std::vector<std::shared_ptr<VLLibrary>> made;
        made.reserve(LibraryCount);
        for (int i = 0; i < LibraryCount; ++i) {
            const QString path = QDir(libraries).filePath(QStringLiteral("Library %1.photolibrary").arg(i));
            std::filesystem::copy(skeleton.toStdString(), path.toStdString(), std::filesystem::copy_options::recursive);
            made.push_back(VLLibrary::create(path));
        }
        manager->setLibraries(made);
    }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<fixtures::ScopedUserFolders> user;
    std::shared_ptr<VLLibraryManager> manager;
};

Catalogue& catalogue()
{
    static Catalogue shared;
    return shared;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_OpenMainWindow(benchmark::State& state)
{
    VLApplicationStartUp();
    const auto manager = catalogue().manager;
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto controller = std::make_shared<VLMainWindowController>();
        controller->setLibraryManager(manager);
        QWidget* window = controller->window();
        window->resize(1280, 800);
        window->show();
        const QPixmap frame = window->grab();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        if (frame.isNull() || controller->libraryListController()->listItems().size() != std::size_t(LibraryCount))
            state.SkipWithError("the window did not show the catalogue");
        controller.reset();
        QCoreApplication::processEvents();
    }
    state.counters["median_ms"] = median(times);
    state.counters["goal_ms"] = 1000.0;
}
BENCHMARK(BM_OpenMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenMainWindowBaseline(benchmark::State& state)
{
    VLApplicationStartUp();
    const auto manager = catalogue().manager;
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto* window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto windowController = std::make_shared<ZRWindowController>(window);
        auto list = std::make_shared<VLLibraryListController>(windowController);
        layout->addWidget(list->view());
        windowController->addSubcontroller(list, QStringLiteral("libraryList"));
        list->setLibraryManager(manager);
        window->resize(1280, 800);
        window->show();
        const QPixmap frame = window->grab();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        if (frame.isNull())
            state.SkipWithError("the list did not paint");
        windowController->removeSubcontrollerForKey(QStringLiteral("libraryList"));
        list.reset();
        windowController.reset();
        QCoreApplication::processEvents();
    }
    state.counters["median_ms"] = median(times);
}
BENCHMARK(BM_OpenMainWindowBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The browser of the library's pane, when the window shows that library.
VLArchiveViewController* shownBrowser(const VLMainWindowController& controller, const std::shared_ptr<VLLibrary>& library)
{
    const auto pane = std::dynamic_pointer_cast<VLLibraryViewController>(controller.contentController());
    const auto browser = pane ? pane->archiveViewController() : nullptr;
    return browser && browser->archive() == library->displayArchive() ? browser.get() : nullptr;
}

// The library selected in the list, until its browser's grid has painted a
// frame; false when the window did not come to show it.
bool select(VLMainWindowController& controller, const std::shared_ptr<VLLibrary>& library)
{
    controller.libraryListController()->setSelectedListItem(library);
    VLArchiveViewController* browser = shownBrowser(controller, library);
    for (int pass = 0; !browser && pass < 100; ++pass) {
        QCoreApplication::processEvents();
        browser = shownBrowser(controller, library);
    }
    const auto photos = browser ? browser->imageBrowserController() : nullptr;
    const auto grid = photos ? photos->gridViewController() : nullptr;
    VLGridView* view = grid ? grid->imageBrowserView() : nullptr;
    if (!view)
        return false;
    view->viewport()->repaint();
    return true;
}

void BM_SelectLoadedLibrary(benchmark::State& state)
{
    VLApplicationStartUp();
    const std::shared_ptr<VLLibrary> family =
        benchmain::loadedLargeLibrary(benchmain::browsingLibrary(QStringLiteral("Family")), QStringLiteral("paneFamily"));
    const std::shared_ptr<VLLibrary> travel =
        benchmain::loadedLargeLibrary(benchmain::browsingLibrary(QStringLiteral("Travel")), QStringLiteral("paneTravel"));
    if (!family || !travel) {
        state.SkipWithError("the libraries could not be read");
        return;
    }
    auto manager = std::make_shared<VLLibraryManager>();
    manager->setAutosave(false);
    manager->setLibraries({family, travel});
    VLLibraryViewController::setApplicationActiveForTesting(true);
    auto controller = std::make_shared<VLMainWindowController>();
    controller->setLibraryManager(manager);
    QWidget* window = controller->window();
    window->resize(1280, 800);
    window->show();
    if (!select(*controller, family) || !select(*controller, travel)) {
        state.SkipWithError("the window did not show a loaded library's browser");
        return;
    }
    QCoreApplication::processEvents();
    bool toFamily = true;
    bool shown = true;
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        shown = select(*controller, toFamily ? family : travel) && shown;
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        // The pane's background check of the library's date, outside the timing.
        QCoreApplication::processEvents();
        toFamily = !toFamily;
    }
    std::sort(times.begin(), times.end());
    state.counters["min_ms"] = times.front();
    state.counters["median_ms"] = median(times);
    state.counters["max_ms"] = times.back();
    state.counters["goal_ms"] = 150.0;
    controller.reset();
    QCoreApplication::processEvents();
    if (!shown)
        state.SkipWithError("the window did not show a library's browser");
}
BENCHMARK(BM_SelectLoadedLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace mainwindowbench

int main(int argc, char** argv)
{
    return benchmain::runInterfaceBenchmarks(argc, argv, QStringLiteral("MainWindowBench"));
}
