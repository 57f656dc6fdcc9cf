// scripts/run started as a child process, as a person starts Varnel, in the
// test's private user folders and session bus, with --no-build and
// VARNEL_BUILD_DIR naming the tree under test (a test never rebuilds it):
//  - --screenshot writes the main window, desktop-sized, and Varnel quits
//    with 0, its catalogue kept in the caller's own user folders: a later
//    start keeps the catalogue it finds ("run-script"); a first start adds
//    iPhoto's library ("run-script-first-start");
//  - a "varn4://help" link given to a second start reaches the first, and the
//    second ends with 0 while the first runs on;
//  - without a display it says how to run Varnel and exits with 2; with
//    --no-build and no built program it says so, builds nothing, exits 1;
//    a screenshot start while Varnel runs says so and exits 1.
// The stand-ins come from the build tree's Applications, which scripts/run
// puts on VARNEL_APPLICATION_PATH: the test's own application folder is
// empty, and an "iPhoto required" alert is answered with "Quit" so that a
// missing stand-in ends the start at once.

#include "Varnel/Application/ProgramProcessTestSupport.h"
#include "support/StandIns/StandInHarness.h"
#include "support/BuildPaths.h"
#include "support/TestSupport.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "EventGlue/CUProcessController.h"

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

#include <map>
#include <set>

namespace runscripttests {

using platform::Value;

using programprocesstest::varnelAnswers;
using programprocesstest::VarnelIdentifier;

QString runScript()
{
    return buildpaths::string("VARNEL_SOURCE_DIR") + QStringLiteral("/scripts/run");
}

// scripts/run as a child: the test's environment with these variables added
// (a null value removes one); its error output, which carries Varnel's log,
// is collected while it runs. Killed when the object goes: scripts/run hands
// its process over to Varnel, so this kills Varnel.
class ScriptRun : public programprocesstest::LoggedProcess
{
public:
    void start(const QStringList& arguments, const std::map<QString, QString>& variables = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VARNEL_BUILD_DIR"), buildpaths::string("VARNEL_BINARY_DIR"));
        environment.insert(QString::fromLatin1(platform::ModalTestHook::AnswersEnvironmentVariable),
                           QString::fromLatin1(platform::ModalTestHook::encodeAnswers(
                               {platform::ModalAnswer::button(QStringLiteral("Quit"))})));
        for (const auto& [name, value] : variables) {
            if (value.isNull())
                environment.remove(name);
            else
                environment.insert(name, value);
        }
        LoggedProcess::start(runScript(), QStringList{QStringLiteral("--no-build")} + arguments, environment);
    }
    std::string log() { return LoggedProcess::log().toStdString(); }
};

class RunScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString busProblem = standinharness::sessionBusProblem();
        if (!busProblem.isEmpty())
            GTEST_SKIP() << busProblem.toStdString();
        ASSERT_TRUE(QFileInfo(runScript()).isExecutable()) << runScript().toStdString();
        m_user = std::make_unique<standinharness::PrivateUserFolders>();
        // Empty: the stand-ins must come from the folder scripts/run adds.
        m_applications = std::make_unique<standinharness::ApplicationFolder>();
    }

    // "Family" and "Travel" of iPhoto 9 and "Old Disk" of iPhoto 8; Family
    // is iPhoto's current library.
    QStringList buildLibraries()
    {
        const QString where = m_user->path() + QStringLiteral("/Libraries");
        QDir().mkpath(where);
        QStringList paths;
        for (const fixtures::LibraryDescription& library : fixtures::startingLibraries())
            paths << fixtures::LibraryBuilder::build(library, where).path;
        fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml,
                                 {{"RootDirectory", Value(paths.first())}});
        return paths;
    }

    // As Varnel saves its catalogue: each library's full record.
    static void writeCatalogue(const QStringList& paths)
    {
        platform::ValueArray libraries;
        for (const QString& path : paths)
            libraries.push_back(Value(VLLibrary::create(path)->infoDictionary()));
        fixtures::writePlistFile(platform::StandardPaths::preferencesFile(VarnelIdentifier), fixtures::PlistForm::Xml,
                                 {{QStringLiteral("libraries"), Value(libraries)}});
    }

    // The catalogue's paths as Varnel saved them in the test's own user folders.
    static QStringList savedCatalogue()
    {
        const platform::ValueDictionary saved =
            platform::readPropertyListFile(platform::StandardPaths::preferencesFile(VarnelIdentifier), nullptr, nullptr)
                .dictionary();
        QStringList paths;
        const auto libraries = saved.find(QStringLiteral("libraries"));
        if (libraries != saved.end() && libraries->second.isArray()) {
            for (const Value& entry : libraries->second.array())
                paths << entry.dictionary().at(QStringLiteral("path")).toString();
        }
        return paths;
    }

    std::unique_ptr<standinharness::PrivateUserFolders> m_user;
    std::unique_ptr<standinharness::ApplicationFolder> m_applications;
};

