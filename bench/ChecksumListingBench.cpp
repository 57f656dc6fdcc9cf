// What the support request and the library archive wait for: a file listing
// of a library's image folders into its checksum database, against the
// system's md5sum over the same files in the same run (cache warm for both).
//
// The tree is shaped like a library's image folders: Masters/<year>/<month>/
// <roll>/IMG_nnnn.JPG with Previews and Thumbnails beside them. Its size is
// set by VARNEL_BENCH_FILES (10,000 unless set) and VARNEL_BENCH_MIB (2,048
// unless set). Counters:
//   first_ratio   first listing with a digest for every file over md5sum's
//                 time (goal: at most 1.2)
//   second_speedup md5sum's time over a second listing's, nothing changed
//   first_over_second the first listing's time over the second's (goal: at
//                 least 50)
//   threads       the digest threads of a listing: the processors this
//                 process may use (run under `taskset -c 0,1` for two)
//   first_one_thread_ms, parallel_speedup  the first listing with its digests
//                 on one thread, and its time over the first listing's
//                 (goal: at least 1.3 on two processors)
//
// The tree is made under the build tree ("bench-tmp" beside this program)
// and removed at the end. Run: build-release/bench/ChecksumListingBench

#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLFileListing.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace checksumlistingbench {

struct Tree
{
    QString root;
    QStringList files;
    std::int64_t bytes = 0;
};

Tree& tree()
{
    static Tree value;
    return value;
}

int setting(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

bool makeTree(const QString& root, int fileCount, std::int64_t totalBytes)
{
    Tree& made = tree();
    made.root = root;
    // Masters hold most of the bytes; previews a fifth of a master, thumbnails a little.
    const int masters = fileCount / 2;
    const std::int64_t masterSize = totalBytes * 8 / 10 / std::max(1, masters);
    const std::int64_t previewSize = totalBytes * 18 / 100 / std::max(1, fileCount * 3 / 10);
    const std::int64_t thumbnailSize = 20 * 1024;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 7919) >> 3);
    for (int i = 0; i < fileCount; ++i) {
        const int photo = i < masters ? i : (i < masters + fileCount * 3 / 10 ? i - masters : i - masters - fileCount * 3 / 10);
        const char* top = i < masters ? "Masters" : (i < masters + fileCount * 3 / 10 ? "Previews" : "Thumbnails");
        const std::int64_t size = i < masters ? masterSize : (i < masters + fileCount * 3 / 10 ? previewSize : thumbnailSize);
        const QString folder = QStringLiteral("%1/%2/%3/%4/%5/Roll %6")
                                   .arg(root, QString::fromLatin1(top))
                                   .arg(2008 + photo / 2000)
                                   .arg(photo / 200 % 12 + 1, 2, 10, QLatin1Char('0'))
                                   .arg(photo / 40 % 28 + 1, 2, 10, QLatin1Char('0'))
                                   .arg(photo / 40);
        if (!QDir().mkpath(folder))
            return false;
        const QString path = QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(photo, 4, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        block[0] = char(i);
        block[1] = char(i >> 8);
        for (std::int64_t written = 0; written < size;) {
            const std::int64_t piece = std::min<std::int64_t>(block.size(), size - written);
            if (file.write(block.constData(), piece) != piece)
                return false;
            written += piece;
        }
        made.files << path;
        made.bytes += size;
    }
    return true;
}

double runMd5sum()
{
    QElapsedTimer timer;
    timer.start();
    const QStringList& files = tree().files;
    for (qsizetype begin = 0; begin < files.size(); begin += 1000) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("md5sum"), files.mid(begin, 1000));
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

double runListing(bool digests, std::uint64_t* digestCount, int threads = 0)
{
    QElapsedTimer timer;
    timer.start();
    VLFileListing listing(tree().root);
    if (threads > 0)
        listing.setDigestThreadCount(threads);
    if (digests)
        listing.setShouldCalculateChecksumBlock([](const QUrl&) { return true; });
    if (listing.run())
        return -1;
    *digestCount = listing.digestsComputed();
    return timer.nsecsElapsed() / 1e9;
}

void BM_FileListingAgainstMd5sum(benchmark::State& state)
{
    runMd5sum();  // warms the cache for both
    double md5sum = 0, first = 0, second = 0, firstOneThread = 0;
    for (auto _ : state) {
        QFile::remove(VLChecksumDatabasePathForLibrary(tree().root));
        std::uint64_t firstDigests = 0, secondDigests = 0, oneThreadDigests = 0;
        const double md5sumOnce = runMd5sum();
        const double oneThreadOnce = runListing(true, &oneThreadDigests, 1);
        QFile::remove(VLChecksumDatabasePathForLibrary(tree().root));
        const double firstOnce = runListing(true, &firstDigests);
        const double secondOnce = runListing(true, &secondDigests);
        if (md5sumOnce < 0 || firstOnce < 0 || secondOnce < 0 || oneThreadOnce < 0
            || firstDigests != std::uint64_t(tree().files.size()) || oneThreadDigests != firstDigests
            || secondDigests != 0) {
            state.SkipWithError("md5sum or a listing failed");
            break;
        }
        md5sum += md5sumOnce;
        first += firstOnce;
        second += secondOnce;
        firstOneThread += oneThreadOnce;
        state.SetIterationTime(firstOnce);
    }
    state.counters["threads"] = VLFileListing(tree().root).digestThreadCount();
    state.counters["first_one_thread_ms"] = firstOneThread / std::max<double>(1, state.iterations()) * 1000;
    state.counters["parallel_speedup"] = first > 0 ? firstOneThread / first : 0;
    const double runs = std::max<double>(1, state.iterations());
    state.counters["md5sum_ms"] = md5sum / runs * 1000;
    state.counters["first_ms"] = first / runs * 1000;
    state.counters["second_ms"] = second / runs * 1000;
    state.counters["first_ratio"] = md5sum > 0 ? first / md5sum : 0;
    state.counters["second_speedup"] = second > 0 ? md5sum / second : 0;
    state.counters["first_over_second"] = second > 0 ? first / second : 0;
    state.counters["files"] = double(tree().files.size());
    state.SetBytesProcessed(state.iterations() * tree().bytes);
}
BENCHMARK(BM_FileListingAgainstMd5sum)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A listing with nothing changed since the last, alone, for profiling.
void BM_UnchangedListing(benchmark::State& state)
{
    std::uint64_t digests = 0;
    QFile::remove(VLChecksumDatabasePathForLibrary(tree().root));
    runListing(true, &digests);
    for (auto _ : state) {
        const double seconds = runListing(true, &digests);
        if (seconds < 0 || digests != 0) {
            state.SkipWithError("the listing failed or computed digests");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["files"] = double(tree().files.size());
}
BENCHMARK(BM_UnchangedListing)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace checksumlistingbench

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-tmp/Listing Library");
    QDir(folder).removeRecursively();
    const int files = checksumlistingbench::setting("VARNEL_BENCH_FILES", 10000);
    const std::int64_t bytes = std::int64_t(checksumlistingbench::setting("VARNEL_BENCH_MIB", 2048)) << 20;
    if (!checksumlistingbench::makeTree(folder, files, bytes)) {
        QDir(folder).removeRecursively();
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir(folder).removeRecursively();
    return 0;
}
