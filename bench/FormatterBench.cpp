// What a per-thread formatter cache saves: making a formatter and its first
// text against formatting with one already built.

#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/Foundation/TimeZone.h"

#include <benchmark/benchmark.h>

namespace {

const QString LogStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss.SSS");
const QString Posix = QStringLiteral("en_US_POSIX");

void BM_DateFormatterMadeAndUsedOnce(benchmark::State& state)
{
    const platform::TimeZone gmt = platform::TimeZone::gmt();
    const platform::Date date(300000000.25);
    for (auto _ : state) {
        platform::DateFormatter formatter(LogStamp, Posix, gmt);
        benchmark::DoNotOptimize(formatter.stringFromDate(date));
    }
}
BENCHMARK(BM_DateFormatterMadeAndUsedOnce);

void BM_DateFormatterReused(benchmark::State& state)
{
    const platform::DateFormatter formatter(LogStamp, Posix, platform::TimeZone::gmt());
    double seconds = 300000000.25;
    for (auto _ : state)
        benchmark::DoNotOptimize(formatter.stringFromDate(platform::Date(seconds += 1.0)));
}
BENCHMARK(BM_DateFormatterReused);

void BM_NumberFormatterMadeAndUsedOnce(benchmark::State& state)
{
    for (auto _ : state) {
        platform::NumberFormatter formatter(QStringLiteral("#,##0.0;0;#,##0.0"), Posix);
        benchmark::DoNotOptimize(formatter.stringFromNumber(1234.5));
    }
}
BENCHMARK(BM_NumberFormatterMadeAndUsedOnce);

void BM_NumberFormatterReused(benchmark::State& state)
{
    const platform::NumberFormatter formatter(QStringLiteral("#,##0.0;0;#,##0.0"), Posix);
    double number = 1234.5;
    for (auto _ : state)
        benchmark::DoNotOptimize(formatter.stringFromNumber(number += 1.0));
}
BENCHMARK(BM_NumberFormatterReused);

} // namespace

BENCHMARK_MAIN();
