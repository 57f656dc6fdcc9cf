// Opening libraries in the real iPhoto stand-in, launched with the real
// loader and plug-in: a library switch with the task's launch defaults and
// the plug-in's report, a cancellation while iPhoto quits or starts, and an
// iPhoto started while Varnel holds the library's write lock.

#include "OpenLibraryTestSupport.h"

#include "Varnel/Source/Catalogue/VLPluginWatcher.h"
#include "Varnel/Source/Commit/VLIPhotoLaunchEnvironment.h"
#include "Varnel/Source/Commit/VLLibraryWriteLock.h"
#include "Varnel/Source/Commit/VLOpenLibraryOperation.h"
#include "Varnel/Source/Commit/VLQuitOperation.h"

#include "IPhotoStandInTestSupport.h"
#include "VLOperationTestSupport.h"
#include "VarnelTestBundle.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <map>
#include <optional>

namespace vliphotostandinopeningtests {

using namespace openlibrarytest;
using iphotostandintest::iPhotoTestCall;
using iphotostandintest::iPhotoTestState;
using iphotostandintest::ScopedVariable;
using platform::ErrorPtr;
using platform::Value;
using platform::ValueDictionary;
using vloperationtest::runToEnd;

constexpr int PatienceMs = int(std::chrono::milliseconds(Patience).count());

// A task whose work is opening a library in iPhoto, launched with these
// iPhoto defaults.
class OpeningTask : public vloperationtest::BodyTask
{
public:
    OpeningTask(std::shared_ptr<VLLibrary> library, bool waitForPlugin, ValueDictionary defaults = {})
        : BodyTask([library, waitForPlugin](BodyTask& self, ErrorPtr* error) {
            platform::setError(error, self.openLibrary(library, waitForPlugin));
            return Value();
        })
        , m_defaults(std::move(defaults))
    {
    }
    ValueDictionary iPhotoUserDefaults() const override { return m_defaults; }

private:
    ValueDictionary m_defaults;
};

// A library path as iPhoto or its preferences name it, comparable.
QString canonical(const QString& path)
{
    return QFileInfo(platform::stringByExpandingTildeInPath(path)).canonicalFilePath();
}

// iPhoto's preference file as it is on disk now.
ValueDictionary iPhotoPreferenceFile()
{
    return platform::readPropertyListFile(VLGlobalIPhotoPrefsPath(), nullptr, nullptr).dictionary();
}

// Every file below the folder by relative path, with a digest of its bytes.
std::map<QString, QByteArray> folderDigest(const QString& folderPath)
{
    std::map<QString, QByteArray> digest;
    QDirIterator files(folderPath, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        digest[QDir(folderPath).relativeFilePath(file)] =
            QCryptographicHash::hash(testsupport::readFile(file), QCryptographicHash::Sha256);
    }
    return digest;
}

// The real iPhoto stand-in of a version, this program's bundle with the real
// loader and plug-in, and two catalogued libraries in the stand-in's format:
// "Alpha", iPhoto's current library, and "Beta".
class IPhotoStandInOpening : public OpenLibraryTest
{
protected:
    void TearDown() override
    {
        endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        program.reset();
        applications.reset();
        OpenLibraryTest::TearDown();
    }

    void installIPhoto(const QString& version)
    {
        endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        // Each restores what it found when it goes: the old ones go first.
        program.reset();
        applications.reset();
        applications = std::make_unique<standinharness::ApplicationFolder>();
        contents = standinharness::builtBundleContents(QStringLiteral("iPhoto"), version);
        ASSERT_FALSE(applications->install(contents).isEmpty());
        program = std::make_unique<varneltestbundle::VarnelTestBundle>(
            QStringLiteral("Applications"), varneltestbundle::Contents{true, true, buildpaths::string("VARNEL_VARNLOADER_LIBRARY"), {},
                                                                       buildpaths::string("VARNEL_VARN_BUNDLE")});
        VLResetIPhotoLaunchEnvironmentForTesting();
    }

    QString iPhotoExecutable() const
    {
        return applications->path() + QStringLiteral("/iPhoto.app/Contents/MacOS/") + contents.executableName;
    }

    static QString makeStandInLibrary(const QString& name, const QString& version)
    {
        fixtures::LibraryDescription description;
        description.kind = version.startsWith(QLatin1String("8.")) ? fixtures::LibraryKind::IPhoto8 : fixtures::LibraryKind::IPhoto9;
        description.name = name;
        description.extension = QStringLiteral("photolibrary");
        description.version = version;
        const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(description, where).path;
    }

