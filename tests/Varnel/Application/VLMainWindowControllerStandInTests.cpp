// The main window while the real iPhoto stand-in runs, launched with the real
// loader and plug-in: the toolbar's open item becomes "Quit iPhoto" with the
// quit icon while iPhoto runs, and "Open iPhoto" with the launch icon again
// once it has quit, from the process notices of the real launch and quit.

#include "Varnel/Commit/VLCommitTestSupport.h"
#include "Varnel/Shared/ProgramBundleTestSupport.h"

#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include "EventGlue/CUProcessController.h"
#include "ZRAppKit/ZRToolbarController.h"

#include "Platform/UI/ToolbarItem.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace vlmainwindowcontrollerstandintests {

using namespace commitframetest;

const QString Version = QStringLiteral("9.4.3");

class MainWindowWithIPhoto : public CommitStandInTest
{
protected:
    void SetUp() override
    {
        CommitStandInTest::SetUp();
        static const bool ready = [] {
            registerReaderClasses();
            VLApplicationStartUp();
            // Read once from this program's bundle, before the tests' bundle stands in for it.
            (void)VLManagedObject::displayManagedObjectModel();
            return true;
        }();
        (void)ready;
        registerScriptModel();
        platform::ErrorPtr error;
        ASSERT_TRUE(defaults()->registerDefaultsFromBundle(*platform::Bundle::main(), &error));
    }

    void TearDown() override
    {
        m_controller.reset();
        QCoreApplication::processEvents();
        CommitStandInTest::TearDown();
    }

    // The open item's label and whether it shows the quit icon, once validated.
    std::pair<QString, bool> openItem() const
    {
        platform::ToolbarItem* open = m_controller->toolbarController()->toolbarItem(QStringLiteral("openLibrary"));
        if (!open)
            return {};
        (void)m_controller->validate_openLibrary(&platform::UserInterfaceItem::of(open));
        return {open->label(), open->icon().cacheKey() == m_controller->quitIcon().cacheKey()};
    }

    std::shared_ptr<VLMainWindowController> m_controller;
};

TEST_F(MainWindowWithIPhoto, theOpenItemQuitsIPhotoWhileItRunsAndOpensItOnceItQuit)
{
    installIPhoto(Version);
    makeDestination(Version);
    ASSERT_FALSE(HasFatalFailure());
    programbundletest::bringResourcesIntoTheProgramBundle(
        {QStringLiteral("*.png"), QStringLiteral("*.toolbar"), QStringLiteral("*.strings"), QStringLiteral("MainMenu.plist")});
    ASSERT_FALSE(HasFatalFailure());
    m_controller = std::make_shared<VLMainWindowController>();
    m_controller->setLibraryManager(manager);
    QWidget* window = m_controller->window();
    window->resize(1280, 800);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(openItem(), std::make_pair(QStringLiteral("Open iPhoto"), false));

    openAlpha();
    ASSERT_FALSE(HasFatalFailure());
    const auto iPhoto = m_controller->iPhotoProcessController();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return iPhoto->isRunning(); }, Patience));
    EXPECT_EQ(openItem(), std::make_pair(QStringLiteral("Quit iPhoto"), true));

    openlibrarytest::endIPhoto();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !iPhoto->isRunning(); }, Patience));
    EXPECT_EQ(openItem(), std::make_pair(QStringLiteral("Open iPhoto"), false));
}

} // namespace vlmainwindowcontrollerstandintests
