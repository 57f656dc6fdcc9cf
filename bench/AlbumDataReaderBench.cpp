// The album-data reader over the generated AlbumData.xml of 100,000 photos
// (3,000 events, 500 albums, 1,000 keywords, a face on every tenth photo),
// in one run against two baselines: xmllint's streaming tokenizing of the
// same file (`xmllint --noout --stream`, the floor of any XML reading), and
// a plain parse of the file into values. Counters give each time, the
// ratios parse/xmllint (goal: at most 3) and read/parse (goal: at most 2),
// and each stage's own peak resident memory against the file's size (goal
// for the read: under twice the file). Each time is given twice: wall clock
// (`_s`) and processor time, user and system (`_cpu_s`), with the ratios of
// both; on a shared machine the processor times are the steadier ones, as
// a stage waits less for the processor than its wall clock says. The
// library is built once below
// $VARNEL_BENCH_FOLDER (else a temporary folder) and reused.
// VARNEL_BENCH_PHOTOS sets another number of photos (events, albums,
// keywords and faces scaled with it), e.g. a small file for callgrind.
//
//     build/bench/AlbumDataReaderBench

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"
#include "VarnEntityClasses.h"
#include "tests/fixtures/LargeLibraries.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include "BenchMemory.h"
#include "BenchReaderMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

namespace albumdatareaderbench {

using benchmemory::statusMegabytes;

QString libraryPath()
{
    static const QString path = [] {
        const char* base = std::getenv("VARNEL_BENCH_FOLDER");
        static QTemporaryDir temporary;
        const QString folder = base ? QString::fromLocal8Bit(base) : temporary.path();
        fixtures::LargeLibrarySize size;
        const int photos = qEnvironmentVariableIntValue("VARNEL_BENCH_PHOTOS");
        if (photos <= 0 || photos == size.photos)
            return fixtures::cachedLargeLibrary(fixtures::largeAlbumDataLibrary(), QStringLiteral("albumdata-100k"),
                                                folder);
        const auto scaled = [&](int count) { return std::max(1, int(std::int64_t(count) * photos / size.photos)); };
        size.events = scaled(size.events);
        size.albums = scaled(size.albums);
        size.keywords = scaled(size.keywords);
        size.namedFaces = scaled(size.namedFaces);
        size.photos = photos;
        return fixtures::cachedLargeLibrary(fixtures::largeAlbumDataLibrary(size),
                                            QStringLiteral("albumdata-%1").arg(photos), folder);
    }();
    return path;
}

// Processor time of this process so far, user and system, in seconds.
double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Minor page faults of this process so far: fresh memory the stage touched,
// which this count gives the same on a busy machine as on an idle one.
double minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

// xmllint's streaming tokenizing of the file: seconds, and its peak in
// megabytes and processor seconds from /usr/bin/time; negative when it
// cannot run.
double runXmllint(const QString& xml, double* peakMegabytes, double* cpuSeconds)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    const bool timed = QFileInfo::exists(QStringLiteral("/usr/bin/time"));
    if (timed)
        process.start(QStringLiteral("/usr/bin/time"),
                      {QStringLiteral("-f"), QStringLiteral("%M %U %S"), QStringLiteral("xmllint"), QStringLiteral("--noout"),
                       QStringLiteral("--stream"), xml});
    else
        process.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--stream"), xml});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const QList<QByteArray> lines = process.readAllStandardError().trimmed().split('\n');
    const QList<QByteArray> fields = lines.last().trimmed().split(' ');
    *peakMegabytes = timed ? fields.value(0).toDouble() * 1024.0 / 1e6 : 0;  // KiB to MB
    *cpuSeconds = timed ? fields.value(1).toDouble() + fields.value(2).toDouble() : 0;
    return seconds;
}

