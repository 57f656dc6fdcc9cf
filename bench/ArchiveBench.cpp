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

// "[n{x=c[0{y=ccc...c}]}]": an array of n elements whose type holds n
// characters; each element reads one byte, so the type's length grows with
// the stream. Reading must stay linear in the stream's size.
QByteArray archiveBenchLongElementType(std::int64_t n)
{
    return "[" + QByteArray::number(n) + "{x=c[0{y=" + QByteArray(n, 'c') + "}]}]";
}

// A typed stream of the type, as a new shared string with a 4-byte length,
// and one byte an element.
QByteArray archiveBenchLongElementTypeStream(const QByteArray& type, std::int64_t n)
{
    QByteArray length(4, '\0');
    for (int i = 0; i < 4; ++i)
        length[i] = static_cast<char>((type.size() >> (8 * i)) & 0xFF);
    // Version 4, "streamtyped", system version 1000.
    return QByteArray("\x04\x0B", 2) + "streamtyped" + QByteArray("\x81\xE8\x03\x84\x82", 5) + length + type
           + QByteArray(n, 'x');
}

// Streams of about `state.range(0)` bytes.
void BM_TypedStreamLongElementType(benchmark::State& state)
{
    const std::int64_t n = state.range(0) / 2;
    const QByteArray type = archiveBenchLongElementType(n);
    const QByteArray bytes = archiveBenchLongElementTypeStream(type, n);
    for (auto _ : state) {
        platform::TypedStreamUnarchiver unarchiver(bytes);
        benchmark::DoNotOptimize(unarchiver.decodeValueOfObjCType(type));
        if (unarchiver.hasFailed())
            state.SkipWithError("the stream was refused");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
// The sizes that took 2 s, 55 s and 217 s while the type was re-scanned for
// every element.
BENCHMARK(BM_TypedStreamLongElementType)->Arg(10'000)->Arg(40'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
