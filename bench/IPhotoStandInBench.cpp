// The iPhoto stand-in where Varnel waits on it, each against a baseline
// measured in the same run (the machine is shared, so ratios matter):
//   - 'getd' round trips for one photo's name (goal: median under 1 ms,
//     99th percentile under 5 ms), against the same round trip to the
//     stand-in skeleton;
//   - "photos.path" of an event of 10,000 photos in one event (goal: 250 ms);
//   - importing 1,000 JPEGs through 'core'/'cimp' until 'impo' is false
//     (goal: 15 s), against copying the same files.
//
//     dbus-run-session -- build-release/bench/IPhotoStandInBench
//
// The stand-in runs as its own process on a copy of a generated iPhoto 9.4.3
// library (built once below VARNEL_BENCH_FOLDER, a temporary folder when unset).

#include "BenchStatistics.h"
#include "BenchFolders.h"
#include "tests/fixtures/LargeLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AEScriptCommand.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/AppleEvents/AETypes.h"
#include "tests/support/BuildPaths.h"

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
#include <vector>

namespace iphotostandinbench {

using platform::AEDescriptor;
using platform::fourCC;
namespace aetype = platform::aetype;

constexpr int ImportCount = 1000;

using benchfolders::benchFolder;
using benchfolders::copyTree;

QTemporaryDir& scratch()
{
    static QTemporaryDir folder(benchFolder() + QStringLiteral("/iphoto-standin-XXXXXX"));
    return folder;
}

class Peer
{
public:
    Peer(const QString& executable, QStringList arguments, QString identifier)
        : m_identifier(std::move(identifier))
    {
        m_process.setProgram(executable);
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~Peer() { stop(); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
        // The bus name goes with the process.
        while (QDBusConnection::sessionBus().interface()->isServiceRegistered(m_identifier).value())
            QThread::msleep(5);
    }
    bool start()
    {
        m_process.start();
        QElapsedTimer waited;
        waited.start();
        while (!QDBusConnection::sessionBus().interface()->isServiceRegistered(m_identifier).value()) {
            if (waited.elapsed() > 60000 || m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(5);
        }
        return true;
    }
    AEDescriptor send(AEDescriptor event)
    {
        event.putAttribute(aetype::KeyAddress, AEDescriptor::create(aetype::BundleID, m_identifier.toUtf8()));
        AEDescriptor reply;
        if (platform::AESendMessage(event, &reply, platform::kAEWaitReply, 600 * 60) != platform::aestatus::NoError)
            return AEDescriptor();
        return reply;
    }

private:
    QString m_identifier;
    QProcess m_process;
};

AEDescriptor typeDescriptor(platform::FourCharCode code)
{
    const std::uint32_t value = code.value();
    return AEDescriptor::create(aetype::Type, &value, sizeof value);
}

AEDescriptor getEvent(const AEDescriptor& specifier)
{
    AEDescriptor event = AEDescriptor::createAppleEvent(fourCC("core"), fourCC("getd"), AEDescriptor(), 1, 0);
    event.putKeyedItem(aetype::KeyDirectObject, specifier);
    return event;
}

AEDescriptor nameOf(platform::FourCharCode cls, std::int64_t id)
{
    return AEDescriptor::createObjectSpecifier(fourCC("prop"),
                                               AEDescriptor::createObjectSpecifier(cls, AEDescriptor(), fourCC("ID  "),
                                                                                   platform::aeIntegerDescriptor(id)),
                                               fourCC("prop"), typeDescriptor(fourCC("pnam")));
}

bool failed(const AEDescriptor& reply)
{
    const AEDescriptor* number = reply.itemForKey(fourCC("errn"));
    return reply.type() == aetype::Null || (number && platform::aeIntegerValue(*number).value_or(0) != 0);
}

struct Distribution
{
    double median = 0;
    double p99 = 0;
};

Distribution roundTrips(Peer& peer, const AEDescriptor& specifier, int count)
{
    std::vector<double> microseconds;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        const AEDescriptor reply = peer.send(getEvent(specifier));
        microseconds.push_back(double(timer.nsecsElapsed()) / 1000.0);
        if (failed(reply)) {
            std::fprintf(stderr, "round trip %d failed: %s\n", i, qPrintable(reply.print()));
            return {};
        }
    }
    std::sort(microseconds.begin(), microseconds.end());
    return {microseconds[microseconds.size() / 2], microseconds[microseconds.size() * 99 / 100]};
}

bool importing(Peer& peer)
{
    const AEDescriptor reply = peer.send(getEvent(AEDescriptor::createObjectSpecifier(
        fourCC("prop"), AEDescriptor(), fourCC("prop"), typeDescriptor(fourCC("impo")))));
    const AEDescriptor* value = reply.itemForKey(aetype::KeyDirectObject);
    std::uint8_t flag = 1;
    if (value)
        value->getData(&flag, 1);
    return !failed(reply) && flag != 0;
}

QStringList importFiles()
{
    fixtures::LibraryDescription drop;
    drop.kind = fixtures::LibraryKind::Files;
    drop.name = QStringLiteral("Thousand");
    for (int i = 0; i < ImportCount; ++i)
        drop.looseFiles.push_back({.relativePath = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                                   .content = {.exifDate = fixtures::utcDate(2014, 1 + i % 12, 1 + i % 28, 12), .seed = i}});
    const QString path = fixtures::LibraryBuilder::build(drop, scratch().path()).path;
    QStringList paths;
    for (const fixtures::LooseFile& file : drop.looseFiles)
        paths << path + u'/' + file.relativePath;
    return paths;
}

} // namespace iphotostandinbench

int main(int argc, char** argv)
{
    using namespace iphotostandinbench;
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "No D-Bus session bus: run under dbus-run-session.\n");
        return 2;
    }
    benchstatistics::printLoadAverage("before");

    // A library of 10,000 photos in one event.
    fixtures::LargeLibrarySize size;
    size.photos = 10000;
    size.events = 1;
    size.albums = 20;
    const QString cached = fixtures::cachedLargeLibrary(fixtures::largeIPhoto9Library(size), QStringLiteral("iphoto9-one-event"), benchFolder());
    const QString library = scratch().filePath(QStringLiteral("Ten thousand"));
    if (!copyTree(cached, library)) {
        std::fprintf(stderr, "cannot copy the generated library\n");
        return 2;
    }

    Peer skeleton(buildpaths::string("VARNEL_SKELETON_EXECUTABLE"), {}, QStringLiteral("org.varnel.StandIn.Skeleton"));
    Peer iPhoto(buildpaths::string("VARNEL_IPHOTO_EXECUTABLE"), {QStringLiteral("-RootDirectory"), library}, QStringLiteral("com.apple.iPhoto"));
    if (!skeleton.start() || !iPhoto.start()) {
        std::fprintf(stderr, "a peer did not start\n");
        return 2;
    }
    // The first answer comes once the library is open.
    const AEDescriptor eventPhotos = AEDescriptor::createObjectSpecifier(
        fourCC("ipmr"), AEDescriptor::createObjectSpecifier(fourCC("ievt"), AEDescriptor(), fourCC("indx"), platform::aeIntegerDescriptor(1)),
        fourCC("indx"), [] {
            const std::uint32_t all = fourCC("all ").value();
            return AEDescriptor::create(aetype::AbsoluteOrdinal, &all, sizeof all);
        }());
    const AEDescriptor firstPhotoID = iPhoto.send(getEvent(AEDescriptor::createObjectSpecifier(
        fourCC("prop"), AEDescriptor::createObjectSpecifier(fourCC("ipmr"), AEDescriptor(), fourCC("indx"), platform::aeIntegerDescriptor(1)),
        fourCC("prop"), typeDescriptor(fourCC("ID  ")))));
    const AEDescriptor* idItem = firstPhotoID.itemForKey(aetype::KeyDirectObject);
    const std::int64_t photoID = idItem ? platform::aeIntegerValue(*idItem).value_or(0) : 0;

    const Distribution skeletonTrips = roundTrips(skeleton, nameOf(fourCC("ipal"), 1), 5000);
    const Distribution iPhotoTrips = roundTrips(iPhoto, nameOf(fourCC("ipmr"), photoID), 5000);
    std::printf("'getd' round trips (5000 each): skeleton median %.1f us p99 %.1f us; iPhoto stand-in (10,000 photos) median %.1f us "
                "p99 %.1f us; ratio of medians %.2f\n",
                skeletonTrips.median, skeletonTrips.p99, iPhotoTrips.median, iPhotoTrips.p99,
                skeletonTrips.median > 0 ? iPhotoTrips.median / skeletonTrips.median : 0);

    std::vector<double> pathTimes;
    int pathCount = 0;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        const AEDescriptor reply = iPhoto.send(getEvent(AEDescriptor::createObjectSpecifier(fourCC("prop"), eventPhotos, fourCC("prop"),
                                                                                            typeDescriptor(fourCC("ppth")))));
        pathTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        const AEDescriptor* paths = reply.itemForKey(aetype::KeyDirectObject);
        if (paths)
            paths->count(pathCount);
    }
    std::sort(pathTimes.begin(), pathTimes.end());
    std::printf("\"photos.path\" of one event: %d paths, median %.1f ms, worst %.1f ms (skeleton round trip = %.4f ms)\n", pathCount,
                pathTimes[pathTimes.size() / 2], pathTimes.back(), skeletonTrips.median / 1000.0);

    // Importing 1,000 JPEGs into a new library, against copying them.
    const QStringList files = importFiles();
    QElapsedTimer copyTimer;
    copyTimer.start();
    const QString copies = scratch().filePath(QStringLiteral("copies"));
    QDir().mkpath(copies);
    for (const QString& file : files)
        QFile::copy(file, copies + u'/' + QFileInfo(file).fileName());
    const double copySeconds = double(copyTimer.nsecsElapsed()) / 1e9;

    iPhoto.stop();
    Peer importer(buildpaths::string("VARNEL_IPHOTO_EXECUTABLE"), {QStringLiteral("-RootDirectory"), scratch().filePath(QStringLiteral("New"))},
                  QStringLiteral("com.apple.iPhoto"));
    if (!importer.start()) {
        std::fprintf(stderr, "the importing stand-in did not start\n");
        return 2;
    }
    importing(importer);  // its library is open
    AEDescriptor import = AEDescriptor::createAppleEvent(fourCC("core"), fourCC("cimp"), AEDescriptor(), 1, 0);
    AEDescriptor list = AEDescriptor::createList();
    for (const QString& file : files)
        list.putItem(0, platform::aeTextDescriptor(file));
    import.putKeyedItem(fourCC("impt"), list);
    import.putKeyedItem(fourCC("forc"), platform::aeIntegerDescriptor(1));
    QElapsedTimer importTimer;
    importTimer.start();
    if (failed(importer.send(import))) {
        std::fprintf(stderr, "the import was refused\n");
        return 2;
    }
    while (importing(importer))
        QThread::msleep(20);
    const double importSeconds = double(importTimer.nsecsElapsed()) / 1e9;
    AEDescriptor count = AEDescriptor::createAppleEvent(fourCC("core"), fourCC("cnte"), AEDescriptor(), 1, 0);
    count.putKeyedItem(fourCC("kocl"), typeDescriptor(fourCC("ipmr")));
    const AEDescriptor counted = importer.send(count);
    const AEDescriptor* photos = counted.itemForKey(aetype::KeyDirectObject);
    std::printf("import of %d JPEGs through 'cimp' until 'impo' is false: %lld photos in %.2f s; copying them: %.2f s; ratio %.1f\n",
                ImportCount, photos ? static_cast<long long>(platform::aeIntegerValue(*photos).value_or(-1)) : -1LL, importSeconds,
                copySeconds, copySeconds > 0 ? importSeconds / copySeconds : 0);
    benchstatistics::printLoadAverage("after");
    return 0;
}
