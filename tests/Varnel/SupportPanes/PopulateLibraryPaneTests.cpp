// The populate-library row and its pane in a window with its header bar:
// the setup tab's title and buttons, Populate switching to the progress tab
// with the task's lines in the item's log, the finished stage, and the
// placeholder panel answered through the test hook. Screenshots of the setup
// and of the progress tab for a person.

#include "Varnel/Shell/ContentPaneTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Shell/VLHeaderView.h"
#include "Varnel/Source/Shell/VLProgressViewController.h"
#include "Varnel/Source/Support/Panes/VLPopulateLibrarySetupController.h"
#include "Varnel/Source/Support/Panes/VLPopulateLibraryViewController.h"
#include "Varnel/Source/Support/Panes/VLSupportStartUp.h"
#include "Varnel/Source/Support/VLPopulateLibraryListItem.h"
#include "Varnel/Source/Support/VLPopulateLibraryOperation.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/ModalTestHook.h"
#include "support/TestSupport.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace populatelibrarypanetest {

using namespace contentpanetest;

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class PopulatePaneTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.Varnel.populate-pane-tests"));
        startShell();
        VLSupportStartUp();
        VLPopulateLibraryOperation::resetPlaceholderTableForTesting();
        VLListItem::setLogFileOpener([](const QString&) { return true; });
    }
    void TearDown() override
    {
        VLListItem::setLogFileOpener(nullptr);
        ReaderTest::TearDown();
        platform::UserDefaults::setStandardUserDefaultsDomain(QString());
    }

    // "Family", an iPhoto 9 library whose masters were deleted.
    std::shared_ptr<VLPopulateLibraryListItem> familyItem()
    {
        auto description = fixtures::sampleVersion9Library();
        description.name = QStringLiteral("Family");
        const QString folder = m_folder.filePath(QStringLiteral("Libraries%1").arg(++m_built));
        QDir().mkpath(folder);
        const QString path = fixtures::LibraryBuilder::build(description, folder).path;
        QDirIterator it(path + QStringLiteral("/Masters"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::remove(it.next());
        auto item = std::make_shared<VLPopulateLibraryListItem>();
        item->setLibrary(makeLibrary(path, QStringLiteral("Family")));
        item->setName(QStringLiteral("Populating library Family"));
        return item;
    }

    int m_built = 0;
};

struct PopulatePaneWindow
{
    explicit PopulatePaneWindow(const std::shared_ptr<VLPopulateLibraryListItem>& item)
        : window(640, 420)
        , pane(std::make_shared<VLPopulateLibraryViewController>(window.windowController))
    {
        window.show(pane, item);
        pump();
    }
    QString selectedTab() const { return pane->selectedTabItem() ? pane->selectedTabItem()->identifier() : QString(); }

    PaneWindow window;
    std::shared_ptr<VLPopulateLibraryViewController> pane;
};

} // namespace populatelibrarypanetest

using namespace populatelibrarypanetest;

// The setup: the item's name in the bar, Populate (blue, rightmost) and
// Cancel; Populate switches to the progress tab at once, the task's lines go
// to the item's log, and the finished item stays on the progress tab.
TEST_F(PopulatePaneTest, PopulateRunsTheTaskAndTheProgressTabFollowsIt)
{
    const auto item = familyItem();
    PopulatePaneWindow shown(item);
    EXPECT_EQ(shown.selectedTab(), VLPopulateLibraryViewController::setupTabIdentifier());
    EXPECT_EQ(shown.window.header->headerTitle(), QStringLiteral("Populating library Family"));
    const auto& buttons = shown.window.header->rightButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->title(), QStringLiteral("Populate"));
    EXPECT_EQ(buttons[0]->colorScheme(), platform::BarButtonColorScheme::Blue);
    EXPECT_EQ(buttons[1]->title(), QStringLiteral("Cancel"));
    {
        testsupport::ScreenshotLook look;
        EXPECT_FALSE(testsupport::writeScreenshot(shown.window.window, QStringLiteral("populate-setup")).isEmpty());
    }

    const auto setup = std::dynamic_pointer_cast<VLPopulateLibrarySetupController>(shown.pane->currentViewController());
    ASSERT_TRUE(setup);
    setup->populateLibrary(platform::Value());
    EXPECT_EQ(item->currentStage(), 1);
    pump();
    EXPECT_EQ(shown.selectedTab(), VLPopulateLibraryViewController::progressTabIdentifier());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->currentStage() == 2; }, Patience));
    EXPECT_EQ(item->listItemState(), 2);
    EXPECT_EQ(item->populateOperation()->operationError(), nullptr);
    EXPECT_EQ(shown.selectedTab(), VLPopulateLibraryViewController::progressTabIdentifier());
    EXPECT_TRUE(readText(item->logFilePath()).contains(QStringLiteral("Creating image at ")))
        << readText(item->logFilePath()).toStdString();
    PopulatePaneWindow again(item);
    EXPECT_EQ(again.selectedTab(), VLPopulateLibraryViewController::progressTabIdentifier());
}

// The progress tab at about half way, for a person to look at.
TEST_F(PopulatePaneTest, ProgressScreenshot)
{
    const auto item = familyItem();
    auto task = std::make_shared<TestTask>();
    task->setLocalizedTitle(QStringLiteral("Populating library “Family”…"));
    item->setOperation(task);
    item->setCurrentStage(1);
    PopulatePaneWindow shown(item);
    task->setKnowsPercentComplete(true);
    task->setProgressMessage(QStringLiteral("Populating library…"));
    task->setPercentComplete(0.5f);
    pump();
    EXPECT_EQ(shown.selectedTab(), VLPopulateLibraryViewController::progressTabIdentifier());
    testsupport::ScreenshotLook look;
    EXPECT_FALSE(testsupport::writeScreenshot(shown.window.window, QStringLiteral("populate-progress")).isEmpty());
}

// The placeholder question is an open panel on the main thread, answered
// here through the test hook, while the asking thread waits.
TEST_F(PopulatePaneTest, APlaceholderIsChosenInAnOpenPanel)
{
    const QString placeholder = m_folder.filePath(QStringLiteral("stand-in.xyz"));
    {
        QFile file(placeholder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("stand-in");
    }
    const auto item = familyItem();
    const QString target = item->library()->path() + QStringLiteral("/Masters/notes.xyz");
    const auto task = std::make_shared<VLPopulateLibraryOperation>(item->library());
    platform::ModalTestHook hook;
    hook.enqueue(platform::ModalAnswer::choosePaths({placeholder}));
    std::atomic<bool> done = false;
    std::thread worker([&] {
        task->createImageAtPath(target, QStringLiteral("notes"), 1, 0, 0);
        done = true;
    });
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return done.load(); }, Patience));
    worker.join();
    EXPECT_EQ(readText(target), QStringLiteral("stand-in"));
}
