// Sorting a library-sized list by sort descriptors, as fetches and list views
// do: 100,000 records by one key, and by a name in Finder order then a number.
// Measured on a release build: about 55 ms by one numeric key; about 0.9 s in
// Finder order, nearly all of it in the collator's comparisons (collation
// sort keys taken once per element would be the next step there).

#include "Platform/Foundation/SortDescriptor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using platform::SortDescriptor;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

ValueArray records(std::size_t count)
{
    std::mt19937 random(1);
    ValueArray values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto n = static_cast<int>(random() % 100000);
        values.push_back(Value(ValueDictionary{{QStringLiteral("name"), QStringLiteral("Photo %1").arg(n % 5000)},
                                               {QStringLiteral("rank"), n}}));
    }
    return values;
}

void BM_SortByOneKey(benchmark::State& state)
{
    const ValueArray input = records(static_cast<std::size_t>(state.range(0)));
    const std::vector<SortDescriptor> descriptors{SortDescriptor(QStringLiteral("rank"))};
    for (auto _ : state) {
        ValueArray values = input;
        platform::sortValues(values, descriptors);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_SortByOneKey)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SortByFinderNameThenNumber(benchmark::State& state)
{
    const ValueArray input = records(static_cast<std::size_t>(state.range(0)));
    const std::vector<SortDescriptor> descriptors{
        SortDescriptor(QStringLiteral("name"), true, QStringLiteral("localizedStandardCompare:")),
        SortDescriptor(QStringLiteral("rank"), false)};
    for (auto _ : state) {
        ValueArray values = input;
        platform::sortValues(values, descriptors);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_SortByFinderNameThenNumber)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
