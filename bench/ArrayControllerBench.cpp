// The array controller over a library-sized list: 100,000 observable photos
// with a name, a date and an id, arranged by date with name and id as
// tie-breaks and filtered by "name CONTAINS[cd] %@", as the photo list does
// while the user types into the search field; and changing the selection.
// The baseline is the same filter and sort done on a plain array, without
// the controller (its diff, selection upkeep and notices).
// Measured on a release build on a shared, loaded machine: a rearrangement
// about 47 ms and a changed filter about 80 ms (the plain filter and sort
// 90-130 ms in the same runs); changing the selection about 0.7 µs.

#include "Platform/UI/ArrayController.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/SortDescriptor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using platform::Value;
using platform::ValueArray;

class BenchPhoto : public platform::Object
{
    PLATFORM_OBJECT(BenchPhoto, platform::Object)

public:
    QString name() const { return m_name; }
    void setName(const QString& name) { assignObserved(m_name, name, QStringLiteral("name")); }
    platform::Date date() const { return m_date; }
    void setDate(platform::Date date) { assignObserved(m_date, date, QStringLiteral("date")); }
    qint64 id() const { return m_id; }
    void setId(qint64 id) { assignObserved(m_id, id, QStringLiteral("id")); }

private:
    QString m_name;
    platform::Date m_date;
    qint64 m_id = 0;
};

} // namespace

const platform::Class& BenchPhoto::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<BenchPhoto>(QStringLiteral("BenchPhoto"))
                                         .attribute<&BenchPhoto::name, &BenchPhoto::setName>(QStringLiteral("name"))
                                         .attribute<&BenchPhoto::date, &BenchPhoto::setDate>(QStringLiteral("date"))
                                         .attribute<&BenchPhoto::id, &BenchPhoto::setId>(QStringLiteral("id")));
    return cls;
}

namespace {

// Camera names and event titles; dates fall on whole minutes over five
// years, so that many photos share one and the tie-breaks work.
const ValueArray& benchPhotos()
{
    static const ValueArray photos = [] {
        const QStringList titles{"Beach", "Birthday", "Zoo", "Garden", "Ski Trip", "Wedding", "Hike", "Concert"};
        std::mt19937 random(7);
        ValueArray result;
        result.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            auto photo = std::make_shared<BenchPhoto>();
            const unsigned r = random();
            photo->setName(r % 3 == 0 ? QStringLiteral("IMG_%1.JPG").arg(r % 10000, 4, 10, QLatin1Char('0'))
                                      : QStringLiteral("%1 %2").arg(titles[static_cast<int>(r % 8)]).arg(r % 500));
            photo->setDate(platform::Date(300000000.0 + 60.0 * static_cast<double>(random() % (5 * 365 * 24 * 6))));
            photo->setId(static_cast<qint64>(random() % 1000000));
            result.push_back(Value(photo));
        }
        return result;
    }();
    return photos;
}

const platform::SortDescriptors& benchSort()
{
    static const platform::SortDescriptors descriptors{platform::SortDescriptor(QStringLiteral("date")),
                                                       platform::SortDescriptor(QStringLiteral("name")),
                                                       platform::SortDescriptor(QStringLiteral("id"))};
    return descriptors;
}

platform::PredicatePtr benchFilter(const QString& text)
{
    return platform::predicateWithFormat(QStringLiteral("name CONTAINS[cd] %@"), text);
}

// Baseline: filter and sort the plain array.
void BM_PlainFilterAndSort(benchmark::State& state)
{
    const ValueArray& photos = benchPhotos();
    const auto filter = benchFilter(QStringLiteral("a"));
    for (auto _ : state) {
        ValueArray arranged;
        arranged.reserve(photos.size());
        for (const Value& photo : photos)
            if (filter->evaluateWithObject(photo))
                arranged.push_back(photo);
        platform::sortValues(arranged, benchSort());
        benchmark::DoNotOptimize(arranged.data());
    }
}
BENCHMARK(BM_PlainFilterAndSort)->Unit(benchmark::kMillisecond);

// One arrangement with the filter and sort in place, as after objects
// changed (rearrangeObjects), with a selection of 100 photos kept.
void BM_ControllerRearrange(benchmark::State& state)
{
    platform::ArrayController controller;
    controller.setContent(benchPhotos());
    controller.setSortDescriptors(benchSort());
    controller.setFilterPredicate(benchFilter(QStringLiteral("a")));
    controller.setSelectionIndexes(platform::IndexSet::withRange(1000, 100));
    auto token = platform::observe(controller, QStringLiteral("arrangedObjects"), {},
                                   [](platform::Object&, const platform::KeyValueChange&) {});
    for (auto _ : state) {
        controller.rearrangeObjects();
        benchmark::DoNotOptimize(controller.arrangedObjects().data());
    }
}
BENCHMARK(BM_ControllerRearrange)->Unit(benchmark::kMillisecond);

// The filter text changing between two searches: every arrangement differs
// from the one before, so the controller works out removals and insertions.
void BM_ControllerFilterChange(benchmark::State& state)
{
    platform::ArrayController controller;
    controller.setContent(benchPhotos());
    controller.setSortDescriptors(benchSort());
    controller.setSelectionIndexes(platform::IndexSet::withRange(1000, 100));
    const auto first = benchFilter(QStringLiteral("a"));
    const auto second = benchFilter(QStringLiteral("i"));
    bool flip = false;
    for (auto _ : state) {
        controller.setFilterPredicate((flip = !flip) ? first : second);
        benchmark::DoNotOptimize(controller.arrangedObjects().data());
    }
}
BENCHMARK(BM_ControllerFilterChange)->Unit(benchmark::kMillisecond);

// Changing the selection of the arranged 100,000 photos, with an observer
// of the selected objects (as the panes have).
void BM_ControllerSelectionChange(benchmark::State& state)
{
    platform::ArrayController controller;
    controller.setContent(benchPhotos());
    controller.setSortDescriptors(benchSort());
    auto token = platform::observe(controller, QStringLiteral("selectedObjects"), platform::ObservingOption::New,
                                   [](platform::Object&, const platform::KeyValueChange&) {});
    std::size_t row = 0;
    for (auto _ : state) {
        row = (row + 7919) % 100000;
        controller.setSelectionIndexes(platform::IndexSet(row));
    }
}
BENCHMARK(BM_ControllerSelectionChange)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
