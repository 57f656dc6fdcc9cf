// Round trips of 'getd' to the stand-in skeleton in its own process: what a
// task waits for on every scripting call to the photo application.
//
//   dbus-run-session -- build-release/bench/AppleEventBench
//
// Besides Google Benchmark's mean, the run reports the median and 90th
// percentile of 10,000 single round trips and the resident memory before and
// after them. Goal: median under 1 ms.

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUObjectSpecifier.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString appleEventBenchIdentifier = QStringLiteral("org.varnel.StandIn.Skeleton");

double appleEventBenchResidentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

AUObjectSpecifierPtr appleEventBenchSpecifier()
{
    return AUObjectSpecifier::propertySpecifierWithContainer(
        AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, platform::fourCC("ipal"), platform::Value(1)),
        platform::fourCC("pnam"));
}

void BM_GetDataRoundTrip(benchmark::State& state)
{
    const auto address = AUAddress::addressWithBundleIdentifier(appleEventBenchIdentifier);
    const auto specifier = appleEventBenchSpecifier();
    for (auto _ : state) {
        auto reply = AUAppleEvent::getDataEventToApp(address, specifier)->send();
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_GetDataRoundTrip)->Unit(benchmark::kMicrosecond);

// 10,000 single round trips, timed one by one.
void appleEventBenchDistribution()
{
    const auto address = AUAddress::addressWithBundleIdentifier(appleEventBenchIdentifier);
    const auto specifier = appleEventBenchSpecifier();
    const double residentBefore = appleEventBenchResidentMiB();
    std::vector<double> microseconds;
    microseconds.reserve(10000);
    QElapsedTimer timer;
    for (int i = 0; i < 10000; ++i) {
        timer.start();
        auto reply = AUAppleEvent::getDataEventToApp(address, specifier)->send();
        microseconds.push_back(double(timer.nsecsElapsed()) / 1000.0);
        if (!reply || reply->replyErr() != 0) {
            std::fprintf(stderr, "round trip %d failed\n", i);
            return;
        }
    }
    const double residentAfter = appleEventBenchResidentMiB();
    std::sort(microseconds.begin(), microseconds.end());
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    std::printf("10000 'getd' round trips: median %.1f us, p90 %.1f us; resident %.1f MiB before, %.1f MiB after; "
                "load average %.2f %.2f %.2f\n",
                microseconds[microseconds.size() / 2], microseconds[microseconds.size() * 9 / 10], residentBefore,
                residentAfter, load[0], load[1], load[2]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "No D-Bus session bus: run under dbus-run-session.\n");
        return 2;
    }
    QProcess peer;
    peer.setProgram(buildpaths::string("VARNEL_SKELETON_EXECUTABLE"));
    peer.start();
    const QString name = appleEventBenchIdentifier;  // a valid bus name as it stands
    QElapsedTimer waited;
    waited.start();
    while (!QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value()) {
        if (waited.elapsed() > 10000 || peer.state() == QProcess::NotRunning) {
            std::fprintf(stderr, "The skeleton did not start.\n");
            return 2;
        }
        QThread::msleep(5);
    }
    appleEventBenchDistribution();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    peer.kill();
    peer.waitForFinished();
    return 0;
}