    void makeStandInCatalogue(const QString& version)
    {
        VLLibraryManager::resetSharedManagerForTesting();
        QDir(platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures")).removeRecursively();
        alphaPath = makeStandInLibrary(QStringLiteral("Alpha"), version);
        betaPath = makeStandInLibrary(QStringLiteral("Beta"), version);
        setCurrentIPhotoLibrary(alphaPath);
        manager = VLLibraryManager::create();
        manager->setAutosave(false);
        first = manager->activeLibrary();
        ASSERT_TRUE(first);
        second = VLLibrary::create(betaPath);
        ASSERT_TRUE(second);
        manager->addLibrary(second);
    }

    // iPhoto started for Alpha through the catalogue, up and answering.
    void openAlpha()
    {
        const auto opener = std::make_shared<OpeningTask>(first, false);
        ASSERT_TRUE(runToEnd(opener));
        ASSERT_EQ(opener->operationError(), nullptr) << opener->operationError()->description().toStdString();
        const pid_t pid = runningIPhotoPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(standinharness::waitUntilAnswering(pid, PatienceMs), QString());
        ASSERT_EQ(canonical(iPhotoTestState(QStringLiteral("libraryPath")).toString()), canonical(alphaPath));
    }

    static void waitUntilThePluginWatcherSeesNoIPhoto()
    {
        const auto watcher = VLPluginWatcher::sharedWatcher();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return watcher->currentStatus() == VLPluginWatcher::NotRunning; }, Patience));
    }

    std::unique_ptr<standinharness::ApplicationFolder> applications;
    standinharness::BundleContents contents;
    std::unique_ptr<varneltestbundle::VarnelTestBundle> program;
    QString betaPath;
    std::shared_ptr<VLLibrary> first;
    std::shared_ptr<VLLibrary> second;
};

// iPhoto runs with Alpha; a task opens Beta for its work with
// "varnSkipDupeCheck" among its iPhoto defaults and waits for the plug-in.
// iPhoto is quit and started again with Beta open; the default reaches it
// through its argument domain only (the preference file names Beta and never
// gets the default, also after iPhoto has quit), and the plug-in acts on it.
// A supported iPhoto ends the wait without error; one whose photo-info
// record the plug-in does not know gives 1005 with the plug-in's own text.
TEST_F(IPhotoStandInOpening, aSwitchOpensTheNewLibraryAndWaitsForThePlugin)
{
    const struct
    {
        const char* version;
        QByteArray encoding; // what the stand-in declares for photoInfo; its own when empty
        std::optional<QString> refusal;
    } cases[] = {
        {"9.4.3", {}, std::nullopt},
        {"8.1.2", {}, std::nullopt},
        {"9.4.3", QByteArrayLiteral("^{IPPhotoInfo=}"), QStringLiteral("Copying photos with iPhoto 9.4.3 is not supported")},
        {"8.1.2", QByteArrayLiteral("^{IPPhotoInfo=}"), QStringLiteral("Method signature mismatch for photo info")},
    };
    const QString skip = QStringLiteral("varnSkipDupeCheck");
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.version) + (row.encoding.isEmpty() ? "" : " with another photo-info record"));
        const QString version = QString::fromLatin1(row.version);
        installIPhoto(version);
        ScopedVariable controls("VARNEL_STANDIN_TEST_CONTROLS", QByteArrayLiteral("on"));
        ScopedVariable encoding("VARNEL_STANDIN_PHOTOINFO_ENCODING",
                                row.encoding.isEmpty() ? std::nullopt : std::optional<QByteArray>(row.encoding));
        makeStandInCatalogue(version);
        openAlpha();
        const pid_t alphasIPhoto = runningIPhotoPid();

        const auto task = std::make_shared<OpeningTask>(second, true, ValueDictionary{{skip, Value(QStringLiteral("YES"))}});
        ASSERT_TRUE(runToEnd(task));
        if (!row.refusal) {
            EXPECT_EQ(task->operationError(), nullptr) << task->operationError()->description().toStdString();
            EXPECT_EQ(VLPluginWatcher::sharedWatcher()->currentStatus(), VLPluginWatcher::Loaded);
        } else {
            ASSERT_TRUE(task->operationError());
            EXPECT_EQ(task->operationError()->code(), 1005);
            EXPECT_EQ(task->operationError()->localizedDescription(), *row.refusal);
        }

        const pid_t pid = runningIPhotoPid();
        ASSERT_GT(pid, 0);
        EXPECT_NE(pid, alphasIPhoto) << "iPhoto was quit and started again";
        ASSERT_EQ(standinharness::waitUntilAnswering(pid, PatienceMs), QString());
        EXPECT_EQ(canonical(iPhotoTestState(QStringLiteral("libraryPath")).toString()), canonical(betaPath));
        EXPECT_EQ(manager->activeLibrary(), second);
        EXPECT_FALSE(first->isInUse()) << "the former iPhoto let go of Alpha";
        EXPECT_TRUE(iPhotoTestCall(QStringLiteral("ArgumentDomain")).toStringList().contains(skip + QStringLiteral("=YES")))
            << iPhotoTestCall(QStringLiteral("ArgumentDomain")).toStringList().join(u' ').toStdString();
        EXPECT_FALSE(iPhotoTestCall(QStringLiteral("DefaultValue"), {skip}).toString().isEmpty());
        if (!row.refusal) {
            const QStringList answers = iPhotoTestState(QStringLiteral("hostAnswers")).toStringList();
            EXPECT_TRUE(answers.contains(QStringLiteral("importsDuplicates=true"))) << answers.join(u'\n').toStdString();
        }
        ValueDictionary preferences = iPhotoPreferenceFile();
        EXPECT_EQ(canonical(preferences[QStringLiteral("RootDirectory")].toString()), canonical(betaPath));
        EXPECT_EQ(preferences.count(skip), 0u);

        const auto quitter = std::make_shared<VLQuitOperation>(VLIPhotoBundleIdentifier);
        ASSERT_TRUE(runToEnd(quitter));
        EXPECT_EQ(quitter->operationError(), nullptr);
        EXPECT_EQ(runningIPhotoPid(), 0);
        preferences = iPhotoPreferenceFile();
        EXPECT_EQ(canonical(preferences[QStringLiteral("RootDirectory")].toString()), canonical(betaPath));
        EXPECT_EQ(preferences.count(skip), 0u) << "the argument domain is never written back";
    }
}

