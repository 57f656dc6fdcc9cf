// The library browser choosing an album of 10,000 photos, offscreen at
// 1,200 x 800: what the user waits for after clicking the album in the
// outline, from the click until the grid has painted its first frame (the
// outline's photos gathered, the photo browser reloaded, its grid sorted and
// laid out, one frame drawn). The library is an iPhoto 9 library of 10,500
// photos read by the registry's readers; its originals are placeholders, so
// each picture is the quick failure picture: the cost measured is the
// browser's, not JPEG decoding. Before each click a small album is shown.
// Goal: 150 ms or less.
//
//     build-release/bench/LibraryBrowserBench
//
// The library is made once below VARNEL_BENCH_FOLDER (else a temporary
// folder) and reused.

#include "BenchInterfaceMain.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Browser/Panes/VLAlbumListController.h"
#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "VarnEntityClasses.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include "tests/fixtures/LargeLibraries.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

namespace librarybrowserbench {

constexpr int BigAlbumPhotos = 10'000;
constexpr double GoalMilliseconds = 150.0;

// 10,500 photos; the first plain album holds 10,000 of them, the others a few.
fixtures::LibraryDescription browserLibrary()
{
    fixtures::LargeLibrarySize size;
    size.photos = BigAlbumPhotos + 500;
    size.events = 200;
    size.albums = 20;
    size.photosPerAlbum = 30;
    size.keywords = 10;
    size.namedFaces = 2;
    fixtures::LibraryDescription library = fixtures::largeIPhoto9Library(size);
    for (fixtures::Album& album : library.albums) {
        if (album.className == QStringLiteral("Album") && !album.conditions) {
            album.photos.clear();
            for (fixtures::Id id = 1; id <= BigAlbumPhotos; ++id)
                album.photos.push_back(library.photos.at(std::size_t(id - 1)).id);
            break;
        }
    }
    return library;
}

struct Browser
{
    std::shared_ptr<VLLibrary> library;
    std::shared_ptr<VLArchiveViewController> pane;
    VLAlbum* big = nullptr;
    VLAlbum* small = nullptr;
};

Browser* browser()
{
    static Browser* made = []() -> Browser* {
        auto* result = new Browser;
        result->library = benchmain::loadedLargeLibrary(browserLibrary(), QStringLiteral("browser10000"));
        if (!result->library)
            return nullptr;
        const auto archive = result->library->displayArchive();
        for (VLAlbum* album : archive->albums().value_or(std::vector<VLAlbum*>())) {
            if (album->containerType() != platform::FourCharCode("albm"))
                continue;
            const std::size_t count = album->visiblePhotos().size();
            if (!result->big || count > result->big->visiblePhotos().size())
                result->big = album;
            if (count > 0 && count < 100 && !result->small)
                result->small = album;
        }
        // Hidden photos are not shown: nearly all of the 10,000 must be.
        if (!result->big || result->big->visiblePhotos().size() < std::size_t(BigAlbumPhotos) * 9 / 10 || !result->small)
            return nullptr;
        result->pane = std::make_shared<VLArchiveViewController>(nullptr);
        result->pane->view()->resize(1200, 800);
        result->pane->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(archive)));
        result->pane->view()->show();
        QCoreApplication::processEvents();
        return result;
    }();
    return made;
}

// The album chosen in the outline, until the grid has painted a frame.
void choose(Browser& shown, VLAlbum* album)
{
    shown.pane->albumListController()->setSelectedAlbums(std::vector<VLContainer*>{album});
    const auto grid = shown.pane->imageBrowserController()->gridViewController();
    if (VLGridView* view = grid ? grid->imageBrowserView() : nullptr)
        view->viewport()->repaint();
}

void BM_ChooseAlbumOf10000Photos(benchmark::State& state)
{
    Browser* shown = browser();
    if (!shown) {
        state.SkipWithError("the library could not be read");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        choose(*shown, shown->small);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        choose(*shown, shown->big);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        worst = std::max(worst, seconds * 1000.0);
        state.SetIterationTime(seconds);
    }
    state.counters["photos"] = double(shown->pane->browserPhotos().size());
    state.counters["worst_ms"] = worst;
    state.counters["goal_ms"] = GoalMilliseconds;
    if (shown->pane->browserPhotos().size() != shown->big->visiblePhotos().size())
        state.SkipWithError("the grid did not get the album's photos");
}
BENCHMARK(BM_ChooseAlbumOf10000Photos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace librarybrowserbench

int main(int argc, char** argv)
{
    return benchmain::runInterfaceBenchmarks(argc, argv, QStringLiteral("LibraryBrowserBench"));
}
