// Importing 1,000 photos as one event through VLImportOperation, as a commit
// imports a new event: the import command, the wait for iPhoto to finish,
// finding the new event and fetching and aligning its photos' paths. Goal:
// at most 15 s, mapping included. Measured on the iPhoto stand-in of 8.1.2
// (the files go through a folder of links named after the event) and of
// 9.4.3 (the files go as they are), each launched through the catalogue
// with the real loader and plug-in on an empty library; three imports each,
// into the same library.
//
// The import phase (the import operation alone) waits for iPhoto by polling
// its importing flag, first after 0.5 s; two more figures tell whose time
// the phase is, per import of one event, median of the three:
//   (a) this program's share: the phase less the waits between polls, as
//       they are set, and less the time the stand-in's handlers of the
//       phase's events ran, which it logs (goal: at most 50 ms), and beside
//       it the phase less the waits alone, the handlers' time in it; each round
//       also shows the phase less the waits by segment: counting iPhoto's
//       events, the import less the waits (the links, the command, the
//       polls), looking up the new event, mapping its photos, and what is
//       left; then each handler's time, and the processor time of the
//       thread the import runs on (its own work, without any waiting);
//   (b) the stand-in's import throughput: the bytes imported over the time
//       from its being asked to import to its importing flag turning false
//       (which it logs), against `cp -r` of the same files followed by
//       `sync -f` (syncfs) on the same disk, timed in the same run (goal: at
//       least 0.8 of it). Both start with the disk written up to date, so
//       that neither waits for the other's writes or this program's files.
//
//     dbus-run-session -- build-release/bench/ImportOperationBench

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLPluginWatcher.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLIPhotoLaunchEnvironment.h"
#include "Varnel/Source/Commit/VLImportOperation.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"
#include "Varnel/Source/VLScriptObject/VLScriptModelRegistration.h"

#include "ZRFoundation/ZRIndexMap.h"

#include "BenchFolders.h"
#include "BenchIPhotoEvents.h"
#include "BenchStatistics.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/fixtures/ImageFileWriter.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace importoperationbench {

using namespace std::chrono_literals;

constexpr int Photos = 1000;
constexpr int Rounds = 3;
constexpr double GoalSeconds = 15.0;
constexpr double OwnShareGoalSeconds = 0.050;
constexpr double ThroughputGoal = 0.8;

// The stand-in's lines, written to standard error, which it shares with
// this program: what it logged of its imports, in order.
QString g_standInLog;

// The stand-in's import times in seconds, from its log, in order.
std::vector<double> standInImportSeconds()
{
    QFile log(g_standInLog);
    std::vector<double> seconds;
    if (!log.open(QIODevice::ReadOnly))
        return seconds;
    static const QRegularExpression line(QStringLiteral("Imported (\\d+) photos in ([0-9.]+) ms"));
    for (auto match = line.globalMatch(QString::fromUtf8(log.readAll())); match.hasNext();) {
        const auto found = match.next();
        if (found.captured(1).toInt() > 0)
            seconds.push_back(found.captured(2).toDouble() / 1000);
    }
    return seconds;
}

// The time the stand-in's event handlers ran, in seconds, by what it logged
// from `offset` of its log on; each event and its milliseconds in `events`.
double standInHandlerSeconds(qint64 offset, QStringList* events)
{
    QFile log(g_standInLog);
    events->clear();
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return 0;
    static const QRegularExpression line(QStringLiteral("Handled (\\S+) in ([0-9.]+) ms"));
    double seconds = 0;
    for (auto match = line.globalMatch(QString::fromUtf8(log.readAll())); match.hasNext();) {
        const auto found = match.next();
        seconds += found.captured(2).toDouble() / 1000;
        *events << QStringLiteral("%1 %2").arg(found.captured(1)).arg(found.captured(2).toDouble(), 0, 'f', 1);
    }
    return seconds;
}

