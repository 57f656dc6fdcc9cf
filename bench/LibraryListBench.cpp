// The library list over a catalogue of 1,000 libraries with 50 tasks under
// "Operations", shown in a window offscreen. Measured:
//  - BM_RebuildRows: the rows made anew from the items (refreshTableContent(),
//    as after every catalogue or task change), the table told and the
//    selection put back. Goal: 5 ms or less.
//  - BM_LibraryAdded: a library inserted into the catalogue until the list
//    shows it (its row in the table and the viewport painted). Goal: 10 ms or
//    less. The library is removed again outside the timing.
//
//     build-release/bench/LibraryListBench

#include "BenchInterfaceMain.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Shell/VLLibraryListTableView.h"

#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace librarylistbench {

constexpr int LibraryCount = 1000;
constexpr int TaskCount = 50;

// A task that is listed but never started.
class IdleTask : public VLOperation
{
public:
    IdleTask() { setRequiresOperationLock(false); }
    platform::Value performOperationWithError(platform::ErrorPtr*) override { return platform::Value(); }
};

std::shared_ptr<VLListItem> taskItem(int number)
{
    auto item = std::make_shared<VLListItem>();
    item->setName(QStringLiteral("Copying photos %1").arg(number));
    item->setGroupIdentifier(QStringLiteral("Operations"));
    item->setOperation(std::make_shared<IdleTask>());
    return item;
}

// The catalogue and the list in a window, as the main window shows them.
struct ShownList {
    explicit ShownList(const QString& folder)
    {
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        std::vector<std::shared_ptr<VLLibrary>> libraries;
        libraries.reserve(LibraryCount);
        for (int i = 0; i < LibraryCount; ++i)
            libraries.push_back(VLLibrary::create(QDir(folder).filePath(QStringLiteral("Library %1.photolibrary").arg(i))));
        manager->setLibraries(libraries);
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        windowController = std::make_shared<ZRWindowController>(window);
        list = std::make_shared<VLLibraryListController>(windowController);
        layout->addWidget(list->view());
        windowController->addSubcontroller(list, QStringLiteral("libraryList"));
        list->setLibraryManager(manager);
        for (int i = 0; i < TaskCount; ++i)
            list->addListItem(taskItem(i));
        list->setSelectedListItem(libraries[LibraryCount / 2]);
        window->resize(260, 700);
        window->show();
        QCoreApplication::processEvents();
    }
    ~ShownList()
    {
        windowController->removeSubcontrollerForKey(QStringLiteral("libraryList"));
        list.reset();
        windowController.reset();  // deletes the window
    }

    std::shared_ptr<VLLibraryManager> manager;
    QWidget* window = nullptr;
    std::shared_ptr<ZRWindowController> windowController;
    std::shared_ptr<VLLibraryListController> list;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_RebuildRows(benchmark::State& state)
{
    const QTemporaryDir folder;
    ShownList shown(folder.path());
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        shown.list->refreshTableContent();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
    }
    if (shown.list->numberOfRowsInTableView() != 1 + LibraryCount + 1 + TaskCount)
        state.SkipWithError("the rows are not the catalogue's and the tasks'");
    state.counters["median_ms"] = median(times);
    state.counters["goal_ms"] = 5.0;
}
BENCHMARK(BM_RebuildRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

void BM_LibraryAdded(benchmark::State& state)
{
    const QTemporaryDir folder;
    ShownList shown(folder.path());
    auto* view = shown.list->listTableView()->view();
    std::vector<double> times;
    int number = 0;
    for (auto _ : state) {
        const auto added = VLLibrary::create(QDir(folder.path()).filePath(QStringLiteral("New %1.photolibrary").arg(++number)));
        QElapsedTimer timer;
        timer.start();
        shown.manager->insertObjectInLibrariesAtIndex(added, LibraryCount / 2);
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);

        const auto rows = shown.list->tableListItems();
        if (std::find(rows.begin(), rows.end(), added) == rows.end()) {
            state.SkipWithError("the added library is not listed");
            break;
        }
        state.PauseTiming();
        shown.manager->removeObjectFromLibrariesAtIndex(LibraryCount / 2);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = median(times);
    state.counters["goal_ms"] = 10.0;
}
BENCHMARK(BM_LibraryAdded)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

} // namespace librarylistbench

int main(int argc, char** argv)
{
    return benchmain::runInterfaceBenchmarks(argc, argv, QStringLiteral("LibraryListBench"));
}