void BM_ReadAlbumData100kAgainstPlainParse(benchmark::State& state)
{
    const QString path = libraryPath();
    const QString xml = QDir(path).filePath(QStringLiteral("AlbumData.xml"));
    double xmllintSeconds = 0, xmllintPeak = 0, parseSeconds = 0, readSeconds = 0, parsePeak = 0, readPeak = 0;
    double xmllintCPU = 0, parseCPU = 0, readCPU = 0, readStartMegabytes = 0, parseFaults = 0, readFaults = 0;
    std::uint64_t photos = 0;
    for (auto _ : state) {
        xmllintSeconds = runXmllint(xml, &xmllintPeak, &xmllintCPU);
        if (xmllintSeconds < 0) {
            state.SkipWithError("xmllint --stream failed (Debian package libxml2-utils)");
            return;
        }
        benchmemory::resetPeak();
        {
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = processorSeconds();
            const double faultsBefore = minorFaults();
            platform::ErrorPtr error;
            const platform::Value root = platform::readPropertyListFile(xml, nullptr, &error);
            parseSeconds = double(timer.nsecsElapsed()) / 1e9;
            parseCPU = processorSeconds() - cpuBefore;
            parseFaults = minorFaults() - faultsBefore;
            if (!root.isDictionary()) {
                state.SkipWithError("the plain parse failed");
                return;
            }
            parsePeak = statusMegabytes("VmHWM:");
        }
        benchmemory::resetPeak();
        readStartMegabytes = statusMegabytes("VmRSS:");
        auto library = std::make_shared<VLLibrary>();
        library->setName(QStringLiteral("Large"));
        library->setPath(path);
        auto archive = std::make_shared<VLArchive>(library);
        archive->setArchiveType(1);
        archive->setUseSQLiteStore(true);
        auto reader = std::make_shared<VLXMLLoadOperation>();
        benchreadermain::TimedRead read;
        const double cpuBefore = processorSeconds();
        const double faultsBefore = minorFaults();
        if (!benchreadermain::timeRead(state, *archive, reader, &read))
            return;
        readCPU = processorSeconds() - cpuBefore;
        readFaults = minorFaults() - faultsBefore;
        readSeconds = read.seconds;
        photos = read.photos;
        readPeak = read.peakMegabytes;
    }
    const double fileMegabytes = double(QFileInfo(xml).size()) / 1e6;
    state.counters["photos"] = double(photos);
    state.counters["file_MB"] = fileMegabytes;
    state.counters["xmllint_s"] = xmllintSeconds;
    state.counters["parse_s"] = parseSeconds;
    state.counters["read_s"] = readSeconds;
    state.counters["parse_over_xmllint"] = xmllintSeconds > 0 ? parseSeconds / xmllintSeconds : 0;
    state.counters["read_over_parse"] = parseSeconds > 0 ? readSeconds / parseSeconds : 0;
    state.counters["read_over_xmllint"] = xmllintSeconds > 0 ? readSeconds / xmllintSeconds : 0;
    state.counters["xmllint_cpu_s"] = xmllintCPU;
    state.counters["parse_cpu_s"] = parseCPU;
    state.counters["read_cpu_s"] = readCPU;
    state.counters["parse_over_xmllint_cpu"] = xmllintCPU > 0 ? parseCPU / xmllintCPU : 0;
    state.counters["read_over_parse_cpu"] = parseCPU > 0 ? readCPU / parseCPU : 0;
    state.counters["parse_minor_faults"] = parseFaults;
    state.counters["read_minor_faults"] = readFaults;
    state.counters["peakRSS_xmllint_MB"] = xmllintPeak;
    state.counters["peakRSS_parse_MB"] = parsePeak;
    state.counters["peakRSS_read_MB"] = readPeak;
    // What the process held when the read began (its code, libraries and caches).
    state.counters["RSS_before_read_MB"] = readStartMegabytes;
    state.counters["read_peak_over_file"] = fileMegabytes > 0 ? readPeak / fileMegabytes : 0;
}
BENCHMARK(BM_ReadAlbumData100kAgainstPlainParse)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace albumdatareaderbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "AlbumDataReaderBench");
}