// Processor time of the calling thread so far, in seconds.
double threadProcessorSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Seconds of `cp -r` of the folder to a new one beside it and `sync -f` of
// the copy, the copy removed afterwards; negative on failure.
double copyAndSync(const QString& folder)
{
    const QString copy = folder + QStringLiteral("-copy");
    QDir(copy).removeRecursively();
    QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), folder});
    QElapsedTimer timer;
    timer.start();
    const int copied = QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), folder, copy});
    const int synced = QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), copy});
    const double seconds = timer.nsecsElapsed() / 1e9;
    QDir(copy).removeRecursively();
    return copied == 0 && synced == 0 ? seconds : -1;
}

using benchfolders::copyTree;

QString makeProgramBundle(const QString& folder)
{
    return benchfolders::makeProgramBundle(folder, buildpaths::string("VARNEL_VARNLOADER_LIBRARY"),
                                           buildpaths::string("VARNEL_VARN_BUNDLE"));
}

// The import operation, with the time of each of its segments.
class TimedImport : public VLImportOperation
{
public:
    using VLImportOperation::VLImportOperation;

    void beginSegment(const QString& name) override
    {
        if (!m_clock.isValid())
            m_clock.start();
        m_began[name] = m_clock.nsecsElapsed();
        VLImportOperation::beginSegment(name);
    }
    void endSegment(const QString& name) override
    {
        VLImportOperation::endSegment(name);
        m_seconds[name] = (m_clock.nsecsElapsed() - m_began[name]) / 1e9;
    }
    double secondsOf(const QString& segment) const
    {
        const auto found = m_seconds.find(segment);
        return found == m_seconds.end() ? 0.0 : found->second;
    }

private:
    QElapsedTimer m_clock;
    std::map<QString, qint64> m_began;
    std::map<QString, double> m_seconds;
};

// This program's share of an import by segment, in seconds: counting
// iPhoto's events, the import less the waits between polls (the links, the
// command and the polls), looking up the new event, mapping its photos, and
// what is left (the links' removal that outlasts the rest).
struct OwnShareParts
{
    double eventIDs = 0, import = 0, lookUp = 0, mapping = 0, rest = 0;
};

// Opens the library in iPhoto (waiting for the plug-in) with the commit's
// launch defaults; with files, then imports them as one event.
class ImportTask : public VLOperation
{
public:
    ImportTask(std::shared_ptr<VLLibrary> library, QStringList paths) : m_library(std::move(library)), m_paths(std::move(paths))
    {
    }
    platform::ValueDictionary iPhotoUserDefaults() const override
    {
        return {{QStringLiteral("varnSkipDupeCheck"), platform::Value(QStringLiteral("YES"))},
                {QStringLiteral("AutoSplitNonCameraImport"), platform::Value(QStringLiteral("NO"))}};
    }
    platform::Value performOperationWithError(platform::ErrorPtr* error) override
    {
        if (const auto opening = openLibrary(m_library, true)) {
            platform::setError(error, opening);
            return {};
        }
        if (m_paths.isEmpty())
            return {};
        const auto import =
            std::make_shared<TimedImport>(std::make_shared<VLScriptApplication>(), m_paths, QStringLiteral("Bench"));
        const qint64 logOffset = QFileInfo(g_standInLog).size();
        const double processorBefore = threadProcessorSeconds();
        QElapsedTimer timer;
        timer.start();
        platform::Value result = performSubOperation(import, 0.0f, error);
        phaseSeconds = timer.nsecsElapsed() / 1e9;
        processorSeconds = threadProcessorSeconds() - processorBefore;
        // Each handler has run, and logged, before its reply came.
        standInSeconds = standInHandlerSeconds(logOffset, &standInEvents);
        pollWaitSeconds = import->pollWaitSeconds();
        parts.eventIDs = import->secondsOf(QStringLiteral("cacheEventIDs"));
        parts.import = import->secondsOf(QStringLiteral("importPhotos")) - pollWaitSeconds;
        parts.lookUp = import->secondsOf(QStringLiteral("retrieveImportedEvent"));
        parts.mapping = import->secondsOf(QStringLiteral("mapPhotos"));
        parts.rest = phaseSeconds - pollWaitSeconds - parts.eventIDs - parts.import - parts.lookUp - parts.mapping;
        return result;
    }