TEST_F(RunScript, screenshotWritesTheMainWindowOverTheUsersOwnCatalogue)
{
    const QStringList libraries = buildLibraries();
    struct Case
    {
        const char* what;
        QStringList catalogue;  // saved before the start; none on a first start
        QStringList expected;
        QString shot;           // below the build tree's screenshots, for a person to check
    };
    const Case cases[] = {
        {"a later start keeps the catalogue", libraries, libraries, QStringLiteral("run-script")},
        {"a first start adds iPhoto's current library", {}, {libraries.first()}, QStringLiteral("run-script-first-start")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(platform::StandardPaths::preferencesFile(VarnelIdentifier));
        if (!c.catalogue.isEmpty())
            writeCatalogue(c.catalogue);
        const QString shot = buildpaths::string("VARNEL_BINARY_DIR") +
                             QStringLiteral("/screenshots/Varnel/Application/%1.png").arg(c.shot);
        QFile::remove(shot);

        ScriptRun run;
        // The sandbox's plain offscreen platform, whose screen is 800 by 600:
        // the script gives the window a desktop's screen.
        run.start({QStringLiteral("--screenshot"), shot}, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
        ASSERT_TRUE(run.waitForExit()) << "Varnel did not quit after its screenshot\n" << run.log();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << run.log();

        const QImage image(shot);
        ASSERT_FALSE(image.isNull()) << "no screenshot at " << shot.toStdString() << "\n" << run.log();
        // The main window's first-start size: its form's 1000 by 640, within
        // the 1440 by 900 screen.
        EXPECT_GE(image.width(), 1000);
        EXPECT_GE(image.height(), 640);
        EXPECT_LE(image.width(), 1440);
        EXPECT_LE(image.height(), 900);
        std::set<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 16; y += 7) {
            for (int x = 0; x < image.width() && colours.size() < 16; x += 7)
                colours.insert(image.pixel(x, y));
        }
        EXPECT_GE(colours.size(), 16u) << "the window is blank";

        // Saved at quitting, in the caller's folders: the script ran Varnel
        // as the user's program, not in a sandbox of its own.
        EXPECT_EQ(savedCatalogue(), c.expected) << run.log();
    }
}

TEST_F(RunScript, aHelpLinkGivenToASecondStartReachesTheFirst)
{
    writeCatalogue(buildLibraries());
    const std::map<QString, QString> offscreen{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}};
    ScriptRun first;
    first.start({}, offscreen);
    ASSERT_TRUE(platform::runMainLoopUntil(varnelAnswers, std::chrono::seconds(60))) << first.log();

    ScriptRun second;
    second.start({QStringLiteral("varn4://help")}, offscreen);
    ASSERT_TRUE(second.waitForExit(std::chrono::seconds(60))) << "the second start kept running";
    EXPECT_EQ(second.exitCode(), 0) << second.log();
    EXPECT_TRUE(first.isRunning()) << "the second start ended the first";

    const auto controller = CUProcessController::controllerWithBundleIdentifier(VarnelIdentifier);
    ASSERT_TRUE(controller);
    (void)controller->quitProcess();
    ASSERT_TRUE(first.waitForExit(std::chrono::seconds(60))) << "Varnel did not quit on the quit request";
    EXPECT_EQ(first.exitCode(), 0) << first.log();
    const std::string log = first.log();
    std::size_t count = 0;
    for (std::size_t at = log.find("URL event: varn4://help"); at != std::string::npos;
         at = log.find("URL event: varn4://help", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << log;
    EXPECT_EQ(second.log().find("URL event"), std::string::npos) << "the second start handled the link itself";
}

// Starts that cannot open a window, or have nothing to start, end at once:
// Varnel never starts, and nothing is built.
TEST_F(RunScript, startsThatCannotRunSayWhyAndExit)
{
    const QString emptyTree = m_user->path() + QStringLiteral("/empty-build");
    QDir().mkpath(emptyTree);
    const QString none;  // removes the variable
    struct Case
    {
        const char* what;
        std::map<QString, QString> variables;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"no display at all",
         {{QStringLiteral("QT_QPA_PLATFORM"), none}, {QStringLiteral("DISPLAY"), none}, {QStringLiteral("WAYLAND_DISPLAY"), none}},
         2, "xvfb-run"},
        {"X11 asked for without a display",
         {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}, {QStringLiteral("DISPLAY"), none}},
         2, "xvfb-run"},
        {"Wayland asked for, only an X display",
         {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")},
          {QStringLiteral("WAYLAND_DISPLAY"), none},
          {QStringLiteral("DISPLAY"), QStringLiteral(":99")}},
         2, "xvfb-run"},
        {"a build tree without the program",
         {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}, {QStringLiteral("VARNEL_BUILD_DIR"), emptyTree}},
         1, "is not built"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptRun run;
        run.start({QStringLiteral("varn4://help")}, c.variables);
        ASSERT_TRUE(run.waitForExit(std::chrono::seconds(30)));
        EXPECT_EQ(run.exitCode(), c.status) << run.log();
        EXPECT_NE(run.log().find(c.says), std::string::npos) << run.log();
        EXPECT_FALSE(QFileInfo::exists(platform::StandardPaths::preferencesFile(VarnelIdentifier))) << "Varnel started";
    }
    EXPECT_TRUE(QDir(emptyTree).isEmpty()) << "--no-build built into the tree";
}

// While Varnel runs, a start only hands its arguments over: a screenshot
// start says so instead of ending with 0 and no picture.
TEST_F(RunScript, screenshotWhileVarnelRunsSaysSo)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(QStringLiteral("com.quillfen.Varnel.SingleInstance")));
    const QString shot = m_user->path() + QStringLiteral("/window.png");
    ScriptRun run;
    run.start({QStringLiteral("--screenshot"), shot});
    const bool ended = run.waitForExit(std::chrono::seconds(30));
    bus.unregisterService(QStringLiteral("com.quillfen.Varnel.SingleInstance"));
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.exitCode(), 1) << run.log();
    EXPECT_NE(run.log().find("already runs"), std::string::npos) << run.log();
    EXPECT_FALSE(QFileInfo::exists(shot));
}

} // namespace runscripttests
