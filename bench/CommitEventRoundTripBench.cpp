// The Apple events a commit waits on, as a commit sends them: from a task
// (a VLOperation on the shared task queue, not the main thread), each event
// a CUAppleEventOperation run as a sub-operation (VLOperation's
// sendAppleEventAsync()), to the iPhoto stand-in launched with the real
// loader and plug-in on a small library:
//   - 'getd' of a photo's name, the photo addressed as the commit addresses
//     it (its proxy's unique-ID specifier): goal median at most 1 ms, 99th
//     percentile at most 5 ms;
//   - 'ADDK' of a new keyword through the plug-in, as the commit creates a
//     keyword: goal median at most 2 ms, 99th percentile at most 5 ms.
// Beside them, measured in the same run on the same thread (the machine is
// shared, so ratios matter): the same 'getd' as a sub-operation addressed by
// bundle identifier (so that no process-exit watch is made for it), and sent
// bare (AUAppleEvent::send), without the sub-operation around it.
//
//     dbus-run-session -- build-release/bench/CommitEventRoundTripBench [8.1.2|9.4.3]

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/VLScriptObject/VLPluginEvents.h"
#include "Varnel/Source/VLScriptObject/VLScriptObject.h"

#include "BenchCommit.h"
#include "BenchStatistics.h"
#include "BenchVarnelIPhoto.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUObjectSpecifier.h"

#include "Platform/Foundation/StandardPaths.h"

#include "tests/fixtures/LibraryBuilder.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <vector>

namespace commiteventroundtripbench {

using namespace std::chrono_literals;
using benchstatistics::percentile;

constexpr int GetDataRuns = 5000;
constexpr int NewKeywordRuns = 2000;
constexpr int WarmUpRuns = 50;

// One photo in one event, in the format of the installed version.
QString makeLibrary(const QString& version)
{
    const bool eight = version.startsWith(QLatin1String("8."));
    fixtures::LibraryDescription description;
    description.kind = eight ? fixtures::LibraryKind::IPhoto8 : fixtures::LibraryKind::IPhoto9;
    description.name = QStringLiteral("Alpha");
    description.extension = QStringLiteral("photolibrary");
    description.version = version;
    description.events = {{.id = 1, .name = QStringLiteral("Coast"), .date = fixtures::utcDate(2012, 5, 12), .keyPhoto = 1}};
    const fixtures::ImageFile original = fixtures::ImageFile::original(
        eight ? QStringLiteral("Originals/2012/Coast/IMG_0001.JPG") : QStringLiteral("Masters/2012/05/12/20120512-100000/IMG_0001.JPG"));
    description.photos.push_back({.id = 1, .name = QStringLiteral("Photo 1"), .date = fixtures::utcDate(2012, 5, 12, 10),
                                  .event = 1, .files = {original}});
    description.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"), .photos = {1}},
    };
    const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
    QDir().mkpath(where);
    return fixtures::LibraryBuilder::build(description, where).path;
}

// Milliseconds of each round trip, by kind.
struct Samples
{
    std::vector<double> getData, bundleGetData, bareGetData, newKeyword;
    QString failure;
};

// Opens the library with the plug-in as a commit does, then sends the events
// one by one on its own thread and times each.
class RoundTripTask : public VLOperation
{
public:
    RoundTripTask(std::shared_ptr<VLLibrary> library, AUObjectSpecifierPtr photoName, Samples& samples)
        : m_library(std::move(library)), m_photoName(std::move(photoName)), m_samples(samples)
    {
    }

    platform::Value performOperationWithError(platform::ErrorPtr* error) override
    {
        if (const platform::ErrorPtr opening = openLibrary(m_library, true)) {
            platform::setError(error, opening);
            return {};
        }
        const auto address = VLIPhotoAddress();
        // The same process by its bundle identifier: a sub-operation that
        // watches no process for its exit.
        const auto byBundle = AUAddress::addressWithBundleIdentifier(VLIPhotoBundleIdentifier);
        QElapsedTimer timer;
        const auto timed = [&](std::vector<double>& into, int runs, auto send) {
            for (int run = -WarmUpRuns; run < runs && m_samples.failure.isEmpty(); ++run) {
                timer.start();
                const QString failed = send(run);
                const double ms = double(timer.nsecsElapsed()) / 1e6;
                if (!failed.isEmpty())
                    m_samples.failure = failed;
                else if (run >= 0)
                    into.push_back(ms);
            }
        };
        // Interleaved in rounds, so that a busy spell of the machine falls on both kinds alike.
        constexpr int Rounds = 10;
        for (int round = 0; round < Rounds && m_samples.failure.isEmpty(); ++round) {
            timed(m_samples.getData, GetDataRuns / Rounds, [&](int) {
                platform::ErrorPtr failure;
                const auto reply = sendAppleEventAsync(AUAppleEvent::getDataEventToApp(address, m_photoName), &failure);
                return failure ? failure->localizedDescription() : reply ? QString() : QStringLiteral("no reply");
            });
            timed(m_samples.bundleGetData, GetDataRuns / Rounds, [&](int) {
                platform::ErrorPtr failure;
                const auto reply = sendAppleEventAsync(AUAppleEvent::getDataEventToApp(byBundle, m_photoName), &failure);
                return failure ? failure->localizedDescription() : reply ? QString() : QStringLiteral("no reply");
            });
            timed(m_samples.bareGetData, GetDataRuns / Rounds, [&](int) {
                const auto reply = AUAppleEvent::getDataEventToApp(address, m_photoName)->send();
                return reply && reply->replyErr() == 0 ? QString() : QStringLiteral("a bare 'getd' failed");
            });
            timed(m_samples.newKeyword, NewKeywordRuns / Rounds, [&](int run) {
                platform::ErrorPtr failure;
                (void)sendAppleEventAsync(
                    VLPluginEvents::newKeywordEvent(address, QStringLiteral("Keyword %1-%2").arg(round).arg(run + WarmUpRuns)), &failure);
                return failure ? failure->localizedDescription() : QString();
            });
        }
        return {};
    }

private:
    std::shared_ptr<VLLibrary> m_library;
    AUObjectSpecifierPtr m_photoName;
    Samples& m_samples;
};

