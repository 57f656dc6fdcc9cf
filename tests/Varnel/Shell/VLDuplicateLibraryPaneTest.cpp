// The content pane of a library duplication in a window with its header
// bar: registered for the item class, its one progress tab, the bar titled
// with the item's name as it changes, and "Cancel" asking the user before
// the task is cancelled.

#include "ContentPaneTestSupport.h"

#include "Varnel/Source/Catalogue/VLDuplicateLibraryListItem.h"
#include "Varnel/Source/Shell/VLDuplicateLibraryViewController.h"
#include "Varnel/Source/Shell/VLProgressViewController.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"

#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/ModalTestHook.h"
#include "support/TestSupport.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

#include <gtest/gtest.h>

using namespace contentpanetest;

namespace {

std::shared_ptr<VLDuplicateLibraryListItem> duplicationItem(const std::shared_ptr<TestTask>& task,
                                                            const std::shared_ptr<SheetListDelegate>& list)
{
    auto item = std::make_shared<VLDuplicateLibraryListItem>();
    item->setName(QStringLiteral("Duplicating “Family”"));
    item->setLocalizedActionNoun(QStringLiteral("library duplication"));
    item->setDelegate(list);
    task->setLocalizedTitle(QStringLiteral("Duplicating library “Family”"));
    item->setOperation(task);
    return item;
}

} // namespace

// The pane the main window makes for the item: one progress tab, the item's
// name in the bar (following a rename), one plain "Cancel" button.
TEST(DuplicateLibraryPane, theHeaderFollowsTheItemsName)
{
    const testsupport::ScreenshotLook look;
    startShell();
    EXPECT_EQ(VLContentViewController::viewControllerClassForListItemClass(&VLDuplicateLibraryListItem::staticClass()),
              &VLDuplicateLibraryViewController::staticClass());
    platform::ModalTestHook hook;
    PaneWindow window(640, 260);
    auto list = std::make_shared<SheetListDelegate>(window.window);
    auto task = std::make_shared<TestTask>([](TestTask& self) {
        self.updateProgressMessage(QStringLiteral("Copying “Family” to “Family copy”: 1.2 GB of 3.4 GB"));
        self.setKnowsPercentComplete(true);
        self.incrementPercentCompleteBy(0.35f);
        return platform::ErrorPtr();
    });
    const auto item = duplicationItem(task, list);
    auto pane = std::make_shared<VLDuplicateLibraryViewController>(window.windowController);
    window.show(pane, item);
    ASSERT_NE(pane->selectedTabItem(), nullptr);
    EXPECT_EQ(pane->selectedTabItem()->identifier(), QStringLiteral("progressViewController"));
    EXPECT_EQ(pane->tabItems().size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<VLProgressViewController>(pane->currentViewController()), nullptr);
    EXPECT_EQ(window.header->headerTitle(), QStringLiteral("Duplicating “Family”"));
    ASSERT_EQ(window.header->rightButtons().size(), 1u);
    EXPECT_EQ(window.header->rightButtons().front()->title(), QStringLiteral("Cancel"));
    EXPECT_EQ(window.header->rightButtons().front()->style(), platform::BarButtonStyle::Plain);

    item->setName(QStringLiteral("Duplicating “Family 2012”"));
    pump();
    EXPECT_EQ(window.header->headerTitle(), QStringLiteral("Duplicating “Family 2012”"));

    const auto progress = std::dynamic_pointer_cast<VLProgressViewController>(pane->currentViewController());
    task->startInBackground();
    // The message and the bar reach the pane by separate notices.
    const QString message = QStringLiteral("Copying “Family” to “Family copy”: 1.2 GB of 3.4 GB");
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] {
            return task->isWaiting() && progress->progressIndicator()->value() == 350
                && progress->progressMessageTextField()->text() == message;
        },
        Patience))
        << progress->progressMessageTextField()->text().toStdString();
    pump();
    EXPECT_EQ(window.header->headerTitle(), QStringLiteral("Duplicating “Family 2012”")) << "not the task's title";
    EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("duplicate-library-pane")).isEmpty());
    task->release();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience));
    pump();
}

// "Cancel" asks first (1603); only "Cancel Library Duplication" cancels.
TEST(DuplicateLibraryPane, cancelAsksFirst)
{
    startShell();
    const struct
    {
        QString answer;
        bool cancelled;
    } rows[] = {
        {QStringLiteral("Continue Library Duplication"), false},
        {QStringLiteral("Cancel Library Duplication"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer.toStdString());
        platform::ModalTestHook hook;
        hook.enqueue(platform::ModalAnswer::button(row.answer));
        PaneWindow window;
        auto list = std::make_shared<SheetListDelegate>(window.window);
        auto task = std::make_shared<TestTask>();
        const auto item = duplicationItem(task, list);
        auto pane = std::make_shared<VLDuplicateLibraryViewController>(window.windowController);
        window.show(pane, item);
        task->startInBackground();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isWaiting(); }, Patience));

        ASSERT_EQ(window.header->rightButtons().size(), 1u);
        EXPECT_TRUE(window.header->rightButtons().front()->sendAction());
        EXPECT_EQ(list->count(1603), 1) << "asked first";
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return !hook.records().empty() && hook.records().front().returnCode; }, Patience));
        EXPECT_EQ(task->isCancelled(), row.cancelled);
        if (!row.cancelled)
            task->release();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience));
        pump();
    }
}
