// The main window while the real iPhoto stand-in runs, launched with the real
// loader and plug-in: the toolbar's open item becomes "Quit iPhoto" with the
// quit icon while iPhoto runs, and "Open iPhoto" with the launch icon again
// once it has quit, from the process notices of the real launch and quit;
// Shift or Ctrl held while opening leaves iPhoto in the background; an iPhoto
// that does not quit is reported on the window, and "Try Again" quits again.

#include "Varnel/Application/MainWindowStandInTestSupport.h"
#include "Varnel/Commit/VLCommitTestSupport.h"
#include "Varnel/Shared/ProgramBundleTestSupport.h"
#include "../../StandIns/SkeletonBundle.h"

#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include "EventGlue/CUProcessController.h"
#include "ZRAppKit/ZRToolbarController.h"
#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRToggleLogWriter.h"

#include "Platform/Processes/RunningApplications.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/ToolbarItem.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace vlmainwindowcontrollerstandintests {

using namespace commitframetest;

const QString Version = QStringLiteral("9.4.3");

class MainWindowWithIPhoto : public mainwindowtest::MainWindowStandInFixture
{
protected:
    // The open item's label and whether it shows the quit icon, once validated.
    std::pair<QString, bool> openItem() const
    {
        platform::ToolbarItem* open = m_controller->toolbarController()->toolbarItem(QStringLiteral("openLibrary"));
        if (!open)
            return {};
        (void)m_controller->validate_openLibrary(&platform::UserInterfaceItem::of(open));
        return {open->label(), open->icon().cacheKey() == m_controller->quitIcon().cacheKey()};
    }

    // The window over the catalogue, shown.
    void openWindow()
    {
        programbundletest::bringResourcesIntoTheProgramBundle(
            {QStringLiteral("*.png"), QStringLiteral("*.toolbar"), QStringLiteral("*.strings"), QStringLiteral("MainMenu.plist")});
        ASSERT_FALSE(HasFatalFailure());
        m_controller = std::make_shared<VLMainWindowController>();
        m_controller->setLibraryManager(manager);
        QWidget* window = m_controller->window();
        window->resize(1280, 800);
        window->show();
        QCoreApplication::processEvents();
    }

};

TEST_F(MainWindowWithIPhoto, theOpenItemQuitsIPhotoWhileItRunsAndOpensItOnceItQuit)
{
    installIPhoto(Version);
    makeDestination(Version);
    ASSERT_FALSE(HasFatalFailure());
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    // The window notes the launch and the quit in the debug log.
    const auto logs = ZRLogManager::defaultManager();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(logs->debugLogPath()).path()));
    logs->debugLogWriter()->setWritingEnabled(true);
    EXPECT_EQ(openItem(), std::make_pair(QStringLiteral("Open iPhoto"), false));

    openAlpha();
    ASSERT_FALSE(HasFatalFailure());
    const auto iPhoto = m_controller->iPhotoProcessController();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return iPhoto->isRunning(); }, Patience));
    EXPECT_EQ(openItem(), std::make_pair(QStringLiteral("Quit iPhoto"), true));

    openlibrarytest::endIPhoto();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !iPhoto->isRunning(); }, Patience));
    EXPECT_EQ(openItem(), std::make_pair(QStringLiteral("Open iPhoto"), false));

    // The process is seen gone before its quit notice reaches the window.
    const auto debugLines = [&] {
        return QString::fromUtf8(testsupport::readFile(logs->debugLogPath())).split(QLatin1Char('\n'));
    };
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return debugLines().contains(QStringLiteral("iPhoto quit")); }, Patience));
    logs->debugLogWriter()->setWritingEnabled(false);
    const QStringList lines = debugLines();
    EXPECT_EQ(lines.filter(QStringLiteral("iPhoto launched")).size(), 1) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("iPhoto quit")).size(), 1) << lines.join(u'|').toStdString();
}

// Opening the selected library launches iPhoto activated; with Shift or Ctrl
// held it stays in the background (iPhoto 8: later versions are launched
// activated all the same, and the program brings itself back to the front).
TEST_F(MainWindowWithIPhoto, shiftOrCtrlWhileOpeningLeavesIPhotoInTheBackground)
{
    const QString version = QStringLiteral("8.1.2");
    installIPhoto(version);
    makeDestination(version);
    ASSERT_FALSE(HasFatalFailure());
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(m_controller->selectedLibrary(), alpha);
    QWindow* window = m_controller->window()->windowHandle();
    ASSERT_TRUE(window);
    const auto iPhoto = m_controller->iPhotoProcessController();

    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifier modifier;
        std::uint32_t flags;
    } rows[] = {
        {"no key held: activated", Qt::Key_unknown, Qt::NoModifier, platform::LaunchFlags::Default},
        {"Shift held: in the background", Qt::Key_Shift, Qt::ShiftModifier, platform::LaunchFlags::Background},
        {"Ctrl held: in the background", Qt::Key_Control, Qt::ControlModifier, platform::LaunchFlags::Background},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.modifier != Qt::NoModifier)
            QTest::keyPress(window, row.key, row.modifier);
        ASSERT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::KeyboardModifiers(row.modifier));
        m_controller->openLibrary(platform::Value());
        if (row.modifier != Qt::NoModifier)
            QTest::keyRelease(window, row.key, Qt::NoModifier);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return iPhoto->isRunning(); }, Patience));
        const pid_t pid = openlibrarytest::runningIPhotoPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(standinharness::waitUntilAnswering(pid, PatienceMs), QString());
        const auto report = standintest::skeletonLaunchReport(pid);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->flags, row.flags);
        // The task ends before the next one may start.
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return manager->openLibraryOperation() == nullptr; }, Patience));
        openlibrarytest::endIPhoto();
    }
}

// An iPhoto that refuses to quit: the open/quit command's quit times out
// (1611) and the error is shown on the window; "Try Again" quits once more.
TEST_F(MainWindowWithIPhoto, anIPhotoThatDoesNotQuitIsReportedOnTheWindow)
{
    installIPhoto(Version);
    setStandInControls(QStringLiteral("on; event aevt/quit * refuse -128"));
    makeDestination(Version);
    ASSERT_FALSE(HasFatalFailure());
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    openAlpha();
    ASSERT_FALSE(HasFatalFailure());
    const auto iPhoto = m_controller->iPhotoProcessController();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return iPhoto->isRunning(); }, Patience));
    defaults()->setObject(platform::Value(std::int64_t(1)), QStringLiteral("iPhotoTimeout"));

    platform::ModalTestHook hook;
    hook.enqueue(platform::ModalAnswer::button(QStringLiteral("Try Again")));
    hook.enqueue(platform::ModalAnswer::button(QStringLiteral("Cancel")));
    m_controller->openLibrary(platform::Value());
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return hook.records().size() == 2 && hook.records()[1].returnCode.has_value(); }, Patience));
    for (const platform::ModalRecord& record : hook.records()) {
        EXPECT_TRUE(record.isSheet);
        EXPECT_EQ(record.messageText, QStringLiteral("Could not quit iPhoto"));
        EXPECT_EQ(record.buttons, (QStringList{QStringLiteral("Try Again"), QStringLiteral("Cancel")}));
    }
    EXPECT_TRUE(iPhoto->isRunning());
    // Nothing more is shown once the user gave up.
    QCoreApplication::processEvents();
    EXPECT_EQ(hook.records().size(), 2u);
}

} // namespace vlmainwindowcontrollerstandintests
