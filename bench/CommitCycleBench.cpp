// An empty commit's cycle as the user waits for it: the iPhoto stand-in,
// running with the library, is quit, opened again with the commit's launch
// defaults and the real loader and plug-in (waiting for the plug-in's
// report), and started once more without the defaults at the end. Goal: at
// most 3 s per commit. The baseline, measured in the same run since the
// machine is shared: one open with the plug-in's report as any task does it
// (quit, launch, report), the larger half of a commit's waiting.
//
//     dbus-run-session -- build-release/bench/CommitCycleBench

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLCommitChangesOperation.h"
#include "Varnel/Source/Commit/VLIPhotoLaunchEnvironment.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "BenchFolders.h"
#include "BenchIPhotoEvents.h"
#include "BenchStatistics.h"
#include "BenchVarnelIPhoto.h"

#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace commitcyclebench {

using namespace std::chrono_literals;

constexpr int Cycles = 8;

using benchstatistics::median;

QString makeProgramBundle(const QString& folder)
{
    return benchfolders::makeProgramBundle(folder, buildpaths::string("VARNEL_VARNLOADER_LIBRARY"),
                                           buildpaths::string("VARNEL_VARN_BUNDLE"));
}

// A library of the installed iPhoto's version.
QString makeLibrary(const QString& name)
{
    const auto installed = VLIPhotoVersion();
    const QString version = installed ? installed->versionString() : QStringLiteral("9.4.3");
    fixtures::LibraryDescription description;
    description.kind = version.startsWith(QLatin1String("8.")) ? fixtures::LibraryKind::IPhoto8 : fixtures::LibraryKind::IPhoto9;
    description.name = name;
    description.extension = QStringLiteral("photolibrary");
    description.version = version;
    const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
    QDir().mkpath(where);
    return fixtures::LibraryBuilder::build(description, where).path;
}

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

// Seconds until the task has finished without error, or -1.
double timeTask(const std::shared_ptr<VLOperation>& task, const char* what)
{
    QElapsedTimer timer;
    timer.start();
    task->startInBackground();
    if (!platform::runMainLoopUntil([&] { return task->isFinished(); }, 120s))
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (const auto error = task->operationError()) {
        std::printf("%s failed: %s\n", what, qPrintable(error->description()));
        return -1;
    }
    return seconds;
}

void report(const char* what, const std::vector<double>& seconds)
{
    std::printf("%s: median %.3f s, max %.3f s over %zu runs\n", what, median(seconds),
                *std::max_element(seconds.begin(), seconds.end()), seconds.size());
}

int run()
{
    QTemporaryDir root;
    fixtures::ScopedUserFolders user(root.path());
    qputenv("VARNEL_APPLICATION_PATH", QByteArray(buildpaths::path("VARNEL_APPLICATIONS_DIR")));
    platform::Bundle::setMainBundlePath(makeProgramBundle(root.filePath(QStringLiteral("Program"))));
    platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelCommitCycleBench"));
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(std::int64_t(30)), QStringLiteral("iPhotoTimeout"));
    VLResetIPhotoLaunchEnvironmentForTesting();

    const QString alphaPath = makeLibrary(QStringLiteral("Alpha"));
    fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml, {{"RootDirectory", platform::Value(alphaPath)}});
    const auto manager = VLLibraryManager::create();
    manager->setAutosave(false);
    const auto alpha = manager->activeLibrary();
    if (!alpha) {
        std::printf("the library could not be catalogued\n");
        return 1;
    }
    const auto installed = VLIPhotoVersion();
    std::printf("iPhoto %s\n", installed ? qPrintable(installed->versionString()) : "(none)");

    std::vector<double> commits;
    std::vector<double> openings;
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        // Each run starts with iPhoto running the library, as the user left it.
        if (timeTask(std::make_shared<OpenTask>(alpha), "the opening") < 0)
            return 1;
        const double commit = timeTask(VLCommitChangesOperation::commitOperationForArchive(std::make_shared<VLArchive>(alpha)),
                                       "the commit");
        if (commit < 0)
            return 1;
        commits.push_back(commit);
        if (!benchvarneliphoto::quitIPhoto()) {
            std::printf("iPhoto did not quit\n");
            return 1;
        }
        const double opening = timeTask(std::make_shared<OpenTask>(alpha), "the opening");
        if (opening < 0)
            return 1;
        openings.push_back(opening);
        if (!benchvarneliphoto::quitIPhoto()) {
            std::printf("iPhoto did not quit\n");
            return 1;
        }
    }

    report("empty commit (quit, open with defaults and the plug-in's report, relaunch; goal 3 s)", commits);
    report("one open with the plug-in's report from nothing running", openings);
    std::printf("goal %s\n", *std::max_element(commits.begin(), commits.end()) <= 3.0 ? "met by every commit"
                                                                                       : "NOT met by every commit");
    platform::Bundle::setMainBundlePath(QString());
    return 0;
}

} // namespace commitcyclebench

int main(int argc, char** argv)
{
    return benchvarneliphoto::runProgram(argc, argv, [] { return commitcyclebench::run(); });
}
