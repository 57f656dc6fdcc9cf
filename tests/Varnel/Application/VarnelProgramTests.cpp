// The built program, Varnel.app, started as a child process offscreen, with
// private user folders and session bus and the iPhoto stand-in registered:
//  - it opens the main window over a catalogue of three fixture libraries,
//    writes it with --screenshot ("start-main-window") and quits with
//    status 0, the catalogue and the window's state saved at quitting;
//  - the full-screen state is kept across a restart;
//  - the first start carries the previous version's settings over once and
//    finds iPhoto's library by itself;
//  - a quit request ('aevt'/'quit') ends a running copy with status 0;
//  - a second start while the first runs hands over and exits 0, leaving
//    the first running; its URLs and library folders reach the first, which
//    handles its own URL too; of two starts at once exactly one runs on; a
//    second start that cannot reach the owner exits with an error;
//  - without iPhoto it shows "iPhoto required" (answered through the modal
//    hook) and exits without a window.
// The program's update feed is a closed port of the loopback interface: the
// compatibility check at launch never reaches the internet and fails at once.

#include "Varnel/Application/ProgramProcessTestSupport.h"
#include "support/StandIns/StandInHarness.h"
#include "support/BuildPaths.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "EventGlue/CUProcessController.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/UI/ModalTestHook.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtDBus/QDBusConnection>
#include <QtGui/QImage>

#include <gtest/gtest.h>

namespace varnelprogramtests {

using platform::Value;

using programprocesstest::quitVarnel;
using programprocesstest::varnelAnswers;
using programprocesstest::VarnelIdentifier;

QString programPath()
{
    return buildpaths::string("VARNEL_BINARY_DIR") + QStringLiteral("/Applications/Varnel.app/Contents/MacOS/Varnel");
}

class VarnelProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_feedBefore = qgetenv(VLAppController::updateFeedURLVariable());
        m_feedWasSet = qEnvironmentVariableIsSet(VLAppController::updateFeedURLVariable());
        qputenv(VLAppController::updateFeedURLVariable(), "https://127.0.0.1:9/appcast.xml");
        const QString busProblem = standinharness::sessionBusProblem();
        if (!busProblem.isEmpty())
            GTEST_SKIP() << busProblem.toStdString();
        ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
        m_user = std::make_unique<standinharness::PrivateUserFolders>();
        m_applications = std::make_unique<standinharness::ApplicationFolder>();
    }

    void TearDown() override
    {
        if (m_feedWasSet)
            qputenv(VLAppController::updateFeedURLVariable(), m_feedBefore);
        else
            qunsetenv(VLAppController::updateFeedURLVariable());
    }

    void installIPhoto()
    {
        ASSERT_FALSE(m_applications->install(standinharness::builtBundleContents(QStringLiteral("iPhoto"))).isEmpty());
    }

    QString buildLibrary(const QString& name, const QStringList& events, int perEvent)
    {
        fixtures::LibraryDescription library;
        library.name = name;
        library.extension = QStringLiteral("photolibrary");
        fixtures::Album all{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                            .name = QStringLiteral("Photos")};
        int id = 0;
        for (int e = 0; e < events.size(); ++e) {
            library.events.push_back({.id = e + 1, .name = events[e], .date = fixtures::utcDate(2011, 3 + e, 1),
                                      .displayOrder = e, .keyPhoto = id + 1});
            for (int i = 0; i < perEvent; ++i) {
                ++id;
                const QString file = QStringLiteral("IMG_%1").arg(id, 4, 10, QLatin1Char('0'));
                library.photos.push_back(
                    {.id = id, .name = QStringLiteral("%1 %2").arg(events[e]).arg(i + 1),
                     .date = fixtures::utcDate(2011, 3 + e, 1 + i, 10), .event = e + 1,
                     .files = {fixtures::ImageFile::original(QStringLiteral("Originals/2011/E%1/%2.JPG").arg(e).arg(file)),
                               fixtures::ImageFile::thumbnail(QStringLiteral("Data/2011/E%1/%2.jpg").arg(e).arg(file))}});
                all.photos.push_back(id);
            }
        }
        library.albums = {all};
        const QString where = m_user->path() + QStringLiteral("/Libraries");
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(library, where).path;
    }

    // Family (iPhoto's current library), Travel and Work in Varnel's
    // catalogue, as a previous run of this version saved it.
    QStringList writeCatalogue()
    {
        const QString family = buildLibrary(QStringLiteral("Family"), {QStringLiteral("Birthday"), QStringLiteral("Beach")}, 6);
        const QString travel = buildLibrary(QStringLiteral("Travel"), {QStringLiteral("Lisbon")}, 4);
        const QString work = buildLibrary(QStringLiteral("Work"), {QStringLiteral("Offsite")}, 3);
        fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml, {{"RootDirectory", Value(family)}});
        platform::ValueArray libraries;
        for (const QString& path : {family, travel, work}) {
            fixtures::writePlistFile(path + QStringLiteral("/com.apple.iPhoto.plist"), fixtures::PlistForm::Xml,
                                     {{"RootDirectory", Value(path)}});
            libraries.push_back(Value(platform::ValueDictionary{{QStringLiteral("path"), Value(path)},
                                                                {QStringLiteral("name"), Value(QFileInfo(path).completeBaseName())}}));
        }
        fixtures::writePlistFile(platform::StandardPaths::preferencesFile(VarnelIdentifier), fixtures::PlistForm::Xml,
                                 {{QStringLiteral("libraries"), Value(libraries)}});
        return {family, travel, work};
    }

    platform::ValueDictionary savedPreferences() const
    {
        return platform::readPropertyListFile(platform::StandardPaths::preferencesFile(VarnelIdentifier), nullptr, nullptr)
            .dictionary();
    }

    static QStringList savedPaths(const platform::ValueDictionary& preferences)
    {
        QStringList paths;
        const auto libraries = preferences.find(QStringLiteral("libraries"));
        if (libraries == preferences.end() || !libraries->second.isArray())
            return paths;
        for (const Value& entry : libraries->second.array())
            paths << entry.dictionary().at(QStringLiteral("path")).toString();
        return paths;
    }

    std::unique_ptr<standinharness::PrivateUserFolders> m_user;
    std::unique_ptr<standinharness::ApplicationFolder> m_applications;
    QByteArray m_feedBefore;
    bool m_feedWasSet = false;
};

