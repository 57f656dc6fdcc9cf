// Caching "photos.path" of 10,000 photos through the scripting proxies, as
// the import and the commit ask iPhoto for its photos: two events (the
// photos as proxies, then all their paths) and 10,000 proxies made and
// filled. Against the iPhoto stand-in with the plug-in on a generated iPhoto
// 9.4.3 library of 10,000 photos in one event, both from the application and
// from the event (through the plug-in's roll proxies). Reports the median of
// ten runs (goal: 300 ms for the application's photos) and the memory each
// cached photo proxy holds, measured as resident memory over 10,000 of them.
//
//     dbus-run-session -- build-release/bench/ScriptProxyBench
//
// The library is built once below VARNEL_BENCH_FOLDER (a temporary folder
// when unset) and shared with IPhotoStandInBench.
//
// Measured in a Release tree on a shared 8-core machine at load 15: the
// application's photos 201-218 ms median, the event's 124-258 ms; about
// 1.3 KB resident per cached photo proxy with its path.

#include "BenchFolders.h"
#include "BenchMemory.h"
#include "BenchStatistics.h"
#include "tests/fixtures/LargeLibraries.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/CUCacheOperations.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"
#include "Varnel/Source/VLScriptObject/VLScriptEvent.h"
#include "Varnel/Source/VLScriptObject/VLScriptModelRegistration.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <cstdio>
#include <vector>

namespace scriptproxybench {

constexpr int Runs = 10;

// Milliseconds to cache the key path on a fresh proxy that `make` answers;
// the proxy last made is kept in `kept`. Negative when a run failed.
template <class Make>
std::vector<double> timeCaching(Make make, const QString& keyPath, std::shared_ptr<CUScriptObject>& kept, int& count)
{
    std::vector<double> milliseconds;
    for (int i = 0; i < Runs; ++i) {
        kept = make();
        if (!kept)
            return {};
        QElapsedTimer timer;
        timer.start();
        const auto operation = kept->operationToCacheKeyPath(keyPath);
        operation->start();
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (const auto error = operation->operationError()) {
            std::fprintf(stderr, "caching %s failed: %s\n", qPrintable(keyPath), qPrintable(error->description()));
            return {};
        }
        count = int(kept->cachedValueForKey(QStringLiteral("photos")).array().size());
    }
    return milliseconds;
}

} // namespace scriptproxybench

int main(int argc, char** argv)
{
    using namespace scriptproxybench;
    // iPhoto is found by bundle identifier among the built bundles.
    qputenv("VARNEL_APPLICATION_PATH", QByteArray(buildpaths::path("VARNEL_APPLICATIONS_FOLDER")));
    QCoreApplication app(argc, argv);
    if (const auto error = VLRegisterScriptModel()) {
        std::fprintf(stderr, "the scripting model cannot be registered: %s\n", qPrintable(error->description()));
        return 2;
    }
    benchstatistics::printLoadAverage("before");

    fixtures::LargeLibrarySize size;
    size.photos = 10000;
    size.events = 1;
    size.albums = 20;
    const QString cached =
        fixtures::cachedLargeLibrary(fixtures::largeIPhoto9Library(size), QStringLiteral("iphoto9-one-event"), benchfolders::benchFolder());
    QTemporaryDir scratch(benchfolders::benchFolder() + QStringLiteral("/script-proxy-XXXXXX"));
    const QString library = scratch.filePath(QStringLiteral("Ten thousand"));
    if (!benchfolders::copyTree(cached, library)) {
        std::fprintf(stderr, "cannot copy the generated library\n");
        return 2;
    }

    QProcess iPhoto;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), buildpaths::string("VARNEL_VARNLOADER_LIBRARY"));
    environment.insert(QStringLiteral("VARN_BUNDLE_PATH"), buildpaths::string("VARNEL_VARN_BUNDLE"));
    iPhoto.setProcessEnvironment(environment);
    iPhoto.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    iPhoto.start(buildpaths::string("VARNEL_IPHOTO_EXECUTABLE"), {QStringLiteral("-RootDirectory"), library});
    // Ready once the plug-in answers for the events.
    const auto address = AUAddress::addressWithBundleIdentifier(QStringLiteral("com.apple.iPhoto"));
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        platform::ErrorPtr error;
        const auto reply = AUAppleEvent::countEventToApp(address, nullptr, platform::fourCC("Vrol"))
                               ->sendWithMode(AUAppleEvent::kWaitReplyMode, 600, &error);
        if (!error && reply && !reply->replyError())
            break;
        if (waited.elapsed() > 120000 || iPhoto.state() == QProcess::NotRunning) {
            std::fprintf(stderr, "the stand-in did not start with the plug-in\n");
            return 2;
        }
        QThread::msleep(50);
    }

    std::shared_ptr<CUScriptObject> kept;
    int count = 0;
    const std::vector<double> fromApplication = timeCaching(
        [] { return std::static_pointer_cast<CUScriptObject>(VLScriptApplication::makeWithSpecifier(nullptr)); },
        QStringLiteral("photos.path"), kept, count);
    if (fromApplication.empty())
        return 2;
    std::printf("application \"photos.path\": %d photos, median %.1f ms, worst %.1f ms (goal 300 ms)\n", count,
                benchstatistics::median(fromApplication), *std::max_element(fromApplication.begin(), fromApplication.end()));

    // The one event, through the plug-in.
    const auto events = VLScriptApplication::makeWithSpecifier(nullptr);
    const auto listing = events->operationToCacheKeyPath(QStringLiteral("events"));
    listing->start();
    const auto event = events->eventsArray().empty() ? nullptr : events->eventsArray().front().objectAs<VLScriptEvent>();
    if (listing->operationError() || !event) {
        std::fprintf(stderr, "no event\n");
        return 2;
    }
    const std::vector<double> fromEvent = timeCaching(
        [&] { return CUScriptObject::scriptObjectWithSpecifier(event->specifier()); }, QStringLiteral("photos.path"), kept, count);
    if (fromEvent.empty())
        return 2;
    std::printf("event \"photos.path\" (roll proxy): %d photos, median %.1f ms, worst %.1f ms\n", count,
                benchstatistics::median(fromEvent), *std::max_element(fromEvent.begin(), fromEvent.end()));

    // Memory: 10,000 photos cached with their paths, held, against none.
    kept.reset();
    benchmemory::resetPeak();
    const double before = benchmemory::statusMebibytes("VmRSS:");
    auto held = VLScriptApplication::makeWithSpecifier(nullptr);
    const auto operation = held->operationToCacheKeyPath(QStringLiteral("photos.path"));
    operation->start();
    malloc_trim(0);
    const double after = benchmemory::statusMebibytes("VmRSS:");
    const std::size_t photos = held->photosArray().size();
    std::printf("memory: %zu cached photo proxies with paths hold %.2f MiB resident, %.0f bytes each (sizeof VLScriptPhoto %zu)\n",
                photos, after - before, photos ? (after - before) * 1024.0 * 1024.0 / double(photos) : 0.0, sizeof(VLScriptPhoto));

    iPhoto.kill();
    iPhoto.waitForFinished();
    benchstatistics::printLoadAverage("after");
    return 0;
}
