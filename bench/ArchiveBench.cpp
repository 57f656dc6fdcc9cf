// Reading and writing archives of the size a large library holds: a smart
// album's conditions are small, but the snapshot keeps every album's photo
// identifiers archived, and a library of tens of thousands of photos puts
// that many values through the readers when it loads.

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/TypedStreamArchiver.h"
#include "Platform/Foundation/TypedStreamUnarchiver.h"

#include <benchmark/benchmark.h>

namespace {

// `count` query-like dictionaries of a string, a number, a boolean and data.
platform::Value archiveBenchValue(std::int64_t count)
{
    platform::ValueArray queries;
    for (std::int64_t i = 0; i < count; ++i) {
        platform::ValueDictionary query;
        query[QStringLiteral("queryClassName")] = platform::Value(QStringLiteral("RKSingleItemQuery"));
        query[QStringLiteral("queryFirstValue")] = platform::Value(QStringLiteral("photo %1").arg(i));
        query[QStringLiteral("queryQualifier")] = platform::Value(static_cast<int>(i % 300));
        query[QStringLiteral("queryIsEnabled")] = platform::Value(i % 2 == 0);
        query[QStringLiteral("queryData")] = platform::Value(QByteArray(8, static_cast<char>(i)));
        queries.push_back(platform::Value(std::move(query)));
    }
    return platform::Value(std::move(queries));
}

template <class Archiver>
void BM_ArchiveWrite(benchmark::State& state)
{
    const platform::Value value = archiveBenchValue(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Archiver::archivedData(value, nullptr));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_TEMPLATE(BM_ArchiveWrite, platform::KeyedArchiver)->Arg(1000)->Arg(20000);
BENCHMARK_TEMPLATE(BM_ArchiveWrite, platform::TypedStreamArchiver)->Arg(1000)->Arg(20000);

template <class Archiver, class Unarchiver>
void BM_ArchiveRead(benchmark::State& state)
{
    const QByteArray bytes = Archiver::archivedData(archiveBenchValue(state.range(0)), nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(Unarchiver::unarchiveObject(bytes, nullptr));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK_TEMPLATE(BM_ArchiveRead, platform::KeyedArchiver, platform::KeyedUnarchiver)->Arg(1000)->Arg(20000);
BENCHMARK_TEMPLATE(BM_ArchiveRead, platform::TypedStreamArchiver, platform::TypedStreamUnarchiver)->Arg(1000)->Arg(20000);

} // namespace

BENCHMARK_MAIN();
