// Importing 1,000 photos as one event through VLImportOperation, as a commit
// imports a new event: the import command, the wait for iPhoto to finish,
// finding the new event and fetching and aligning its photos' paths. Goal:
// at most 15 s, mapping included. Measured on the iPhoto stand-in of 8.1.2
// (the files go through a folder of links named after the event) and of
// 9.4.3 (the files go as they are), each launched through the catalogue
// with the real loader and plug-in on an empty library; three imports each,
// into the same library.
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
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>
#include <vector>

namespace importoperationbench {

using namespace std::chrono_literals;

constexpr int Photos = 1000;
constexpr int Rounds = 3;
constexpr double GoalSeconds = 15.0;

using benchfolders::copyTree;

QString makeProgramBundle(const QString& folder)
{
    return benchfolders::makeProgramBundle(folder, buildpaths::string("VARNEL_VARNLOADER_LIBRARY"),
                                           buildpaths::string("VARNEL_VARN_BUNDLE"));
}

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
        return performSubOperation(
            std::make_shared<VLImportOperation>(std::make_shared<VLScriptApplication>(), m_paths, QStringLiteral("Bench")), 0.0f,
            error);
    }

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

int runVersion(const QString& root, const QString& version, const QStringList& files)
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

    std::vector<double> seconds;
    for (int round = 0; round < Rounds; ++round) {
        std::uint64_t mapped = 0;
        const double taken = runTask(std::make_shared<ImportTask>(library, files), &mapped);
        if (taken < 0)
            return 1;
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
    for (int i = 0; i < Photos; ++i) {
        const QString path = root.filePath(QStringLiteral("drops/%1/IMG_%2.JPG").arg(i % 2).arg(i / 2, 4, 10, QLatin1Char('0')));
        QDir().mkpath(QFileInfo(path).path());
        fixtures::FileContent content;
        content.kind = fixtures::ContentKind::Jpeg;
        content.exifDate = fixtures::utcDate(2012, 7, 1 + i / 200, 8, (i / 60) % 60, i % 60);
        content.seed = i + 1;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(fixtures::fileContentBytes(content, QString::number(i))) < 0)
            return 1;
        files << path;
    }

    benchstatistics::printLoadAverage("before");
    int status = 0;
    for (const QString& version : {QStringLiteral("8.1.2"), QStringLiteral("9.4.3")}) {
        const int result = runVersion(root.path(), version, files);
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
