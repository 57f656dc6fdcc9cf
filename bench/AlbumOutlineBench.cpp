// The album outline restoring the user's place after a reload: 5,000 albums
// in 300 folders (an iPhoto 9 library read by the registry's readers), 40
// folders open and an album inside one of them selected. Measured: what the
// outline does when the snapshot announces new objects (the root rows
// rebuilt, the saved expanded and selected paths resolved by album id and
// applied to the view, the selection handed on). Goal: 50 ms or less.
//
//     build-release/bench/AlbumOutlineBench
//
// The library is made once below VARNEL_BENCH_FOLDER (else a temporary
// folder) and reused.

#include "BenchInterfaceMain.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Browser/Panes/VLAlbumListController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "VarnEntityClasses.h"

#include "ZRAppKit/ZROutlineViewAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/TreeController.h"

#include "tests/fixtures/LargeLibraries.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

namespace albumoutlinebench {

constexpr int AlbumCount = 5000;
constexpr int ExpandedFolders = 40;
constexpr double GoalMilliseconds = 50.0;

// 5,000 albums: the generator's folders (one in 25) and one more folder in
// each of them, holding the second half of its albums: 300 folders.
fixtures::LibraryDescription outlineLibrary()
{
    fixtures::LargeLibrarySize size;
    size.photos = 2000;
    size.events = 40;
    size.albums = AlbumCount;
    size.photosPerAlbum = 2;
    size.keywords = 10;
    size.namedFaces = 2;
    fixtures::LibraryDescription library = fixtures::largeIPhoto9Library(size);
    fixtures::Id inner = 0;
    int index = 0;
    for (fixtures::Album& album : library.albums) {
        if (album.className == QStringLiteral("ArchiveAlbum"))
            continue;
        ++index;
        if (index % 25 == 13) {
            album.className = QStringLiteral("FolderAlbum");
            album.photos.clear();
            album.conditions.reset();
            inner = album.id;
        } else if (index % 25 > 13 && album.parent != 0) {
            album.parent = inner;
        }
    }
    return library;
}

struct Outline
{
    std::shared_ptr<VLLibrary> library;
    std::shared_ptr<VLAlbumListController> pane;
    platform::ValueDictionary state;
};

Outline* outline()
{
    static Outline* made = []() -> Outline* {
        auto* result = new Outline;
        result->library = benchmain::loadedLargeLibrary(outlineLibrary(), QStringLiteral("outline5000"));
        if (!result->library)
            return nullptr;
        const auto archive = result->library->displayArchive();
        result->pane = std::make_shared<VLAlbumListController>(nullptr);
        result->pane->view()->resize(220, 800);
        result->pane->view()->show();
        result->pane->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(archive)));
        // Open the first 40 folders of the albums group, select an album in the last.
        platform::ValueArray expanded{platform::Value(platform::ValueArray{platform::Value(0)}),
                                      platform::Value(platform::ValueArray{platform::Value(4)})};
        platform::ValueArray selected;
        int opened = 0;
        for (VLAlbum* album : *archive->albums()) {
            if (opened == ExpandedFolders || album->containerType() != platform::FourCharCode("fldr") || album->parentAlbum())
                continue;
            expanded.push_back(platform::Value(platform::ValueArray{platform::Value(4), platform::Value(album->idValue())}));
            ++opened;
            const auto children = album->orderedChildAlbums();
            if (opened == ExpandedFolders && !children.empty()) {
                selected = {platform::Value(platform::ValueArray{platform::Value(4), platform::Value(album->idValue()),
                                                                 platform::Value(children.back()->idValue())})};
            }
        }
        platform::ValueDictionary properties{{QStringLiteral("selectedPaths"), platform::Value(selected)},
                                             {QStringLiteral("expandedPaths"), platform::Value(expanded)}};
        result->pane->loadViewState({{ZRViewController::viewStatePropertiesKey(), platform::Value(properties)}});
        result->state = result->pane->currentViewState();
        return result;
    }();
    return made;
}

void BM_RestoreOutlineAfterReload(benchmark::State& state)
{
    Outline* shown = outline();
    if (!shown) {
        state.SkipWithError("the library could not be read");
        return;
    }
    const auto archive = shown->library->displayArchive();
    double worst = 0;
    double rebuilding = 0;
    for (auto _ : state) {
        // A reload: new objects, which the outline is told of.
        archive->loadWithDefaultOperationInBackground(false, false, true, nullptr);
        QElapsedTimer timer;
        timer.start();
        shown->pane->refreshChildren();
        rebuilding += double(timer.nsecsElapsed()) / 1e6;
        shown->pane->loadViewState(shown->state);
        std::vector<VLContainer*> selected;
        for (const platform::Value& object : shown->pane->albumTreeController().selectedObjects())
            selected.push_back(dynamic_cast<VLContainer*>(object.object().get()));
        shown->pane->setSelectedAlbums(selected);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        worst = std::max(worst, seconds * 1000.0);
        state.SetIterationTime(seconds);
    }
    state.counters["rows"] = double(allItems(*shown->pane->albumListOutlineView()).size());
    state.counters["selected"] = double(shown->pane->selectedAlbums().size());
    state.counters["worst_ms"] = worst;
    // Of the time, the root rows and the tree below them made anew.
    state.counters["rebuild_ms"] = rebuilding / double(state.iterations());
    state.counters["goal_ms"] = GoalMilliseconds;
}
BENCHMARK(BM_RestoreOutlineAfterReload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace albumoutlinebench

int main(int argc, char** argv)
{
    return benchmain::runInterfaceBenchmarks(argc, argv, QStringLiteral("AlbumOutlineBench"));
}