    double phaseSeconds = 0;
    double pollWaitSeconds = 0;
    // The processor time of the thread the import runs on.
    double processorSeconds = 0;
    // The stand-in's handlers of the phase's events: its work, waited on.
    double standInSeconds = 0;
    QStringList standInEvents;
    OwnShareParts parts;

private:
    std::shared_ptr<VLLibrary> m_library;
    QStringList m_paths;
};

// Seconds of the task, or -1 when it failed; the number of photos mapped.
double runTask(const std::shared_ptr<ImportTask>& task, std::uint64_t* mapped)
{
    QElapsedTimer timer;
    timer.start();
    task->startInBackground();
    if (!platform::runMainLoopUntil([&] { return task->isFinished(); }, 600s))
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (const auto error = task->operationError()) {
        std::printf("the task failed: %s\n", qPrintable(error->description()));
        return -1;
    }
    if (mapped) {
        const platform::ValueDictionary result = task->operationResult().dictionary();
        const auto found = result.find(VLImportOperation::PhotoIndexMapKey);
        const auto map = found == result.end() ? nullptr : found->second.objectAs<ZRIndexMap>();
        *mapped = map ? map->count() : 0;
    }
    return seconds;
}

int runVersion(const QString& root, const QString& version, const QStringList& files, std::int64_t bytes)
{
    const QString applications = root + QStringLiteral("/Applications-") + version;
    if (!benchfolders::installIPhoto(buildpaths::string("VARNEL_APPLICATIONS_DIR") + QStringLiteral("/iPhoto.app"), applications, version)) {
        std::printf("iPhoto %s could not be installed\n", qPrintable(version));
        return 1;
    }
    qputenv("VARNEL_APPLICATION_PATH", QFile::encodeName(applications));
    VLResetIPhotoLaunchEnvironmentForTesting();

    fixtures::LibraryDescription description;
    description.kind = version.startsWith(QLatin1String("8.")) ? fixtures::LibraryKind::IPhoto8 : fixtures::LibraryKind::IPhoto9;
    description.name = QStringLiteral("Import %1").arg(version);
    description.extension = QStringLiteral("photolibrary");
    description.version = version;
    const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
    QDir().mkpath(where);
    const QString libraryPath = fixtures::LibraryBuilder::build(description, where).path;
    fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml, {{"RootDirectory", platform::Value(libraryPath)}});
    VLLibraryManager::resetSharedManagerForTesting();
    const auto manager = VLLibraryManager::create();
    manager->setAutosave(false);
    const auto library = manager->activeLibrary();
    if (!library) {
        std::printf("the library could not be catalogued\n");
        return 1;
    }
    if (runTask(std::make_shared<ImportTask>(library, QStringList()), nullptr) < 0)
        return 1;

    std::vector<double> seconds, ownShares, lessWaits, processorShares, copySeconds;
    const std::size_t importsBefore = standInImportSeconds().size();
    for (int round = 0; round < Rounds; ++round) {
        std::uint64_t mapped = 0;
        // The stand-in's one wait for the disk covers everything written to
        // it: the files this program wrote or copied before are on it first,
        // as they are before the copy it is compared with.
        QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), root});
        const auto task = std::make_shared<ImportTask>(library, files);
        const double taken = runTask(task, &mapped);
        if (taken < 0)
            return 1;
        ownShares.push_back(task->phaseSeconds - task->pollWaitSeconds - task->standInSeconds);
        lessWaits.push_back(task->phaseSeconds - task->pollWaitSeconds);
        std::printf("iPhoto %s round %d: task %.3f s, import phase %.3f s, waits between polls %.3f s, "
                    "less the waits %.1f ms (event ids %.1f, import less the waits %.1f, looking up the event %.1f, "
                    "mapping %.1f, the rest %.1f), of which the stand-in's handlers %.1f ms (%s): own share %.1f ms, "
                    "the import thread's processor time %.1f ms\n",
                    qPrintable(version), round + 1, taken, task->phaseSeconds, task->pollWaitSeconds,
                    (task->phaseSeconds - task->pollWaitSeconds) * 1000, task->parts.eventIDs * 1000,
                    task->parts.import * 1000, task->parts.lookUp * 1000, task->parts.mapping * 1000, task->parts.rest * 1000,
                    task->standInSeconds * 1000, qPrintable(task->standInEvents.join(QStringLiteral(", "))),
                    (task->phaseSeconds - task->pollWaitSeconds - task->standInSeconds) * 1000,
                    task->processorSeconds * 1000);
        processorShares.push_back(task->processorSeconds);
        copySeconds.push_back(copyAndSync(QDir::cleanPath(QFileInfo(files.front()).path() + QStringLiteral("/.."))));
        if (mapped != std::uint64_t(files.size())) {
            std::printf("iPhoto %s: %llu of %lld photos mapped\n", qPrintable(version), static_cast<unsigned long long>(mapped),
                        static_cast<long long>(files.size()));
            return 1;
        }
        seconds.push_back(taken);
    }
    const double median = benchstatistics::median(seconds);
    std::printf("iPhoto %s: %d photos as one event, median %.2f s (%.0f photos/s), %.2f of the %.0f s goal\n",
                qPrintable(version), Photos, median, Photos / median, median / GoalSeconds, GoalSeconds);
    const auto spread = [](std::vector<double> values, double scale, int decimals = 1) {
        std::sort(values.begin(), values.end());
        return QStringLiteral("%1/%2/%3")
            .arg(values.front() * scale, 0, 'f', decimals)
            .arg(benchstatistics::median(values) * scale, 0, 'f', decimals)
            .arg(values.back() * scale, 0, 'f', decimals);
    };
    const double ownShare = benchstatistics::median(ownShares);
    std::printf("iPhoto %s (a): own share of the import phase min/median/max %s ms per event, goal %.0f ms: %s\n",
                qPrintable(version), qPrintable(spread(ownShares, 1000)), OwnShareGoalSeconds * 1000,
                ownShare <= OwnShareGoalSeconds ? "met" : "NOT met");
    std::printf("iPhoto %s (a): the import phase less the waits between polls alone (the stand-in's handlers in it) "
                "min/median/max %s ms per event\n",
                qPrintable(version), qPrintable(spread(lessWaits, 1000)));
    std::printf("iPhoto %s (a): the import thread's processor time in the phase min/median/max %s ms per event\n",
                qPrintable(version), qPrintable(spread(processorShares, 1000)));
    std::vector<double> standIn = standInImportSeconds();
    standIn.erase(standIn.begin(), standIn.begin() + std::ptrdiff_t(std::min(importsBefore, standIn.size())));
    if (standIn.size() != std::size_t(Rounds) || std::any_of(copySeconds.begin(), copySeconds.end(), [](double s) { return s < 0; })) {
        std::printf("iPhoto %s (b): the stand-in logged %zu imports of %d; cp and sync %s\n", qPrintable(version), standIn.size(),
                    Rounds, std::any_of(copySeconds.begin(), copySeconds.end(), [](double s) { return s < 0; }) ? "failed" : "ran");
        return 1;
    }
    std::vector<double> ratios;
    for (int round = 0; round < Rounds; ++round)
        ratios.push_back(copySeconds[std::size_t(round)] / standIn[std::size_t(round)]);
    const double megabytes = double(bytes) / 1e6;
    std::vector<double> standInRates, copyRates;
    for (int round = 0; round < Rounds; ++round) {
        standInRates.push_back(megabytes / standIn[std::size_t(round)]);
        copyRates.push_back(megabytes / copySeconds[std::size_t(round)]);
    }
    const double ratio = benchstatistics::median(ratios);
    std::printf("iPhoto %s (b): %.1f MB; stand-in import min/median/max %s MB/s (%s ms), cp -r + syncfs %s MB/s (%s ms); "
                "ratio min/median/max %s, goal %.1f: %s\n",
                qPrintable(version), megabytes, qPrintable(spread(standInRates, 1)), qPrintable(spread(standIn, 1000)),
                qPrintable(spread(copyRates, 1)), qPrintable(spread(copySeconds, 1000)), qPrintable(spread(ratios, 1, 2)),
                ThroughputGoal, ratio >= ThroughputGoal ? "met" : "NOT met");

    benchiphoto::sendToIPhoto(platform::fourCC("aevt"), platform::fourCC("quit"));
    platform::runMainLoopUntil([] { return !benchiphoto::iPhotoOnTheBus(); }, 60s);
    return median <= GoalSeconds ? 0 : 3;
}