TEST_F(VarnelProgram, opensTheMainWindowWritesItAndQuitsWithTheCatalogueSaved)
{
    installIPhoto();
    const QStringList paths = writeCatalogue();
    const QString shot =
        buildpaths::string("VARNEL_BINARY_DIR") + QStringLiteral("/screenshots/Varnel/Application/start-main-window.png");
    QFile::remove(shot);

    // The offscreen platform's screen is 800 by 600 unless told otherwise: the
    // window a person sees on a desktop needs a desktop's screen.
    const QString screens = m_user->path() + QStringLiteral("/screens.json");
    {
        QFile file(screens);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1440, "height": 900,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    const QByteArray platformBefore = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    standinharness::StandInRun run;
    const QString started = run.start(programPath(), {QStringLiteral("--screenshot"), shot});
    qputenv("QT_QPA_PLATFORM", platformBefore);
    ASSERT_EQ(started, QString());
    ASSERT_TRUE(run.waitForExit(120000)) << "Varnel did not quit after its screenshot";
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0) << run.process().readAllStandardError().toStdString();

    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << "no screenshot at " << shot.toStdString();
    EXPECT_GE(image.width(), 1000) << "the window's own size fits the screen";

    const platform::ValueDictionary saved = savedPreferences();
    EXPECT_EQ(savedPaths(saved), paths);
    // Written only at quitting: the quit ran its course.
    ASSERT_TRUE(saved.count(QStringLiteral("mainWindowFullScreen")));
    EXPECT_FALSE(saved.at(QStringLiteral("mainWindowFullScreen")).toBool(true));
}

// A start that writes its window and quits, as a person's start and quit.
void startAndQuit(const QStringList& arguments = {})
{
    standinharness::StandInRun run;
    ASSERT_EQ(run.start(programPath(), QStringList{QStringLiteral("--screenshot"), QDir::temp().filePath(QStringLiteral("varnel-start.png"))} + arguments),
              QString());
    ASSERT_TRUE(run.waitForExit(120000)) << "Varnel did not quit after its screenshot";
    ASSERT_EQ(run.process().exitCode(), 0);
}