// A task opening Beta is cancelled while iPhoto (running with Alpha) does
// not answer the quit, or while the iPhoto started for Beta dies before it
// comes up: the error counts as the user's cancellation (1002 beneath the
// opening error), the user is shown nothing, and iPhoto's preferences name
// the library of the last finished step: Alpha while the quit was pending,
// Beta once the switch was made.
TEST_F(IPhotoStandInOpening, aCancelWhileIPhotoQuitsOrStartsIsACancellationAndIsNotShown)
{
    using vloperationtest::FakeListItemDelegate;
    const struct
    {
        const char* what;
        QByteArray controls;
        bool running; // iPhoto runs with Alpha first
    } cases[] = {
        {"during the quit", QByteArrayLiteral("event aevt/quit * hang"), true},
        // Controls that do not parse make the stand-in end before it owns its name.
        {"during the launch", QByteArrayLiteral("no such rule"), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        installIPhoto(QStringLiteral("9.4.3"));
        ScopedVariable controls("VARNEL_STANDIN_TEST_CONTROLS", row.controls);
        makeStandInCatalogue(QStringLiteral("9.4.3"));
        if (row.running)
            openAlpha();
        const pid_t alphasIPhoto = runningIPhotoPid();
        defaults()->setObject(Value(std::int64_t(600)), QStringLiteral("iPhotoTimeout"));

        const auto task = std::make_shared<OpeningTask>(second, true);
        expectOpeningCancelledQuietly(task);

        const QString current = canonical(iPhotoPreferenceFile()[QStringLiteral("RootDirectory")].toString());
        if (row.running) {
            EXPECT_EQ(runningIPhotoPid(), alphasIPhoto) << "iPhoto never quit";
            EXPECT_EQ(canonical(iPhotoTestState(QStringLiteral("libraryPath")).toString()), canonical(alphaPath));
            EXPECT_EQ(current, canonical(alphaPath));
            EXPECT_EQ(manager->activeLibrary(), first);
        } else {
            EXPECT_EQ(runningIPhotoPid(), 0);
            EXPECT_EQ(current, canonical(betaPath));
        }
        endIPhoto();
        defaults()->setObject(Value(BusyMachineTimeout), QStringLiteral("iPhotoTimeout"));
    }
}

// iPhoto started while Varnel holds a library's write lock ends without
// opening the library and leaves every file of it as it was; once the lock
// is released the same iPhoto opens it.
TEST_F(IPhotoStandInOpening, anIPhotoStartedWhileVarnelWritesTheLibraryLeavesItAlone)
{
    for (const char* version : {"9.4.3", "8.1.2"}) {
        SCOPED_TRACE(version);
        installIPhoto(QString::fromLatin1(version));
        makeStandInCatalogue(QString::fromLatin1(version));
        const std::map<QString, QString> environment{{QStringLiteral("VARNEL_STANDIN_TEST_CONTROLS"), QStringLiteral("on")}};
        {
            ErrorPtr error;
            const auto lock = VLLibraryWriteLock::lockLibrary(*first, &error);
            ASSERT_TRUE(lock) << error->description().toStdString();
            const auto before = folderDigest(alphaPath);
            ASSERT_FALSE(before.empty());

            standinharness::StandInRun refused;
            ASSERT_EQ(refused.start(iPhotoExecutable(), {}, environment), QString());
            ASSERT_TRUE(refused.waitForExit(PatienceMs));
            EXPECT_EQ(refused.process().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(refused.process().exitCode(), 3) << "its exit for a library it cannot open";
            EXPECT_EQ(folderDigest(alphaPath), before) << "nothing of the library written";
            EXPECT_EQ(runningIPhotoPid(), 0);
        }

        standinharness::StandInRun opened;
        ASSERT_EQ(opened.startAndWait(iPhotoExecutable(), QStringLiteral("com.apple.iPhoto"), {}, environment), QString());
        ASSERT_EQ(standinharness::waitUntilAnswering(opened.pid(), PatienceMs), QString());
        EXPECT_EQ(canonical(iPhotoTestState(QStringLiteral("libraryPath")).toString()), canonical(alphaPath));
        opened.kill();
    }
}

} // namespace vliphotostandinopeningtests
