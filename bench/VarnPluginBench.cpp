// The plug-in where Varnel waits on it, each against a baseline measured in
// the same run (the machine is shared, so ratios matter):
//   - the iPhoto stand-in started with the loader and the plug-in until the
//     load report arrives here (goal: under 1 s), against the same stand-in
//     started without them until it answers its first event (the library
//     made once beforehand, so that both open the same one);
//   - a call of a host method the plug-in replaced (through the host
//     runtime and the plug-in's table), against the same call unreplaced.
//
//     dbus-run-session -- build-release/bench/VarnPluginBench

#include "StandIns/Host/HostInterface.h"
#include "StandIns/Host/HostRuntime.h"
#include "StandIns/iPhoto/ArchiveWinController.h"
#include "StandIns/iPhoto/PhotoDocument.h"

#include "BenchIPhotoEvents.h"
#include "BenchStatistics.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Processes/DistributedNotificationCenter.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace varnpluginbench {

constexpr int StartRuns = 10;
constexpr int CallRuns = 200000;

using benchstatistics::median;

const QString& benchLibrary()
{
    static QTemporaryDir libraries;
    static const QString path = libraries.filePath(QStringLiteral("iPhoto Library"));
    return path;
}

// Seconds from starting the stand-in until `ready`, or -1.
template <class Ready>
double timeStart(bool withPlugin, Ready ready, std::atomic<bool>& reported)
{
    QProcess process;
    process.setProgram(buildpaths::string("VARNEL_IPHOTO_EXECUTABLE"));
    process.setArguments({QStringLiteral("-RootDirectory"), benchLibrary()});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (withPlugin) {
        environment.insert(QStringLiteral("LD_PRELOAD"), buildpaths::string("VARNEL_VARNLOADER_LIBRARY"));
        environment.insert(QStringLiteral("VARN_BUNDLE_PATH"), buildpaths::string("VARNEL_VARN_BUNDLE"));
    }
    process.setProcessEnvironment(environment);
    reported = false;
    QElapsedTimer timer;
    timer.start();
    process.start();
    double seconds = -1;
    while (timer.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (ready()) {
            seconds = timer.nsecsElapsed() / 1e9;
            break;
        }
    }
    process.kill();
    process.waitForFinished();
    while (benchiphoto::iPhotoOnTheBus())
        QThread::msleep(5);
    return seconds;
}

void benchStart()
{
    std::atomic<bool> reported{false};
    const auto observer = platform::DistributedNotificationCenter::addObserver(
        QStringLiteral("com.quillfen.varn.load"), QString(), [&reported](const platform::DistributedNotification& notification) {
            if (notification.object == QLatin1String("success"))
                reported = true;
        });
    std::vector<double> bare, plugin;
    // The first start makes the library both open afterwards.
    timeStart(false, [] { return benchiphoto::iPhotoAnswersFirstEvent(); }, reported);
    for (int run = 0; run < StartRuns; ++run) {
        bare.push_back(timeStart(false, [] { return benchiphoto::iPhotoAnswersFirstEvent(); }, reported));
        plugin.push_back(timeStart(true, [&reported] { return reported.load(); }, reported));
    }
    if (std::count(plugin.begin(), plugin.end(), -1.0) || std::count(bare.begin(), bare.end(), -1.0)) {
        std::printf("start: a run did not finish (no report, or no answer)\n");
        return;
    }
    const double bareMedian = median(bare), pluginMedian = median(plugin);
    std::printf("start until the load report: median %.3f s (max %.3f s; goal 1 s); start until the first answer without the plug-in: "
                "median %.3f s; ratio %.2f\n",
                pluginMedian, *std::max_element(plugin.begin(), plugin.end()), bareMedian, bareMedian > 0 ? pluginMedian / bareMedian : 0);
}

VarnHostValue* benchTitle(void*, const VarnHostValue*, const VarnHostValue* const* arguments, size_t count)
{
    const VarnHostInterface& host = *standinhost::hostInterface();
    return host.retain(const_cast<VarnHostValue*>(count > 0 ? arguments[0] : nullptr));
}

double timeTitleCalls(const platform::Value& window)
{
    const platform::Value name(QStringLiteral("iPhoto Library"));
    QElapsedTimer timer;
    timer.start();
    std::size_t length = 0;
    for (int i = 0; i < CallRuns; ++i)
        length += standinhost::HostRuntime::send(window, QStringLiteral("windowTitleForDocumentDisplayName:"), {name}).toString().size();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (length != std::size_t(CallRuns) * name.toString().size())
        std::printf("calls: unexpected answers\n");
    return seconds;
}

void benchPatchedCall()
{
    auto document = std::make_shared<iphotostandin::PhotoDocument>();
    auto controller = std::make_shared<iphotostandin::ArchiveWinController>(document);
    const platform::Value window(std::static_pointer_cast<platform::Object>(controller));
    std::vector<double> host, patched;
    for (int round = 0; round < 5; ++round) {
        standinhost::HostRuntime::resetForTesting();
        host.push_back(timeTitleCalls(window));
        standinhost::hostInterface()->replaceMethod("ArchiveWinController", VarnHostInstanceMethod, "windowTitleForDocumentDisplayName:",
                                                    &benchTitle, nullptr);
        patched.push_back(timeTitleCalls(window));
    }
    const double hostCall = median(host) / CallRuns * 1e9, patchedCall = median(patched) / CallRuns * 1e9;
    std::printf("a replaced host method call: %.0f ns; the host's own: %.0f ns; ratio %.2f\n", patchedCall, hostCall,
                hostCall > 0 ? patchedCall / hostCall : 0);
}

} // namespace varnpluginbench

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchstatistics::printLoadAverage("before");
    varnpluginbench::benchPatchedCall();
    varnpluginbench::benchStart();
    benchstatistics::printLoadAverage("after");
    return 0;
}