TEST_F(VarnelProgram, fullScreenIsKeptAcrossARestart)
{
    installIPhoto();
    writeCatalogue();
    for (const bool fullScreen : {true, false}) {
        SCOPED_TRACE(fullScreen ? "in full screen" : "in a window");
        platform::ValueDictionary preferences = savedPreferences();
        preferences[QStringLiteral("mainWindowFullScreen")] = Value(fullScreen);
        fixtures::writePlistFile(platform::StandardPaths::preferencesFile(VarnelIdentifier), fixtures::PlistForm::Xml,
                                 preferences);
        startAndQuit();
        ASSERT_FALSE(HasFatalFailure());
        const platform::ValueDictionary saved = savedPreferences();
        ASSERT_TRUE(saved.count(QStringLiteral("mainWindowFullScreen")));
        EXPECT_EQ(saved.at(QStringLiteral("mainWindowFullScreen")).toBool(!fullScreen), fullScreen);
    }
}

// The first start of this version carries the previous version's settings
// over and finds iPhoto's library by itself; later starts migrate nothing,
// whatever the old domain says by then.
TEST_F(VarnelProgram, firstStartMigratesOnceAndAddsIPhotosLibrary)
{
    installIPhoto();
    const QString family = buildLibrary(QStringLiteral("Family"), {QStringLiteral("Birthday")}, 3);
    fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml, {{"RootDirectory", Value(family)}});
    const QString oldDomain = platform::StandardPaths::preferencesFile(QStringLiteral("com.mac.kpellam.Varnel"));
    fixtures::writePlistFile(oldDomain, fixtures::PlistForm::Binary, {{QStringLiteral("QuitOnMainWindowClose"), Value(true)}});

    startAndQuit();
    ASSERT_FALSE(HasFatalFailure());
    platform::ValueDictionary saved = savedPreferences();
    EXPECT_TRUE(saved[QStringLiteral("ZRUserDefaultsMigrated.com.mac.kpellam.Varnel")].toBool(false));
    EXPECT_TRUE(saved[QStringLiteral("quitOnMainWindowClose")].toBool(false));
    EXPECT_EQ(savedPaths(saved), QStringList{family});

    saved.erase(QStringLiteral("quitOnMainWindowClose"));
    fixtures::writePlistFile(platform::StandardPaths::preferencesFile(VarnelIdentifier), fixtures::PlistForm::Xml, saved);
    fixtures::writePlistFile(oldDomain, fixtures::PlistForm::Binary, {{QStringLiteral("QuitOnMainWindowClose"), Value(false)}});
    startAndQuit();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(savedPreferences().count(QStringLiteral("quitOnMainWindowClose")));
}

TEST_F(VarnelProgram, quitsOnAQuitRequestAndASecondStartHandsOver)
{
    installIPhoto();
    const QStringList paths = writeCatalogue();

    standinharness::StandInRun first;
    ASSERT_EQ(first.startAndWait(programPath(), VarnelIdentifier), QString());

    standinharness::StandInRun second;
    ASSERT_EQ(second.start(programPath()), QString());
    ASSERT_TRUE(second.waitForExit(60000)) << "the second copy kept running";
    EXPECT_EQ(second.process().exitCode(), 0) << second.process().readAllStandardError().toStdString();
    EXPECT_TRUE(first.isRunning()) << "the second start ended the first";

    const auto controller = CUProcessController::controllerWithBundleIdentifier(VarnelIdentifier);
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->isRunning());
    (void)controller->quitProcess();
    ASSERT_TRUE(first.waitForExit(60000)) << "Varnel did not quit on the quit request";
    EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process().exitCode(), 0) << first.process().readAllStandardError().toStdString();
    EXPECT_EQ(savedPaths(savedPreferences()), paths);
}

TEST_F(VarnelProgram, withoutIPhotoShowsTheAlertAndExits)
{
    const QByteArray answers = platform::ModalTestHook::encodeAnswers({platform::ModalAnswer::button(QStringLiteral("Quit"))});
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(platform::ModalTestHook::AnswersEnvironmentVariable), QString::fromLatin1(answers));
    run.setProcessEnvironment(environment);
    run.start(programPath(), {QStringLiteral("--screenshot"), m_user->path() + QStringLiteral("/none.png")});
    ASSERT_TRUE(run.waitForFinished(60000)) << "Varnel kept running without iPhoto";
    EXPECT_EQ(run.exitCode(), 0);
    const QByteArray said = run.readAllStandardError();
    EXPECT_TRUE(said.contains("iPhoto required")) << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_user->path() + QStringLiteral("/none.png"))) << "a window was opened";
    EXPECT_FALSE(QFileInfo::exists(platform::StandardPaths::preferencesFile(VarnelIdentifier)))
        << "the catalogue was started";
}

} // namespace varnelprogramtests