int run()
{
    QTemporaryDir root;
    fixtures::ScopedUserFolders user(root.path());
    // Registered from this program's own resources, before the bundle moves.
    if (const auto error = VLRegisterScriptModel()) {
        std::printf("the scripting model: %s\n", qPrintable(error->description()));
        return 1;
    }
    // Listening before iPhoto starts, as at the application's start-up.
    (void)VLPluginWatcher::sharedWatcher();
    platform::Bundle::setMainBundlePath(makeProgramBundle(root.filePath(QStringLiteral("Program"))));
    platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelImportBench"));
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(std::int64_t(60)), QStringLiteral("iPhotoTimeout"));
    qputenv("TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("tmp"))));
    QDir().mkpath(root.filePath(QStringLiteral("tmp")));

    // 1,000 small JPEGs of their own bytes, in two folders, names repeating across them.
    QStringList files;
    std::int64_t bytes = 0;
    for (int i = 0; i < Photos; ++i) {
        const QString path = root.filePath(QStringLiteral("drops/%1/IMG_%2.JPG").arg(i % 2).arg(i / 2, 4, 10, QLatin1Char('0')));
        QDir().mkpath(QFileInfo(path).path());
        fixtures::FileContent content;
        content.kind = fixtures::ContentKind::Jpeg;
        content.exifDate = fixtures::utcDate(2012, 7, 1 + i / 200, 8, (i / 60) % 60, i % 60);
        content.seed = i + 1;
        QFile file(path);
        const QByteArray written = fixtures::fileContentBytes(content, QString::number(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(written) < 0)
            return 1;
        bytes += written.size();
        files << path;
    }

    // The stand-in's import lines reach this file through the standard error it inherits.
    g_standInLog = root.filePath(QStringLiteral("standin.log"));
    qputenv("QT_LOGGING_RULES", QByteArrayLiteral("varnel.standin.iphoto.import.info=true;varnel.standin.events.info=true"));
    std::fflush(stderr);
    const int savedError = ::dup(2);
    const int logFile = ::open(QFile::encodeName(g_standInLog).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFile >= 0) {
        ::dup2(logFile, 2);
        ::close(logFile);
    }
    const auto restoreError = qScopeGuard([savedError] {
        std::fflush(stderr);
        ::dup2(savedError, 2);
        ::close(savedError);
    });

    benchstatistics::printLoadAverage("before");
    int status = 0;
    for (const QString& version : {QStringLiteral("8.1.2"), QStringLiteral("9.4.3")}) {
        const int result = runVersion(root.path(), version, files, bytes);
        if (result == 1)
            return 1;
        status = std::max(status, result);
    }
    benchstatistics::printLoadAverage("after");
    return status;
}

} // namespace importoperationbench

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "No D-Bus session bus: run under dbus-run-session.\n");
        return 2;
    }
    return importoperationbench::run();
}
