// What duplicate finding and library checksums wait for: the MD5 digest of a
// 1 GiB file through ZRMD5Operation, against the system's md5sum on the same
// file in the same run. The "ratio" counter is our time over md5sum's (1.0 is
// as fast; the goal is at most 1.1). The argument is the read size in bytes,
// so that the default 524,288-byte pieces can be set beside larger ones.
//
// The file is made under the build tree ("bench-tmp" beside this program) and
// removed at the end. Run: build-release/bench/MD5Bench

#include "ZRFoundation/ZRMD5Operation.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr qint64 FileSize = qint64(1) << 30;

QString& benchFilePath()
{
    static QString path;
    return path;
}

bool makeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    auto* words = reinterpret_cast<quint32*>(block.data());
    QRandomGenerator generator(1321);
    for (qint64 written = 0; written < FileSize; written += block.size()) {
        generator.fillRange(words, block.size() / 4);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

// md5sum's digest in hexadecimal, and its time in seconds; empty on failure.
QByteArray runMd5sum(const QString& path, double* seconds)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("md5sum"), {path});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return QByteArray();
    *seconds = timer.nsecsElapsed() / 1e9;
    return process.readAllStandardOutput().left(32);
}

QByteArray runOperation(const QString& path, std::uint64_t bufferSize, double* seconds)
{
    QElapsedTimer timer;
    timer.start();
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return QByteArray();
    auto operation = std::make_shared<ZRMD5Operation>(file, file->size());
    operation->setBufferSize(bufferSize);
    operation->start();
    *seconds = timer.nsecsElapsed() / 1e9;
    return operation->operationResult().toData().toHex();
}

void BM_MD5OfOneGiBFileAgainstMd5sum(benchmark::State& state)
{
    const QString& path = benchFilePath();
    const auto bufferSize = static_cast<std::uint64_t>(state.range(0));
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        double oursOnce = 0, theirsOnce = 0;
        const QByteArray reference = runMd5sum(path, &theirsOnce);
        const QByteArray digest = runOperation(path, bufferSize, &oursOnce);
        if (reference.isEmpty() || digest != reference) {
            state.SkipWithError("md5sum failed or the digests differ");
            break;
        }
        ours += oursOnce;
        theirs += theirsOnce;
        state.SetIterationTime(oursOnce);
    }
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
    state.counters["md5sum_s"] = theirs / std::max<double>(1, state.iterations());
    state.SetBytesProcessed(state.iterations() * FileSize);
}
BENCHMARK(BM_MD5OfOneGiBFileAgainstMd5sum)
    ->Arg(524288)
    ->Arg(4 << 20)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-tmp");
    QDir().mkpath(folder);
    benchFilePath() = folder + QStringLiteral("/md5-bench.bin");
    if (!makeFile(benchFilePath())) {
        QFile::remove(benchFilePath());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QFile::remove(benchFilePath());
    QDir().rmdir(folder);
    return 0;
}