namespace varnelprogramtests {

// The program as a child whose error output (its log) the test reads.
class LoggedRun : public programprocesstest::LoggedProcess
{
public:
    void start(const QStringList& arguments) { LoggedProcess::start(programPath(), arguments); }
};

// How often the first copy's log says it handled the URL.
int urlEventsIn(const QByteArray& log, const QByteArray& url)
{
    return int(log.count("URL event: " + url));
}

// A URL and a library folder given to a second start reach the first, which
// handles them; the second exits with 0. The first handles its own URL the
// same way once it has launched.
TEST_F(VarnelProgram, aSecondStartHandsItsURLsAndFilesToTheFirst)
{
    installIPhoto();
    writeCatalogue();
    const QString extra = buildLibrary(QStringLiteral("Extra"), {QStringLiteral("Garden")}, 2);
    // As a file manager passes it through the desktop entry: a file URL.
    const QString linked = buildLibrary(QStringLiteral("Linked"), {QStringLiteral("Park")}, 1);

    LoggedRun first;
    first.start({QStringLiteral("varn4://hello?from=first")});
    ASSERT_TRUE(platform::runMainLoopUntil(varnelAnswers, std::chrono::seconds(60))) << first.log().toStdString();
    LoggedRun second;
    second.start({QStringLiteral("varn4://hello?from=second"), extra, QUrl::fromLocalFile(linked).toString()});
    ASSERT_TRUE(second.waitForExit()) << "the second copy kept running";
    EXPECT_EQ(second.exitCode(), 0) << second.log().toStdString();
    EXPECT_TRUE(first.isRunning());

    quitVarnel();
    ASSERT_TRUE(first.waitForExit()) << "Varnel did not quit on the quit request";
    const QByteArray log = first.log();
    EXPECT_EQ(urlEventsIn(log, "varn4://hello?from=second"), 1) << log.toStdString();
    EXPECT_EQ(urlEventsIn(log, "varn4://hello?from=first"), 1) << log.toStdString();
    EXPECT_TRUE(savedPaths(savedPreferences()).contains(extra)) << "the handed-over library joined the catalogue";
    EXPECT_TRUE(savedPaths(savedPreferences()).contains(linked)) << "the library given as a file URL joined too";
}

// Two starts at the same moment: exactly one runs on, owning the bus name,
// and the other hands its URL over to it and exits with 0.
TEST_F(VarnelProgram, twoStartsAtOnceLeaveOneRunning)
{
    installIPhoto();
    writeCatalogue();
    LoggedRun one;
    LoggedRun other;
    one.start({QStringLiteral("varn4://hello?from=one")});
    other.start({QStringLiteral("varn4://hello?from=other")});
    // Whichever lost ends by itself.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !one.isRunning() || !other.isRunning(); },
                                           std::chrono::seconds(60)));
    LoggedRun& loser = one.isRunning() ? other : one;
    LoggedRun& owner = one.isRunning() ? one : other;
    EXPECT_EQ(loser.exitCode(), 0) << loser.log().toStdString();
    EXPECT_TRUE(owner.isRunning());
    ASSERT_TRUE(platform::runMainLoopUntil(varnelAnswers, std::chrono::seconds(60)));

    quitVarnel();
    ASSERT_TRUE(owner.waitForExit());
    const QByteArray log = owner.log();
    EXPECT_EQ(urlEventsIn(log, "varn4://hello?from=one"), 1) << log.toStdString();
    EXPECT_EQ(urlEventsIn(log, "varn4://hello?from=other"), 1) << log.toStdString();
}

// A second start that finds the name taken but no program answering gives
// up after ten seconds, says why and exits with an error.
TEST_F(VarnelProgram, aSecondStartThatCannotReachTheOwnerExitsWithAnError)
{
    installIPhoto();
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(QStringLiteral("com.quillfen.Varnel.SingleInstance")));
    LoggedRun second;
    second.start({QStringLiteral("varn4://hello")});
    ASSERT_TRUE(second.waitForExit()) << "the second start kept trying";
    bus.unregisterService(QStringLiteral("com.quillfen.Varnel.SingleInstance"));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(second.log().contains("could not be reached")) << second.log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(platform::StandardPaths::preferencesFile(VarnelIdentifier)))
        << "the catalogue was started";
}

} // namespace varnelprogramtests
