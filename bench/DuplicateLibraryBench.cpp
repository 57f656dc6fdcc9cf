// What a user waits for when duplicating a library, or when a merge backs up
// its destination first: the duplicating task (copy, rewrite of AlbumData.xml,
// registration) over a generated iPhoto 9.4.3 library of about 2 GiB, against
// `cp -a` of the same folder in the same run, both on a warm page cache and
// onto the same disk. Counters:
//   duplicate_MiBps  the task's throughput
//   cp_MiBps         cp -a's throughput
//   throughput_ratio the task's throughput over cp -a's (goal: at least 0.8)
//   synced_ratio     the same over `cp -a` followed by `sync -f` on the copy:
//                    the task flushes its copy to the disk before it names
//                    it, which cp -a does not (for information)
//
// The library (VARNEL_BENCH_PHOTOS photos, 10,000 unless set, of
// VARNEL_BENCH_KIB KiB on average, 200 unless set) is built once below
// VARNEL_BENCH_FOLDER (a temporary folder when unset) and shared with the
// duplicate-finding benchmark; the copies are made beside it and removed
// after each run.
//
//     VARNEL_BENCH_FOLDER=/path/on/a/disk build-release/bench/DuplicateLibraryBench

#include "BenchFolders.h"
#include "Varnel/Source/Catalogue/VLDuplicateLibraryOperation.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "tests/fixtures/LargeLibraries.h"

#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace duplicatelibrarybench {

int setting(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

using benchfolders::benchFolder;

QString libraryPath()
{
    static const QString path = [] {
        fixtures::LargeLibrarySize size;
        size.photos = setting("VARNEL_BENCH_PHOTOS", 10000);
        size.events = std::max(1, size.photos * 3 / 10);
        size.albums = 50;
        size.keywords = 100;
        size.namedFaces = 20;
        size.seededAverageFileSize = std::int64_t(setting("VARNEL_BENCH_KIB", 200)) * 1024;
        const QString key = QStringLiteral("iphoto9-seeded-%1-%2").arg(size.photos).arg(size.seededAverageFileSize);
        return fixtures::cachedLargeLibrary(fixtures::largeIPhoto9Library(size), key, benchFolder());
    }();
    return path;
}

std::int64_t bytesBelow(const QString& folder)
{
    std::int64_t total = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        total += files.fileInfo().size();
    }
    return total;
}

bool runCommand(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Seconds `cp -a` takes (then `sync -f` on the copy when asked); negative when it failed.
double timeCopyCommand(const QString& from, const QString& to, bool synchronize = false)
{
    QElapsedTimer timer;
    timer.start();
    if (!runCommand(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}))
        return -1;
    if (synchronize && !runCommand(QStringLiteral("sync"), {QStringLiteral("-f"), to}))
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

// Seconds the duplicating task takes; negative when it failed.
double timeDuplicate(const std::shared_ptr<VLLibrary>& library, const QString& to, std::string* failure)
{
    QElapsedTimer timer;
    timer.start();
    const auto task = std::make_shared<VLDuplicateLibraryOperation>(library, to);
    task->startInBackground();
    // The task registers its copy on the main thread.
    platform::runMainLoopUntil([&] { return task->isFinished(); }, std::chrono::hours(1));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (const platform::ErrorPtr error = task->operationError()) {
        *failure = error->localizedDescription().toStdString();
        return -1;
    }
    return seconds;
}

void BM_DuplicateAgainstCopyCommand(benchmark::State& state)
{
    const QString source = libraryPath();
    if (source.isEmpty()) {
        state.SkipWithError("the library could not be built");
        return;
    }
    const auto library = VLLibrary::create(source);
    const QString work = benchFolder() + QStringLiteral("/duplicate-bench");
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    const std::int64_t bytes = bytesBelow(source);
    const double mebibytes = double(bytes) / (1024.0 * 1024.0);
    // Warm the page cache with a first copy of each kind.
    (void)timeCopyCommand(source, work + QStringLiteral("/warm"));
    QDir(work + QStringLiteral("/warm")).removeRecursively();

    double duplicateSeconds = 0, copySeconds = 0, syncedSeconds = 0;
    int runs = 0;
    for (auto _ : state) {
        const QString byCopy = work + QStringLiteral("/cp copy");
        const QString byTask = work + QStringLiteral("/task copy");
        const double copied = timeCopyCommand(source, byCopy);
        QDir(byCopy).removeRecursively();
        const double synced = timeCopyCommand(source, byCopy, true);
        QDir(byCopy).removeRecursively();
        std::string failure;
        const double duplicated = timeDuplicate(library, byTask, &failure);
        QDir(byTask).removeRecursively();
        if (copied < 0 || synced < 0 || duplicated < 0) {
            state.SkipWithError(duplicated >= 0 ? "cp -a failed" : ("the task failed: " + failure).c_str());
            break;
        }
        state.SetIterationTime(duplicated);
        duplicateSeconds += duplicated;
        copySeconds += copied;
        syncedSeconds += synced;
        ++runs;
    }
    QDir(work).removeRecursively();
    if (runs == 0)
        return;
    state.counters["MiB"] = mebibytes;
    state.counters["duplicate_MiBps"] = mebibytes * runs / duplicateSeconds;
    state.counters["cp_MiBps"] = mebibytes * runs / copySeconds;
    state.counters["throughput_ratio"] = copySeconds / duplicateSeconds;
    state.counters["synced_ratio"] = syncedSeconds / duplicateSeconds;
}
BENCHMARK(BM_DuplicateAgainstCopyCommand)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

} // namespace duplicatelibrarybench

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
