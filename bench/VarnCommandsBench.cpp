// The plug-in's commands as a commit sends them to iPhoto, each against a
// round trip of 'getd' for one photo's name measured in the same run (the
// machine is shared, so ratios matter):
//   - 'ADDK' of a new keyword (goal: median under 2 ms);
//   - 'ASSK' of 3 keywords to one photo (goal: median under 5 ms);
//   - 'ADD ' of 250 photos to an album (goal: median under 150 ms).
//
//     dbus-run-session -- build-release/bench/VarnCommandsBench
//
// The iPhoto stand-in runs as its own process with the loader and the
// plug-in, on a copy of a generated iPhoto 9.4.3 library of 1,000 photos
// (built once below VARNEL_BENCH_FOLDER, a temporary folder when unset).

#include "BenchFolders.h"
#include "BenchStatistics.h"
#include "BenchVarnIPhoto.h"
#include "tests/fixtures/LargeLibraries.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AEScriptCommand.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/AppleEvents/AETypes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace varncommandsbench {

using platform::AEDescriptor;
using platform::fourCC;
namespace aetype = platform::aetype;

constexpr int AddPhotoCount = 250;

using benchfolders::benchFolder;
using benchfolders::copyTree;

using benchvarn::event;
using benchvarn::failed;
using benchvarn::IPhoto;
using benchvarn::list;
using benchvarn::named;
using benchvarn::photoWithID;
using benchvarn::text;
using benchvarn::typeDescriptor;

// Median milliseconds of `runs` timed calls of `body` (each answering whether
// it succeeded), with `prepare` run untimed before each; -1 on a failure.
double medianMilliseconds(int runs, const std::function<bool(int)>& body, const std::function<bool(int)>& prepare = {})
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare && !prepare(i))
            return -1;
        QElapsedTimer timer;
        timer.start();
        const bool ok = body(i);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!ok) {
            std::fprintf(stderr, "run %d failed\n", i);
            return -1;
        }
    }
    return benchstatistics::median(std::move(times));
}

} // namespace varncommandsbench

int main(int argc, char** argv)
{
    using namespace varncommandsbench;
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "No D-Bus session bus: run under dbus-run-session.\n");
        return 2;
    }
    benchstatistics::printLoadAverage("before");

    fixtures::LargeLibrarySize size;
    size.photos = 1000;
    size.events = 10;
    size.albums = 20;
    size.keywords = 20;
    size.namedFaces = 2;
    const QString cached = fixtures::cachedLargeLibrary(fixtures::largeIPhoto9Library(size), QStringLiteral("iphoto9-varn-commands"), benchFolder());
    QTemporaryDir scratch(benchFolder() + QStringLiteral("/varn-commands-XXXXXX"));
    const QString library = scratch.filePath(QStringLiteral("Thousand"));
    if (!copyTree(cached, library)) {
        std::fprintf(stderr, "cannot copy the generated library\n");
        return 2;
    }
    IPhoto iPhoto(library);
    if (!iPhoto.start()) {
        std::fprintf(stderr, "the stand-in did not answer the plug-in's events\n");
        return 2;
    }
    // The photos' unique IDs.
    const AEDescriptor every = [] {
        const std::uint32_t all = fourCC("all ").value();
        return AEDescriptor::create(aetype::AbsoluteOrdinal, &all, sizeof all);
    }();
    const AEDescriptor ids = iPhoto.send(event(fourCC("core"), fourCC("getd"),
                                               AEDescriptor::createObjectSpecifier(fourCC("prop"),
                                                                                   AEDescriptor::createObjectSpecifier(fourCC("ipmr"), AEDescriptor(),
                                                                                                                       fourCC("indx"), every),
                                                                                   fourCC("prop"), typeDescriptor(fourCC("ID  ")))));
    std::vector<std::int64_t> photos;
    if (const AEDescriptor* items = ids.itemForKey(aetype::KeyDirectObject)) {
        std::int32_t count = 0;
        items->count(count);
        for (std::int32_t i = 1; i <= count; ++i) {
            if (const AEDescriptor* item = items->itemAt(i))
                photos.push_back(platform::aeIntegerValue(*item).value_or(0));
        }
    }
    if (photos.size() < std::size_t(AddPhotoCount)) {
        std::fprintf(stderr, "the library lists %zu photos\n", photos.size());
        return 2;
    }

    const AEDescriptor nameOfFirst = AEDescriptor::createObjectSpecifier(fourCC("prop"), photoWithID(photos.front()), fourCC("prop"),
                                                                         typeDescriptor(fourCC("pnam")));
    const double baseline =
        medianMilliseconds(500, [&](int) { return !failed(iPhoto.send(event(fourCC("core"), fourCC("getd"), nameOfFirst))); });

    const double newKeyword = medianMilliseconds(500, [&](int i) {
        return !failed(iPhoto.send(event(fourCC("Varn"), fourCC("ADDK"), text(QStringLiteral("Bench keyword %1").arg(i)))));
    });
    const AEDescriptor threeKeywords = list({named(fourCC("ikwd"), QStringLiteral("Bench keyword 0")), named(fourCC("ikwd"), QStringLiteral("Bench keyword 1")),
                                             named(fourCC("ikwd"), QStringLiteral("Bench keyword 2"))});
    const double assign = medianMilliseconds(200, [&](int i) {
        return !failed(iPhoto.send(
            event(fourCC("Varn"), fourCC("ASSK"), threeKeywords, {{fourCC("PHOT"), photoWithID(photos[std::size_t(i) % photos.size()])}})));
    });
    std::vector<AEDescriptor> specifiers;
    for (int i = 0; i < AddPhotoCount; ++i)
        specifiers.push_back(photoWithID(photos[std::size_t(i)]));
    const AEDescriptor twoHundredFifty = list(specifiers);
    const double add = medianMilliseconds(
        11,
        [&](int i) {
            return !failed(iPhoto.send(event(fourCC("Varn"), fourCC("ADD "), twoHundredFifty,
                                                     {{fourCC("to  "), named(fourCC("ipal"), QStringLiteral("Bench album %1").arg(i))}})));
        },
        [&](int i) {
            return !failed(iPhoto.send(event(fourCC("Varn"), fourCC("NEWA"), text(QStringLiteral("Bench album %1").arg(i)))));
        });

    std::printf("'getd' of one photo's name (baseline): median %.3f ms\n", baseline);
    std::printf("'ADDK' of a new keyword: median %.3f ms (goal 2 ms), %.1f x baseline\n", newKeyword,
                baseline > 0 ? newKeyword / baseline : 0);
    std::printf("'ASSK' of 3 keywords to one photo: median %.3f ms (goal 5 ms), %.1f x baseline\n", assign, baseline > 0 ? assign / baseline : 0);
    std::printf("'ADD ' of %d photos to a new album: median %.1f ms (goal 150 ms), %.1f x baseline\n", AddPhotoCount, add,
                baseline > 0 ? add / baseline : 0);
    benchstatistics::printLoadAverage("after");
    return newKeyword < 0 || assign < 0 || add < 0 ? 1 : 0;
}
