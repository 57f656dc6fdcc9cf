// What the find-libraries sheet waits for: walking a disk for library
// folders, against find(1) with the same tests and pruning over the same tree
// in the same run, cache warm for both.
//
// The tree holds VARNEL_BENCH_FOLDERS folders (100,000 unless set) in three
// levels, a file in every tenth, and 20 libraries among them: photolibrary
// and aplibrary packages and old folders holding "Library.iPhoto", each with
// image folders of its own that neither walk should enter, plus a backup
// folder that both skip. find runs as
//   find ROOT -xdev ( -type d ( -name *.photolibrary -o -name *.aplibrary )
//     -print -prune ) -o ( -type d -name Backups.backupdb -prune )
//     -o ( -name Library.iPhoto -printf %h\n )
// (find cannot prune a folder for what it holds, so it reads the insides of
// the old libraries, which the walk does not: a little more work for find).
// Counters:
//   find_ms, crawl_ms  mean time of one walk
//   speed_ratio        find's time over the walk's (goal: at least 0.5)
//
// The tree is made under the build tree ("bench-tmp" beside this program)
// and removed at the end. Run: build-release/bench/FindLibrariesBench

#include "Varnel/Source/Catalogue/VLLibraryFinderQuery.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <benchmark/benchmark.h>

#include <atomic>

namespace findlibrariesbench {

constexpr int LibraryCount = 20;

QString& root()
{
    static QString value;
    return value;
}

int setting(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Image folders inside a library, which a walk must not enter.
bool fillLibrary(const QString& library)
{
    for (int year = 0; year < 4; ++year)
        for (int month = 0; month < 12; ++month)
            if (!QDir().mkpath(QStringLiteral("%1/Masters/%2/%3").arg(library).arg(2008 + year).arg(month + 1)))
                return false;
    return touch(library + QStringLiteral("/AlbumData.xml"));
}

bool makeTree(const QString& top, int folders)
{
    root() = top;
    const int perLevel = 50;
    const int leavesPerMiddle = perLevel;
    const int middles = std::max(1, folders / leavesPerMiddle);
    int made = 0;
    for (int m = 0; m < middles && made < folders; ++m) {
        const QString middle = QStringLiteral("%1/Disk %2/Folder %3").arg(top).arg(m / perLevel).arg(m % perLevel);
        for (int leaf = 0; leaf < leavesPerMiddle && made < folders; ++leaf, ++made) {
            const QString folder = QStringLiteral("%1/Leaf %2").arg(middle).arg(leaf);
            if (!QDir().mkpath(folder))
                return false;
            if (made % 10 == 0 && !touch(folder + QStringLiteral("/notes.txt")))
                return false;
        }
    }
    // The libraries, spread over the tree.
    for (int i = 0; i < LibraryCount; ++i) {
        const int m = i * middles / LibraryCount;
        const QString middle = QStringLiteral("%1/Disk %2/Folder %3").arg(top).arg(m / perLevel).arg(m % perLevel);
        QString library;
        switch (i % 3) {
        case 0:
            library = QStringLiteral("%1/Library %2.photolibrary").arg(middle).arg(i);
            break;
        case 1:
            library = QStringLiteral("%1/Library %2.aplibrary").arg(middle).arg(i);
            break;
        default:
            library = QStringLiteral("%1/Old Library %2").arg(middle).arg(i);
            break;
        }
        if (!QDir().mkpath(library) || !fillLibrary(library))
            return false;
        if (i % 3 == 2 && !touch(library + QStringLiteral("/Library.iPhoto")))
            return false;
    }
    const QString backup = top + QStringLiteral("/Backups.backupdb/Mac/Latest/Saved.photolibrary");
    return QDir().mkpath(backup) && fillLibrary(backup);
}

// Seconds, or -1 when find fails or its finds differ in number.
double runFind()
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("find"),
                  {root(), QStringLiteral("-xdev"), QStringLiteral("("), QStringLiteral("-type"), QStringLiteral("d"),
                   QStringLiteral("("), QStringLiteral("-name"), QStringLiteral("*.photolibrary"), QStringLiteral("-o"),
                   QStringLiteral("-name"), QStringLiteral("*.aplibrary"), QStringLiteral(")"), QStringLiteral("-print"),
                   QStringLiteral("-prune"), QStringLiteral(")"), QStringLiteral("-o"), QStringLiteral("("),
                   QStringLiteral("-type"), QStringLiteral("d"), QStringLiteral("-name"),
                   QStringLiteral("Backups.backupdb"), QStringLiteral("-prune"), QStringLiteral(")"),
                   QStringLiteral("-o"), QStringLiteral("("), QStringLiteral("-name"), QStringLiteral("Library.iPhoto"),
                   QStringLiteral("-printf"), QStringLiteral("%h\\n"), QStringLiteral(")")});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    return lines.size() == LibraryCount ? seconds : -1;
}

double runCrawl()
{
    QElapsedTimer timer;
    timer.start();
    std::atomic<bool> stop{false};
    int found = 0;
    VLCrawlForLibraryFolders({root()}, [&](const QByteArray&) { ++found; }, {}, stop);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return found == LibraryCount ? seconds : -1;
}

void BM_FindLibrariesAgainstFind(benchmark::State& state)
{
    runFind();  // warms the cache for both
    runCrawl();
    double find = 0, crawl = 0;
    for (auto _ : state) {
        const double findOnce = runFind();
        const double crawlOnce = runCrawl();
        if (findOnce < 0 || crawlOnce < 0) {
            state.SkipWithError("find or the walk failed, or found other than 20 libraries");
            break;
        }
        find += findOnce;
        crawl += crawlOnce;
        state.SetIterationTime(crawlOnce);
    }
    const double runs = std::max<double>(1, double(state.iterations()));
    state.counters["find_ms"] = find / runs * 1000;
    state.counters["crawl_ms"] = crawl / runs * 1000;
    state.counters["speed_ratio"] = crawl > 0 ? find / crawl : 0;
}
BENCHMARK(BM_FindLibrariesAgainstFind)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace findlibrariesbench

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-tmp/Find Libraries");
    QDir(folder).removeRecursively();
    if (!findlibrariesbench::makeTree(folder, findlibrariesbench::setting("VARNEL_BENCH_FOLDERS", 100000))) {
        QDir(folder).removeRecursively();
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir(folder).removeRecursively();
    return 0;
}
