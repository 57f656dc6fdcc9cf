// The checks after launching, with real bundles in an application folder of
// the test's own: the iPhoto stand-in at a chosen version, and the stand-in
// skeleton installed (and run) as the previous major version
// ("com.mac.kpellam.Varnel"). What is checked:
//  - whether the previous version is installed and running;
//  - one table of starts over iPhoto's version, "warniPhotoVersion",
//    "splashWindowShown2", "warnVarn3Running" and the previous version:
//    which sheets the main window shows, with which buttons, and what the
//    answers leave in the user defaults;
//  - screenshots of both sheets ("iphoto-unsupported",
//    "previous-version-running").
//
// Everything is in this file's namespace: the suite is built in batches.

#include "support/BuildPaths.h"
#include "support/StandIns/StandInHarness.h"
#include "support/TestSupport.h"
#include "../../StandIns/SkeletonBundle.h"

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace vlappcontrollerstartcheckstest {

using platform::ModalAnswer;
using platform::ModalTestHook;

constexpr auto Patience = std::chrono::seconds(30);

enum class Previous { Absent, Installed, Running };

class AppControllerStartChecks : public ::testing::Test
{
public:
    static void SetUpTestSuite() { VLApplicationStartUp(); }

protected:
    void SetUp() override
    {
        const QString busProblem = standinharness::sessionBusProblem();
        if (!busProblem.isEmpty())
            GTEST_SKIP() << busProblem.toStdString();
        m_user = std::make_unique<standinharness::PrivateUserFolders>();
        m_applications = std::make_unique<standinharness::ApplicationFolder>();
        platform::Application::shared().setTerminatorForTesting([this] { ++m_quits; });
    }

    void TearDown() override
    {
        closeWindow();
        m_previous.reset();
        platform::Application::shared().setTerminatorForTesting(nullptr);
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        for (const QString& key : {VLAppController::warniPhotoVersionKey(), VLAppController::splashWindowShownKey(),
                                   VLAppController::warnVarn3RunningKey()})
            defaults->removeObjectForKey(key);
        m_applications.reset();
        m_user.reset();
    }

    // The old folder's scope must end before the new one begins.
    void freshApplicationFolder()
    {
        m_applications.reset();
        m_applications = std::make_unique<standinharness::ApplicationFolder>();
    }

    void installIPhoto(const QString& version)
    {
        ASSERT_FALSE(
            m_applications->install(standinharness::builtBundleContents(QStringLiteral("iPhoto"), version)).isEmpty());
    }

    void installPrevious(Previous previous)
    {
        if (previous == Previous::Absent)
            return;
        const QString bundle = m_applications->path() + QStringLiteral("/Varnel 3.app");
        standintest::installSkeletonBundle(bundle, VLVarn3BundleIdentifier, QStringLiteral("Varnel 3"));
        if (previous == Previous::Running) {
            m_previous = std::make_unique<standinharness::StandInRun>();
            ASSERT_EQ(m_previous->startAndWait(bundle + QStringLiteral("/Contents/MacOS/Skel"), VLVarn3BundleIdentifier),
                      QString());
        }
    }

    // The delegate over an empty catalogue, launching finished: the window
    // shows and the checks run.
    void launch()
    {
        m_manager = std::make_shared<VLLibraryManager>();
        m_manager->setAutosave(false);
        m_controller = VLAppController::createForTesting(m_manager);
        m_controller->applicationDidFinishLaunching();
        ASSERT_TRUE(m_controller->mainWindowController());
        m_controller->mainWindowController()->window()->resize(900, 560);
    }

    void closeWindow()
    {
        {
            ModalTestHook answering;
            if (m_controller && m_controller->mainWindowController()) {
                QWidget* window = m_controller->mainWindowController()->window();
                platform::runMainLoopUntil([&] { return !platform::Application::shared().attachedSheet(window); },
                                           std::chrono::milliseconds(200));
            }
        }
        m_controller.reset();
        m_manager.reset();
        QCoreApplication::processEvents();
    }

    QWidget* window() const { return m_controller->mainWindowController()->window(); }

    std::unique_ptr<standinharness::PrivateUserFolders> m_user;
    std::unique_ptr<standinharness::ApplicationFolder> m_applications;
    std::unique_ptr<standinharness::StandInRun> m_previous;
    std::shared_ptr<VLLibraryManager> m_manager;
    std::shared_ptr<VLAppController> m_controller;
    int m_quits = 0;
};

TEST_F(AppControllerStartChecks, previousVersionInstalledAndRunning)
{
    struct Row {
        Previous previous;
        bool installed;
        bool running;
    };
    for (const Row& row : {Row{Previous::Absent, false, false}, Row{Previous::Installed, true, false},
                           Row{Previous::Running, true, true}}) {
        SCOPED_TRACE(static_cast<int>(row.previous));
        freshApplicationFolder();
        installPrevious(row.previous);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(VLVarn3Installed(), row.installed);
        EXPECT_EQ(VLVarn3Running(), row.running);
        m_previous.reset();
    }
}

// One start per row: which sheets come up, in order, with their buttons; the
// answers given; and what they leave behind.
TEST_F(AppControllerStartChecks, sheetsAfterLaunching)
{
    const QString unsupported = QStringLiteral("iPhoto version unsupported");
    const QString running = QStringLiteral("Varnel 3 running");
    const QStringList downloadButtons{QStringLiteral("Download Varn 3"), QStringLiteral("Quit"), QStringLiteral("Continue")};
    const QStringList openButtons{QStringLiteral("Open Varn 3"), QStringLiteral("Quit"), QStringLiteral("Continue")};
    const QStringList runningButtons{QStringLiteral("Quit Varn 3"), QStringLiteral("Continue")};
    struct Row {
        const char* what;
        QString iPhoto;
        bool warniPhotoVersion;
        bool splashShown;
        bool warnRunning;
        Previous previous;
        std::vector<ModalAnswer> answers;
        QStringList questions;
        std::vector<QStringList> buttons;
        bool quits;
        bool warnRunningAfter;
    };
    const std::vector<Row> rows = {
        {"a supported iPhoto, no previous version: nothing asked", QStringLiteral("9.4.3"), true, true, true,
         Previous::Absent, {}, {}, {}, false, true},
        {"an unsupported iPhoto, the previous version running: opening it is offered; Continue skips the running "
         "check",
         QStringLiteral("8.0"), true, true, true, Previous::Running, {ModalAnswer::button(QStringLiteral("Continue"))},
         {unsupported}, {openButtons}, false, true},
        {"an unsupported iPhoto, no previous version: the download is offered; Quit quits", QStringLiteral("8.0"),
         true, false, true, Previous::Absent, {ModalAnswer::button(QStringLiteral("Quit"))}, {unsupported},
         {downloadButtons}, true, true},
        {"the warning about iPhoto off: no sheet, and the previous version's check runs", QStringLiteral("8.0"), false,
         true, true, Previous::Running,
         {ModalAnswer::button(QStringLiteral("Continue")).withSuppression(true)}, {running}, {runningButtons}, false,
         false},
        {"the splash window never shown: no warning about the running previous version", QStringLiteral("9.4.3"), true,
         false, true, Previous::Running, {}, {}, {}, false, true},
        {"the running warning suppressed before: not shown", QStringLiteral("9.4.3"), true, true, false,
         Previous::Running, {}, {}, {}, false, false},
        {"the running warning answered without suppression stays on", QStringLiteral("9.4.3"), true, true, true,
         Previous::Running, {ModalAnswer::button(QStringLiteral("Continue"))}, {running}, {runningButtons}, false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        freshApplicationFolder();
        installIPhoto(row.iPhoto);
        installPrevious(row.previous);
        ASSERT_FALSE(HasFatalFailure());
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setBool(row.warniPhotoVersion, VLAppController::warniPhotoVersionKey());
        defaults->setBool(row.splashShown, VLAppController::splashWindowShownKey());
        defaults->setBool(row.warnRunning, VLAppController::warnVarn3RunningKey());
        m_quits = 0;

        ModalTestHook hook;
        for (const ModalAnswer& answer : row.answers)
            hook.enqueue(answer);
        launch();
        ASSERT_FALSE(HasFatalFailure());
        // Sheets are answered from the loop; give every one its turn.
        EXPECT_TRUE(platform::runMainLoopUntil(
            [&] { return hook.records().size() >= static_cast<std::size_t>(row.questions.size()); }, Patience));
        platform::runMainLoopUntil([&] { return !platform::Application::shared().attachedSheet(window()); }, Patience);
        QStringList questions;
        std::vector<QStringList> buttons;
        for (const platform::ModalRecord& record : hook.records()) {
            questions << (record.messageText.isEmpty() ? record.informativeText : record.messageText);
            buttons.push_back(record.buttons);
        }
        EXPECT_EQ(questions, row.questions);
        EXPECT_EQ(buttons, row.buttons);
        EXPECT_EQ(m_quits > 0, row.quits);
        EXPECT_EQ(defaults->boolForKey(VLAppController::warnVarn3RunningKey()), row.warnRunningAfter);
        closeWindow();
        m_previous.reset();
    }
}

// The two sheets as the user sees them, on the main window.
TEST_F(AppControllerStartChecks, screenshotsOfTheSheets)
{
    testsupport::ScreenshotLook look;
    struct Row {
        const char* name;
        QString iPhoto;
        bool warniPhotoVersion;
        Previous previous;
        QString answer;
    };
    for (const Row& row : {Row{"iphoto-unsupported", QStringLiteral("8.0"), true, Previous::Absent, QStringLiteral("Continue")},
                           Row{"previous-version-running", QStringLiteral("9.4.3"), true, Previous::Running,
                               QStringLiteral("Continue")}}) {
        SCOPED_TRACE(row.name);
        freshApplicationFolder();
        installIPhoto(row.iPhoto);
        installPrevious(row.previous);
        ASSERT_FALSE(HasFatalFailure());
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setBool(row.warniPhotoVersion, VLAppController::warniPhotoVersionKey());
        defaults->setBool(true, VLAppController::splashWindowShownKey());
        defaults->setBool(true, VLAppController::warnVarn3RunningKey());
        {
            ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
            launch();
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(platform::runMainLoopUntil(
                [&] { return platform::Application::shared().attachedSheet(window()) != nullptr; }, Patience));
            QCoreApplication::processEvents();
            EXPECT_FALSE(testsupport::writeScreenshot(window(), QString::fromLatin1(row.name)).isEmpty());
            QWidget* sheet = platform::Application::shared().attachedSheet(window());
            QPushButton* button = nullptr;
            for (QPushButton* candidate : sheet->findChildren<QPushButton*>())
                if (candidate->text() == row.answer)
                    button = candidate;
            ASSERT_TRUE(button);
            button->click();
            EXPECT_TRUE(platform::runMainLoopUntil(
                [&] { return !platform::Application::shared().attachedSheet(window()); }, Patience));
        }
        closeWindow();
        m_previous.reset();
    }
}

} // namespace vlappcontrollerstartcheckstest
