// Switching iPhoto between two libraries as a task does before its work:
// each cycle is one openLibrary(library, true) on the iPhoto stand-in
// launched with the real loader and plug-in (quit, switch, launch with the
// loader, the plug-in's load report). Goal: at most 2 s per cycle. The
// baseline, measured in the same run since the machine is shared: the bare
// stand-in quit by a plain quit event and started by hand with the other
// library until it answers its first event.
//
//     dbus-run-session -- build-release/bench/IPhotoOpenCycleBench

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLIPhotoLaunchEnvironment.h"

#include "BenchFolders.h"
#include "BenchIPhotoEvents.h"
#include "BenchStatistics.h"
#include "BenchVarnelIPhoto.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace iphotoopencyclebench {

using namespace std::chrono_literals;

constexpr int Cycles = 10;

using benchstatistics::median;

QString makeProgramBundle(const QString& folder)
{
    return benchfolders::makeProgramBundle(folder, buildpaths::string("VARNEL_VARNLOADER_LIBRARY"),
                                           buildpaths::string("VARNEL_VARN_BUNDLE"));
}

QString makeLibrary(const QString& name)
{
    fixtures::LibraryDescription description;
    description.kind = fixtures::LibraryKind::IPhoto9;
    description.name = name;
    description.extension = QStringLiteral("photolibrary");
    description.version = QStringLiteral("9.4.3");
    const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
    QDir().mkpath(where);
    return fixtures::LibraryBuilder::build(description, where).path;
}

// A task whose work is opening the library in iPhoto and waiting for the plug-in.
class OpenTask : public VLOperation
{
public:
    explicit OpenTask(std::shared_ptr<VLLibrary> library) : m_library(std::move(library)) {}
    platform::Value performOperationWithError(platform::ErrorPtr* error) override
    {
        platform::setError(error, openLibrary(m_library, true));
        return {};
    }

private:
    std::shared_ptr<VLLibrary> m_library;
};

// Seconds of one opening, or -1 when it failed.
double timeOpening(const std::shared_ptr<VLLibrary>& library)
{
    const auto task = std::make_shared<OpenTask>(library);
    QElapsedTimer timer;
    timer.start();
    task->startInBackground();
    if (!platform::runMainLoopUntil([&] { return task->isFinished(); }, 60s))
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (const auto error = task->operationError()) {
        std::printf("opening failed: %s\n", qPrintable(error->description()));
        return -1;
    }
    return seconds;
}

// Seconds of a bare quit of the running stand-in and a start by hand with
// the library until it answers, or -1.
double timeBareCycle(QProcess& process, const QString& library)
{
    QElapsedTimer timer;
    timer.start();
    if (process.state() != QProcess::NotRunning) {
        benchiphoto::sendToIPhoto(platform::fourCC("aevt"), platform::fourCC("quit"));
        if (!process.waitForFinished(30000))
            return -1;
    }
    if (!platform::runMainLoopUntil([] { return !benchiphoto::iPhotoOnTheBus(); }, 30s))
        return -1;
    process.setProgram(buildpaths::string("VARNEL_IPHOTO_EXECUTABLE"));
    process.setArguments({QStringLiteral("-RootDirectory"), library});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    while (timer.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (benchiphoto::iPhotoAnswersFirstEvent())
            return timer.nsecsElapsed() / 1e9;
    }
    return -1;
}

void report(const char* what, const std::vector<double>& seconds)
{
    std::printf("%s: median %.3f s, max %.3f s over %zu cycles\n", what, median(seconds),
                *std::max_element(seconds.begin(), seconds.end()), seconds.size());
}

int run()
{
    QTemporaryDir root;
    fixtures::ScopedUserFolders user(root.path());
    qputenv("VARNEL_APPLICATION_PATH", QByteArray(buildpaths::path("VARNEL_APPLICATIONS_DIR")));
    platform::Bundle::setMainBundlePath(makeProgramBundle(root.filePath(QStringLiteral("Program"))));
    platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelOpenCycleBench"));
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(std::int64_t(30)), QStringLiteral("iPhotoTimeout"));
    VLResetIPhotoLaunchEnvironmentForTesting();

    const QString alphaPath = makeLibrary(QStringLiteral("Alpha"));
    const QString betaPath = makeLibrary(QStringLiteral("Beta"));
    fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml, {{"RootDirectory", platform::Value(alphaPath)}});
    const auto manager = VLLibraryManager::create();
    manager->setAutosave(false);
    const auto alpha = manager->activeLibrary();
    const auto beta = VLLibrary::create(betaPath);
    if (!alpha || !beta) {
        std::printf("the libraries could not be catalogued\n");
        return 1;
    }
    manager->addLibrary(beta);

    // The first launch (iPhoto not running yet) is not a cycle.
    if (timeOpening(alpha) < 0)
        return 1;
    std::vector<double> cycles;
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        const double seconds = timeOpening(cycle % 2 == 0 ? beta : alpha);
        if (seconds < 0)
            return 1;
        cycles.push_back(seconds);
    }
    // Varnel's iPhoto goes; the bare runs start from nothing running.
    benchiphoto::sendToIPhoto(platform::fourCC("aevt"), platform::fourCC("quit"));
    platform::runMainLoopUntil([] { return !benchiphoto::iPhotoOnTheBus(); }, 30s);

    std::vector<double> bare;
    QProcess process;
    for (int cycle = 0; cycle <= Cycles; ++cycle) {
        const double seconds = timeBareCycle(process, cycle % 2 == 0 ? betaPath : alphaPath);
        if (seconds < 0) {
            std::printf("a bare cycle did not finish\n");
            return 1;
        }
        if (cycle > 0) // the first has nothing to quit
            bare.push_back(seconds);
    }
    benchiphoto::sendToIPhoto(platform::fourCC("aevt"), platform::fourCC("quit"));
    process.waitForFinished(30000);

    report("open with the plug-in's report (quit, switch, launch, report; goal 2 s)", cycles);
    report("bare quit and start until the first answer", bare);
    std::printf("ratio of the medians: %.2f; goal %s\n", median(bare) > 0 ? median(cycles) / median(bare) : 0,
                *std::max_element(cycles.begin(), cycles.end()) <= 2.0 ? "met by every cycle" : "NOT met by every cycle");
    platform::Bundle::setMainBundlePath(QString());
    return 0;
}

} // namespace iphotoopencyclebench

int main(int argc, char** argv)
{
    return benchvarneliphoto::runProgram(argc, argv, [] { return iphotoopencyclebench::run(); });
}
