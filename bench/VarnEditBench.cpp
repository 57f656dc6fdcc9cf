// Giving photos their edited versions, as a commit does, and VarnEdit's start:
//   - 'EDIT' with a 5 MB file on iPhoto 9.4.3, each photo once (goal: median
//     under 50 ms), against a 'getd' round trip for one photo's name measured
//     in the same run (the machine is shared, so ratios matter);
//   - VarnEdit from its launch to its first answered open request (goal:
//     median under 200 ms).
//
//     dbus-run-session -- build-release/bench/VarnEditBench
//
// The iPhoto stand-in runs as its own process with the loader and the
// plug-in, on a copy of a generated iPhoto 9.4.3 library of 200 photos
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
#include "Platform/Processes/ApplicationRegistry.h"
#include "Platform/Processes/RunningApplications.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace varneditbench {

using platform::AEDescriptor;
using platform::fourCC;
namespace aetype = platform::aetype;

constexpr int EditedPhotos = 60;
constexpr int EditorStarts = 15;

using benchfolders::benchFolder;
using benchfolders::copyTree;

using benchvarn::event;
using benchvarn::failed;
using benchvarn::IPhoto;
using benchvarn::photoWithID;
using benchvarn::sendTo;
using benchvarn::typeDescriptor;

double medianMilliseconds(std::vector<double> times)
{
    return benchstatistics::median(std::move(times));
}

} // namespace varneditbench

int main(int argc, char** argv)
{
    using namespace varneditbench;
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "No D-Bus session bus: run under dbus-run-session.\n");
        return 2;
    }
    benchstatistics::printLoadAverage("before");

    fixtures::LargeLibrarySize size;
    size.photos = 200;
    size.events = 4;
    size.albums = 4;
    size.keywords = 4;
    size.namedFaces = 1;
    const QString cached = fixtures::cachedLargeLibrary(fixtures::largeIPhoto9Library(size), QStringLiteral("iphoto9-varn-edit"), benchFolder());
    QTemporaryDir scratch(benchFolder() + QStringLiteral("/varn-edit-XXXXXX"));
    const QString library = scratch.filePath(QStringLiteral("Edited"));
    if (!copyTree(cached, library)) {
        std::fprintf(stderr, "cannot copy the generated library\n");
        return 2;
    }
    // Varnel's copy of an edited image: 5 MB.
    const QString edited = scratch.filePath(QStringLiteral("edited.JPG"));
    {
        QFile file(edited);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        QByteArray bytes(5 * 1024 * 1024, '\0');
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        file.write(bytes);
    }

    IPhoto iPhoto(library);
    if (!iPhoto.start()) {
        std::fprintf(stderr, "the stand-in did not answer the plug-in's events\n");
        return 2;
    }
    const std::uint32_t all = fourCC("all ").value();
    const AEDescriptor every = AEDescriptor::create(aetype::AbsoluteOrdinal, &all, sizeof all);
    const AEDescriptor ids = iPhoto.send(event(
        fourCC("core"), fourCC("getd"),
        AEDescriptor::createObjectSpecifier(fourCC("prop"), AEDescriptor::createObjectSpecifier(fourCC("ipmr"), AEDescriptor(), fourCC("indx"), every),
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
    if (photos.size() < std::size_t(EditedPhotos)) {
        std::fprintf(stderr, "the library lists %zu photos\n", photos.size());
        return 2;
    }

    const AEDescriptor nameOfFirst =
        AEDescriptor::createObjectSpecifier(fourCC("prop"), photoWithID(photos.front()), fourCC("prop"), typeDescriptor(fourCC("pnam")));
    std::vector<double> baselineTimes;
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (failed(iPhoto.send(event(fourCC("core"), fourCC("getd"), nameOfFirst))))
            return 1;
        baselineTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::vector<double> editTimes;
    for (int i = 0; i < EditedPhotos; ++i) {
        AEDescriptor list = AEDescriptor::createList();
        list.putItem(0, photoWithID(photos[std::size_t(i)]));
        QElapsedTimer timer;
        timer.start();
        const AEDescriptor reply = iPhoto.send(event(fourCC("Varn"), fourCC("EDIT"), list, {{fourCC("PATH"), platform::aeTextDescriptor(edited)}}));
        editTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (failed(reply)) {
            const AEDescriptor* text = reply.itemForKey(fourCC("errs"));
            std::fprintf(stderr, "'EDIT' %d failed: %s\n", i, text ? qPrintable(platform::aeTextValue(*text).value_or(QString())) : "");
            return 1;
        }
    }

    // VarnEdit: launched with a file, then asked to open another until it answers.
    platform::ErrorPtr error;
    const auto varnEdit = platform::ApplicationRegistry::applicationAtPath(buildpaths::string("VARNEL_VARN_BUNDLE") + QStringLiteral("/Contents/Resources/VarnEdit.app"), &error);
    if (!varnEdit) {
        std::fprintf(stderr, "VarnEdit.app cannot be read\n");
        return 2;
    }
    std::vector<double> startTimes;
    AEDescriptor open = AEDescriptor::createAppleEvent(fourCC("aevt"), fourCC("odoc"), AEDescriptor(), 1, 0);
    AEDescriptor files = AEDescriptor::createList();
    files.putItem(0, AEDescriptor::create(fourCC("furl"), QUrl::fromLocalFile(edited).toEncoded()));
    open.putKeyedItem(aetype::KeyDirectObject, files);
    for (int i = 0; i < EditorStarts; ++i) {
        QElapsedTimer timer;
        timer.start();
        const pid_t pid = platform::RunningApplications::launch(*varnEdit, {edited}, {}, platform::LaunchFlags::Background, &error);
        if (pid == 0)
            return 1;
        bool answered = false;
        while (!answered && timer.elapsed() < 10000) {
            answered = !failed(sendTo(varnEdit->bundleIdentifier, open, 10));
            if (!answered)
                QThread::usleep(500);
        }
        startTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        sendTo(varnEdit->bundleIdentifier, event(fourCC("aevt"), fourCC("quit"), AEDescriptor()), 10);
        if (!answered || !platform::RunningApplications::waitForExit(pid, 10000)) {
            std::fprintf(stderr, "VarnEdit start %d: no answer or no end\n", i);
            return 1;
        }
    }

    const double baseline = medianMilliseconds(baselineTimes);
    const double edit = medianMilliseconds(editTimes);
    std::printf("'getd' of one photo's name (baseline): median %.3f ms\n", baseline);
    std::printf("'EDIT' with a 5 MB file, %d photos once each: median %.1f ms, 90th percentile %.1f ms (goal 50 ms), %.1f x baseline\n",
                EditedPhotos, edit, benchstatistics::percentile(editTimes, 0.9), baseline > 0 ? edit / baseline : 0);
    std::printf("VarnEdit from launch to its first answered open request: median %.1f ms, 90th percentile %.1f ms (goal 200 ms)\n",
                medianMilliseconds(startTimes), benchstatistics::percentile(startTimes, 0.9));
    benchstatistics::printLoadAverage("after");
    return 0;
}
