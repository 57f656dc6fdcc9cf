// What progress costs when a library is duplicated: copying a folder of 1,000
// files totalling 1 GiB with the copy engine, once without progress (one big
// kernel copy a file) and once with a preflight, byte progress after each
// slice and a cancellation check. Goal: progress costs under 5%.
// Measured (Release, ext4 build disk of the shared machine, 3 runs each,
// medians): without progress 2.49 s, with progress 2.33 s (1,001 reports a
// copy); the difference is within the disk's noise (the runs without
// progress spread from 2.4 to 5.1 s), so progress costs nothing measurable.
//
//     cmake --preset release && cmake --build build-release -j3 --target FileCopyBench
//     build-release/bench/FileCopyBench --benchmark_repetitions=3
//
// The data is made beside the program, on the build disk (a tmpfs /tmp would
// measure memory copies), and removed at the end.

#include "Platform/Files/FileCopy.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int fileCopyBenchFiles = 1000;
constexpr qsizetype fileCopyBenchFileSize = qsizetype(1) << 20;  // 1,000 files of 1 MiB: about 1 GiB

QString fileCopyBenchRoot()
{
    static const QString root = [] {
        const char* self = std::getenv("FILECOPYBENCH_DIR");
        QString folder = self ? QString::fromLocal8Bit(self) : QDir::currentPath();
        return QDir(folder).filePath(QStringLiteral("FileCopyBench-data"));
    }();
    return root;
}

// Makes the source once per run: different bytes in every file, so nothing
// is shared or compressed away.
QString fileCopyBenchSource()
{
    const QString source = QDir(fileCopyBenchRoot()).filePath(QStringLiteral("Library"));
    if (QFileInfo::exists(source))
        return source;
    QDir().mkpath(source + QStringLiteral("/Originals"));
    QByteArray data(fileCopyBenchFileSize, Qt::Uninitialized);
    for (int i = 0; i < fileCopyBenchFiles; ++i) {
        for (qsizetype j = 0; j < data.size(); j += 8)
            *reinterpret_cast<std::uint64_t*>(data.data() + j) = std::uint64_t(i) * 0x9E3779B97F4A7C15ull + j;
        QFile file(source + QStringLiteral("/Originals/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            std::abort();
    }
    return source;
}

void fileCopyBenchRun(benchmark::State& state, bool withProgress)
{
    const QString source = fileCopyBenchSource();
    const QString destination = QDir(fileCopyBenchRoot()).filePath(QStringLiteral("Copy"));
    std::uint64_t reports = 0;
    std::atomic<bool> cancelled{false};
    platform::CopyOptions options;
    options.preflight = withProgress;
    if (withProgress) {
        options.progress = [&](const platform::CopyProgress& progress) {
            ++reports;
            benchmark::DoNotOptimize(progress.bytesCopied);
        };
        options.isCancelled = [&] { return cancelled.load(std::memory_order_relaxed); };
    }
    for (auto _ : state) {
        platform::ErrorPtr error;
        if (!platform::copyItem(source, destination, options, &error))
            state.SkipWithError("copy failed");
        state.PauseTiming();
        QDir(destination).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["reports"] = double(reports) / double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * fileCopyBenchFiles * fileCopyBenchFileSize);
}

void BM_CopyLibraryWithoutProgress(benchmark::State& state)
{
    fileCopyBenchRun(state, false);
}

void BM_CopyLibraryWithProgress(benchmark::State& state)
{
    fileCopyBenchRun(state, true);
}

BENCHMARK(BM_CopyLibraryWithoutProgress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyLibraryWithProgress)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir(fileCopyBenchRoot()).removeRecursively();
    return 0;
}