void report(const char* what, const std::vector<double>& ms, double medianGoal, double p99Goal)
{
    const double median = percentile(ms, 0.5), p90 = percentile(ms, 0.9), p99 = percentile(ms, 0.99);
    std::printf("%-38s median %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms over %zu", what, median, p90, p99,
                percentile(ms, 1.0), ms.size());
    if (medianGoal > 0)
        std::printf(" (goals: median %.0f ms %s, p99 %.0f ms %s)", medianGoal, median <= medianGoal ? "met" : "NOT met", p99Goal,
                    p99 <= p99Goal ? "met" : "NOT met");
    std::printf("\n");
}

int run()
{
    const QStringList arguments = QCoreApplication::arguments();
    const QString version = arguments.size() > 1 ? arguments.at(1) : QStringLiteral("9.4.3");
    QTemporaryDir root;
    fixtures::ScopedUserFolders user(root.path());
    if (!benchcommit::prepareProgram(root.path(), version, QStringLiteral("com.quillfen.VarnelCommitEventRoundTripBench"),
                                     buildpaths::string("VARNEL_VARNLOADER_LIBRARY"), buildpaths::string("VARNEL_VARN_BUNDLE"),
                                     buildpaths::string("VARNEL_APPLICATIONS_DIR") + QStringLiteral("/iPhoto.app")))
        return 1;
    const QString alphaPath = makeLibrary(version);
    const auto manager = benchcommit::catalogueWithCurrentLibrary(alphaPath);
    const auto alpha = manager->activeLibrary();
    if (!alpha) {
        std::printf("the library could not be catalogued\n");
        return 1;
    }

    // The photo's proxy, made from the snapshot as the commit makes it.
    const auto archive = benchcommit::readSnapshot(alpha, version);
    VLPhoto* photo = archive ? archive->photoWithID(1) : nullptr;
    if (!photo) {
        std::printf("the library has no photo 1\n");
        return 1;
    }
    const auto photoName = AUObjectSpecifier::propertySpecifierWithContainer(photo->scriptObject()->specifier(), platform::fourCC("pnam"));

    std::printf("iPhoto %s with the plug-in; %d 'getd' and %d 'ADDK' from a task's thread, %d of each first not counted\n",
                qPrintable(version), GetDataRuns, NewKeywordRuns, WarmUpRuns);
    Samples samples;
    const auto task = std::make_shared<RoundTripTask>(alpha, photoName, samples);
    task->startInBackground();
    if (!platform::runMainLoopUntil([&] { return task->isFinished(); }, 600s)) {
        std::printf("the task did not finish\n");
        return 1;
    }
    if (const auto error = task->operationError()) {
        std::printf("the task failed: %s\n", qPrintable(error->description()));
        return 1;
    }
    if (!samples.failure.isEmpty()) {
        std::printf("a round trip failed: %s\n", qPrintable(samples.failure));
        return 1;
    }
    report("'getd' as a sub-operation", samples.getData, 1.0, 5.0);
    report("'ADDK' through the plug-in", samples.newKeyword, 2.0, 5.0);
    report("'getd' by bundle id, no exit watch", samples.bundleGetData, 0, 0);
    report("'getd' sent bare (baseline)", samples.bareGetData, 0, 0);
    // Whether a keyword costs more the more keywords the library holds.
    const std::size_t tenth = samples.newKeyword.size() / 10;
    std::printf("'ADDK' median of the first %zu keywords %.3f ms, of the last %zu %.3f ms\n", tenth,
                percentile({samples.newKeyword.begin(), samples.newKeyword.begin() + std::ptrdiff_t(tenth)}, 0.5), tenth,
                percentile({samples.newKeyword.end() - std::ptrdiff_t(tenth), samples.newKeyword.end()}, 0.5));
    (void)benchvarneliphoto::quitIPhoto();
    platform::Bundle::setMainBundlePath(QString());
    return 0;
}

} // namespace commiteventroundtripbench

int main(int argc, char** argv)
{
    return benchvarneliphoto::runProgram(argc, argv, [] { return commiteventroundtripbench::run(); });
}
