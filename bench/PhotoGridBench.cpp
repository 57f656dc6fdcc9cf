// The photo grid's controller over 100,000 photos in 2,000 events of 50,
// offscreen: what the user waits for when the browser reloads (groups sorted
// by date, photos flattened, one placeholder per photo), when one more
// character is typed into the search field (the sorted list filtered again),
// and when a selection of 1,000 photos is found again after a reload.
// Goals: reload 300 ms, refilter 100 ms, restore 20 ms.
//
//     build-release/bench/PhotoGridBench --benchmark_repetitions=5

#include "BenchApplicationMain.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Model/VLGridViewGroup.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeDataSource.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "VarnEntityClasses.h"

#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace photogridbench {

constexpr std::int64_t photoCount = 100'000;
constexpr std::int64_t eventCount = 2'000;

class EventGroup : public VLGridViewGroup
{
public:
    EventGroup(std::int64_t id, QString name, platform::Date date) : m_id(id), m_name(std::move(name)), m_date(date) {}
    std::vector<VLPhoto*> visiblePhotos() const override { return photos; }
    QString displayName() const override { return m_name; }
    std::optional<platform::Date> date() const override { return m_date; }
    QString name() const override { return m_name; }
    platform::Value id() const override { return platform::Value(m_id); }

    std::vector<VLPhoto*> photos;

private:
    std::int64_t m_id;
    QString m_name;
    platform::Date m_date;
};

class Source : public VLImageViewModeDataSource
{
public:
    std::vector<VLPhoto*> browserPhotos() override { return photos; }
    std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> browserGroups() override { return groups; }
    platform::DragOperation viewControllerValidateDrop(VLImageViewModeController&, const platform::DraggingInfo&) override
    {
        return platform::DragOperation::None;
    }
    bool viewControllerAcceptDrop(VLImageViewModeController&, const platform::DraggingInfo&, platform::ErrorPtr*) override
    {
        return false;
    }

    std::vector<VLPhoto*> photos;
    std::vector<std::shared_ptr<VLGridViewGroup>> groups;
};

// The photos (names of a few words and a number, as cameras and people give
// them), their events in shuffled order, and a grid showing them grouped,
// events by date, made once.
struct Library {
    QTemporaryDir folder;
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<platform::ManagedObjectContext> context;
    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::shared_ptr<VLGridViewController> grid;
    std::vector<VLPhoto*> thousand;

    Library()
    {
        registerVarnEntityClasses();
        ZRRegisterValueTransformerClasses();
        VLRegisterModelValueTransformerClasses();
        VLInitializeModelValueTransformers();
        coordinator = platform::PersistentStoreCoordinator::create(VLManagedObject::transferManagedObjectModel());
        coordinator->addPersistentStore(folder.filePath(QStringLiteral("bench.varndb")));
        context = platform::ManagedObjectContext::create(coordinator);
        const QStringList words{"Beach", "Harbour", "Snow", "Birthday", "Garden", "Bridge", "Sunset", "Market",
                                "Castle", "Forest", "Lake", "Street", "Concert", "Wedding", "Museum", "IMG"};
        std::mt19937 random(7);
        std::vector<std::shared_ptr<EventGroup>> events;
        for (std::int64_t e = 0; e < eventCount; ++e)
            events.push_back(std::make_shared<EventGroup>(
                e + 1, words[int(random() % words.size())] + QStringLiteral(" %1").arg(e),
                platform::Date(300'000'000.0 + double(e) * 86'400.0)));
        for (std::int64_t id = 1; id <= photoCount; ++id) {
            VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context.get());
            photo->setIdValue(id);
            photo->setVisibleValue(true);
            photo->setName(words[int(random() % words.size())] + QLatin1Char(' ') +
                           words[int(random() % words.size())] + QStringLiteral(" %1").arg(id % 977));
            photo->setDate(platform::Date(300'000'000.0 + double(id) * 1'728.0));
            source->photos.push_back(photo);
            events[std::size_t((id - 1) / (photoCount / eventCount))]->photos.push_back(photo);
            if (id % 100 == 0)
                thousand.push_back(photo);
        }
        std::shuffle(events.begin(), events.end(), random);
        source->groups.assign(events.begin(), events.end());

        grid = std::make_shared<VLGridViewController>(nullptr);
        grid->view()->resize(1200, 900);
        grid->view()->show();
        grid->setDisplayEventGroups(true);
        grid->setEventSortDescriptor(
            platform::SortDescriptor(QStringLiteral("date"), false, QStringLiteral("varnStandardCompare:")));
        grid->setDataSource(source);
    }
};

// Kept to the end of the process: its widgets must not outlive the application.
Library& library()
{
    static Library* shared = new Library;
    return *shared;
}

void BM_Reload(benchmark::State& state)
{
    Library& lib = library();
    lib.grid->setFilterPredicate(nullptr);
    lib.grid->setSelectedPhotos({});
    for (auto _ : state) {
        lib.grid->reloadData();
        benchmark::DoNotOptimize(lib.grid->imageBrowserView()->numberOfItems());
    }
    state.counters["photos"] = double(lib.grid->filteredPhotos().size());
    state.counters["groups"] = double(lib.grid->filteredGroups()->size());
}
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond);

// "ha" becomes "har".
void BM_RefilterOneMoreCharacter(benchmark::State& state)
{
    Library& lib = library();
    lib.grid->setSelectedPhotos({});
    const auto shorter = platform::predicateWithFormat(QStringLiteral("name CONTAINS[cd] %@"), "ha");
    const auto longer = platform::predicateWithFormat(QStringLiteral("name CONTAINS[cd] %@"), "har");
    for (auto _ : state) {
        state.PauseTiming();
        lib.grid->setFilterPredicate(shorter);
        state.ResumeTiming();
        lib.grid->setFilterPredicate(longer);
        benchmark::DoNotOptimize(lib.grid->filteredPhotos().size());
    }
    state.counters["matches"] = double(lib.grid->filteredPhotos().size());
    lib.grid->setFilterPredicate(nullptr);
}
BENCHMARK(BM_RefilterOneMoreCharacter)->Unit(benchmark::kMillisecond);

// The remembered 1,000 photos found among the 100,000 shown and selected.
void BM_RestoreSelection(benchmark::State& state)
{
    Library& lib = library();
    lib.grid->setFilterPredicate(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        lib.grid->setSelectedPhotos(lib.thousand);
        lib.grid->saveSelection();
        lib.grid->imageBrowserView()->setSelectionIndexes({});
        state.ResumeTiming();
        lib.grid->restoreSelection();
    }
    state.counters["selected"] = double(lib.grid->selectedPhotos().size());
}
BENCHMARK(BM_RestoreSelection)->Unit(benchmark::kMillisecond);

// The whole reload with 1,000 photos selected: save, rebuild, restore.
void BM_ReloadKeepingSelection(benchmark::State& state)
{
    Library& lib = library();
    lib.grid->setFilterPredicate(nullptr);
    lib.grid->setSelectedPhotos(lib.thousand);
    for (auto _ : state)
        lib.grid->reloadData();
    state.counters["selected"] = double(lib.grid->selectedPhotos().size());
}
BENCHMARK(BM_ReloadKeepingSelection)->Unit(benchmark::kMillisecond);

} // namespace photogridbench

int main(int argc, char** argv)
{
    return benchmain::runWithApplication<QApplication>(argc, argv);
}
