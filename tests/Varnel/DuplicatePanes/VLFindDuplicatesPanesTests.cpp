// The find-duplicates content pane, its setup tab and the assign-actions
// chooser, offscreen in a window with a header bar, over a find-duplicates
// item whose analysis holds groups of camera-sized photos: the stage to tab
// table, the headers and their buttons, the group filter, the action
// control, the back button's question, "View Log" and screenshots.

#include "Varnel/DuplicatePanes/GroupViewTestSupport.h"
#include "Varnel/Shell/ContentPaneTestSupport.h"

#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewController.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicatesInterfaceStartUp.h"
#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesChooserController.h"
#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesSetupController.h"
#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesViewController.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLHideAction.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Shell/VLLibraryPickerController.h"
#include "Varnel/Source/Shell/VLLogViewController.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"

#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/Beep.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "support/TestSupport.h"

#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace groupviewtest;
using namespace contentpanetest;
using testsupport::ScreenshotLook;
using testsupport::writeScreenshot;

namespace findduplicatespanestest {

class FindDuplicatesPanesTest : public GroupViewTest
{
protected:
    void SetUp() override
    {
        GroupViewTest::SetUp();
        startShell();
        VLDuplicatesInterfaceStartUp();
        platform::setBeepMuted(true);
        std::vector<QColor> colours;
        for (int i = 0; i < 7; ++i)
            colours.push_back(QColor::fromHsv(i * 47 % 360, 150, 210));
        alpha = loadCameraLibrary(QStringLiteral("Ashford"), colours);
        item = std::make_shared<VLFindDuplicatesListItem>();
        item->setName(QStringLiteral("Find Duplicates"));
        item->setDuplicateAnalysis(analysis());
    }

    // "None": no action; "One": photo 3 with trash and flag; "Two": photos 5 and 6 with actions.
    std::shared_ptr<VLDuplicateAnalysis> analysis()
    {
        auto none = groupOf({photo(alpha, 1), photo(alpha, 2)});
        none->setName(QStringLiteral("None"));
        auto one = groupOf({photo(alpha, 3), photo(alpha, 4)});
        one->setName(QStringLiteral("One"));
        one->addDuplicateAction(std::make_shared<VLTrashAction>(), photo(alpha, 3));
        one->addDuplicateAction(std::make_shared<VLFlagAction>(), photo(alpha, 3));
        auto two = groupOf({photo(alpha, 5), photo(alpha, 6), photo(alpha, 7)});
        two->setName(QStringLiteral("Two"));
        two->addDuplicateAction(std::make_shared<VLTrashAction>(), photo(alpha, 5));
        two->addDuplicateAction(std::make_shared<VLHideAction>(), photo(alpha, 6));
        auto result = std::make_shared<VLDuplicateAnalysis>();
        result->setDuplicateGroups({none, one, two});
        return result;
    }

    QString selectedTab() const
    {
        return window->pane->selectedTabItem() ? window->pane->selectedTabItem()->identifier() : QString();
    }

    void show(int stage, int width = 900, int height = 560)
    {
        item->setCurrentStage(stage);
        window = std::make_unique<PaneWindow>(width, height);
        pane = std::make_shared<VLFindDuplicatesViewController>(window->windowController);
        window->show(pane, item);
        pump();
    }

    std::shared_ptr<VLFindDuplicatesChooserController> chooser() const
    {
        return std::dynamic_pointer_cast<VLFindDuplicatesChooserController>(pane->currentViewController());
    }
    std::shared_ptr<VLFindDuplicatesSetupController> setup() const
    {
        return std::dynamic_pointer_cast<VLFindDuplicatesSetupController>(pane->currentViewController());
    }

    static QStringList groupNames(const VLDuplicateBrowserViewController& browser)
    {
        QStringList names;
        for (const auto& group : browser.duplicateGroups())
            names << group->name();
        return names;
    }

    static QStringList titles(const std::vector<std::shared_ptr<platform::BarButtonItem>>& items)
    {
        QStringList result;
        for (const auto& button : items)
            result << button->title() + QLatin1Char('>') + button->action();
        return result;
    }

    std::shared_ptr<VLArchive> alpha;
    std::shared_ptr<VLFindDuplicatesListItem> item;
    std::unique_ptr<PaneWindow> window;
    std::shared_ptr<VLFindDuplicatesViewController> pane;
};

} // namespace findduplicatespanestest

using namespace findduplicatespanestest;

TEST_F(FindDuplicatesPanesTest, eachStageShowsItsTabAndTheLogReturnsToTheChooser)
{
    EXPECT_EQ(VLContentViewController::viewControllerClassForListItemClass(&VLFindDuplicatesListItem::staticClass()),
              &VLFindDuplicatesViewController::staticClass());
    show(0);
    struct Case {
        int stage;
        const char* tab;
    };
    const std::vector<Case> cases = {{0, "setupController"},          {1, "progressViewController"},
                                     {2, "duplicateBrowserController"}, {3, "logViewController"},
                                     {4, "progressViewController"},     {5, "progressViewController"},
                                     {2, "duplicateBrowserController"}, {0, "setupController"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        item->setCurrentStage(c.stage);
        pump();
        EXPECT_EQ(selectedTab(), QLatin1String(c.tab));
        // Only the chooser reports a selection, and none is made here.
        EXPECT_TRUE(pane->selectedItems().empty());
    }
    EXPECT_TRUE(VLFindDuplicatesViewController::viewIdentifierForStage(6).isEmpty());

    item->setCurrentStage(3);
    pump();
    const auto log = std::dynamic_pointer_cast<VLLogViewController>(pane->currentViewController());
    ASSERT_TRUE(log);
    EXPECT_EQ(log->backButtonTitle(), QStringLiteral("Assign Actions"));
    log->handleHeaderBackButtonClick();
    pump();
    EXPECT_EQ(item->currentStage(), 2);
    EXPECT_EQ(selectedTab(), QStringLiteral("duplicateBrowserController"));
}

TEST_F(FindDuplicatesPanesTest, anItemInStageTwoOpensOnTheChooserAndNoItemLeavesTheTab)
{
    show(0);
    auto other = std::make_shared<VLFindDuplicatesListItem>();
    other->setDuplicateAnalysis(analysis());
    other->setCurrentStage(2);
    pane->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(other)));
    pump();
    EXPECT_EQ(selectedTab(), QStringLiteral("duplicateBrowserController"));
    ASSERT_TRUE(chooser());
    EXPECT_EQ(chooser()->representedObject().object(), other);
    pane->setRepresentedObject(platform::Value());
    pump();
    EXPECT_EQ(selectedTab(), QStringLiteral("duplicateBrowserController"));
    pane->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(item)));
    pump();
}

TEST_F(FindDuplicatesPanesTest, theSetupHeaderButtonsAndPickerFollowTheItem)
{
    ScreenshotLook look;
    show(0, 900, 520);
    const auto pane = setup();
    ASSERT_TRUE(pane);
    EXPECT_EQ(this->pane->headerTitle(), QStringLiteral("Find Duplicates \u2013 Setup"));
    EXPECT_EQ(titles(this->pane->rightBarButtonItems()),
              (QStringList{QStringLiteral("Begin Duplicate Search>startFindingDuplicates:"),
                           QStringLiteral("Cancel>cancel:")}));
    EXPECT_EQ(pane->libraryPickerController()->emptyDisplayMessage(),
              QStringLiteral("Drag one or more libraries here to search them for duplicate photos"));
    EXPECT_TRUE(pane->libraryPickerController()->isVertical());
    EXPECT_FALSE(pane->canStartFindingDuplicates());
    EXPECT_EQ(pane->duplicateRuleListController()->representedObject().object(),
              std::static_pointer_cast<platform::Object>(item->duplicateRuleList()));
    EXPECT_TRUE(this->pane->selectedItems().empty()) << "the setup reports no selection";
    writeScreenshot(window->window, QStringLiteral("FindDuplicatesSetup"));
}

TEST_F(FindDuplicatesPanesTest, theGroupFilterCountsPhotosWithActions)
{
    show(2);
    const auto pane = chooser();
    ASSERT_TRUE(pane);
    const auto browser = pane->duplicateBrowserController();
    struct Case {
        bool zero, one, multiple;
        QStringList shown;
    };
    const std::vector<Case> cases = {
        {true, true, true, {"None", "One", "Two"}},
        {false, false, false, {"None", "One", "Two"}},
        {false, true, false, {"One"}},
        {true, false, false, {"None"}},
        {false, false, true, {"Two"}},
        {true, false, true, {"None", "Two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.join(QLatin1Char(',')).toStdString());
        pane->setShowGroupsWithZeroActions(c.zero);
        pane->setShowGroupsWithOneAction(c.one);
        pane->setShowGroupsWithMultipleActions(c.multiple);
        pump();
        EXPECT_EQ(groupNames(*browser), c.shown);
        EXPECT_EQ(bool(pane->filterPredicate()), c.zero || c.one || c.multiple);
        const bool flags[] = {c.zero, c.one, c.multiple};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pane->groupFilterSegments()[i]->isChecked(), flags[i]) << "segment " << i;
    }
    // A click on a filter segment sets its flag to the segment's new state.
    pane->groupFilterSegments()[0]->click();
    EXPECT_FALSE(pane->showGroupsWithZeroActions());
    EXPECT_EQ(groupNames(*browser), QStringList{"Two"});
    pane->groupFilterSegments()[1]->click();
    EXPECT_TRUE(pane->showGroupsWithOneAction());
    EXPECT_EQ(groupNames(*browser), (QStringList{"One", "Two"}));
}

TEST_F(FindDuplicatesPanesTest, theActionControlShowsAndTogglesTheSelectedPhotosActions)
{
    ScreenshotLook look;
    show(2, 1000, 600);
    const auto pane = chooser();
    ASSERT_TRUE(pane);
    const auto browser = pane->duplicateBrowserController();
    const auto checked = [&] {
        QList<int> tags;
        for (int i = 0; i < pane->duplicateActionSegments().size(); ++i)
            if (pane->duplicateActionSegments()[i]->isChecked())
                tags << i;
        return tags;
    };
    auto* label = pane->view()->findChild<QLabel*>(QStringLiteral("duplicateActionControlLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(pane->localizedDuplicateActionControlLabel(), QStringLiteral("No Selection"));
    EXPECT_EQ(label->text(), QStringLiteral("No Selection"));
    EXPECT_TRUE(checked().isEmpty());

    const auto one = browser->duplicateGroups()[1];
    browser->selectPhoto(photo(alpha, 3), one);
    pump();
    EXPECT_EQ(checked(), (QList<int>{0, 1})) << "flag and trash, nothing else";
    EXPECT_EQ(label->text(), QStringLiteral("Actions assigned to %1:").arg(photo(alpha, 3)->name()));
    EXPECT_TRUE(pane->selectedPhoto() == photo(alpha, 3));
    EXPECT_EQ(this->pane->selectedItems().size(), 1u) << "the content pane reports the chooser's selection";

    pane->duplicateActionSegments()[2]->click();  // hide
    pump();
    EXPECT_TRUE(one->duplicateActionOfClass(VLHideAction::staticClass(), photo(alpha, 3)));
    EXPECT_EQ(checked(), (QList<int>{0, 1, 2}));
    EXPECT_TRUE(item->duplicateAnalysis()->hasManualChanges());
    pane->duplicateActionSegments()[1]->click();  // trash off
    pump();
    EXPECT_FALSE(one->duplicateActionOfClass(VLTrashAction::staticClass(), photo(alpha, 3)));
    EXPECT_EQ(checked(), (QList<int>{0, 2}));

    browser->selectPhoto(photo(alpha, 4), one);
    pump();
    EXPECT_TRUE(checked().isEmpty());
    writeScreenshot(window->window, QStringLiteral("FindDuplicatesChooser"));

    // The mark is not the user's to give here.
    EXPECT_FALSE(pane->duplicateBrowserViewController(*browser, VLMarkPhotoDuplicateAction::staticClass(),
                                                      photo(alpha, 4), one, nullptr));
    EXPECT_TRUE(pane->duplicateBrowserViewController(*browser, VLTrashAction::staticClass(), photo(alpha, 4), one,
                                                     nullptr));
}

TEST_F(FindDuplicatesPanesTest, theChooserHeaderAndMenus)
{
    show(2);
    EXPECT_EQ(pane->headerTitle(), QStringLiteral("Find Duplicates \u2013 Assign Actions"));
    EXPECT_EQ(pane->backButtonTitle(), QStringLiteral("Change Setup"));
    EXPECT_EQ(titles(pane->rightBarButtonItems()),
              (QStringList{QStringLiteral("Apply>applyActions:"), QStringLiteral("View Log>showLogFile:"),
                           QStringLiteral("Cancel>cancel:")}));
    const auto chooser = this->chooser();
    struct Case {
        const char* action;
        bool enabled;
    };
    for (const Case& c : std::vector<Case>{{"changeSubtitle:", true}, {"showSubmenuAction:", true},
                                           {"moveToTrash:", false}, {"undo:", false}, {"copy:", false}}) {
        SCOPED_TRACE(c.action);
        QAction action(QStringLiteral("Item"));
        platform::UserInterfaceItem menuItem(&action);
        menuItem.setAction(QLatin1String(c.action));
        EXPECT_EQ(chooser->validateMenuItem(&menuItem), c.enabled);
        if (QLatin1String(c.action) == QLatin1String("showSubmenuAction:")) {
            EXPECT_EQ(menuItem.title(), QStringLiteral("Show Subtitle"));
        }
    }
    QAction action(QStringLiteral("Name"));
    platform::UserInterfaceItem subtitle(&action);
    subtitle.setAction(QStringLiteral("changeSubtitle:"));
    subtitle.setRepresentedObject(platform::Value(QStringLiteral("name")));
    chooser->changeSubtitle(platform::Value(std::shared_ptr<platform::Object>(&subtitle, [](platform::Object*) {})));
    EXPECT_EQ(chooser->duplicateBrowserController()->subtitleKey(), QStringLiteral("name"));
    EXPECT_TRUE(chooser->validateMenuItem(&subtitle));
    EXPECT_TRUE(subtitle.state());
}

TEST_F(FindDuplicatesPanesTest, theBackButtonAsksOnlyAfterManualChanges)
{
    struct Case {
        const char* what;
        bool manual;
        const char* answer;  // empty: no question expected
        int stage;
    };
    const std::vector<Case> cases = {
        {"no manual changes", false, "", 0},
        {"discard", true, "Discard Changes", 0},
        {"cancel", true, "Cancel", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ModalTestHook hook;
        if (*c.answer)
            hook.enqueue(platform::ModalAnswer::button(QLatin1String(c.answer)));
        item->setDuplicateAnalysis(analysis());
        show(2);
        item->duplicateAnalysis()->setHasManualChanges(c.manual);
        pane->headerBackButtonClick(platform::Value());
        pump();
        EXPECT_EQ(item->currentStage(), c.stage);
        const auto records = hook.records();
        ASSERT_EQ(records.size(), *c.answer ? 1u : 0u);
        if (!records.empty()) {
            EXPECT_EQ(records[0].messageText, QStringLiteral("Discard Action Changes"));
            EXPECT_EQ(records[0].buttons, (QStringList{QStringLiteral("Discard Changes"), QStringLiteral("Cancel")}));
        }
        window.reset();
    }
}

TEST_F(FindDuplicatesPanesTest, viewLogFollowsTheModifierKeys)
{
    QStringList opened;
    VLListItem::setLogFileOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    item->setLogFilePath(QStringLiteral("/tmp/find-duplicates.log"));
    show(2);
    const auto chooser = this->chooser();
    VLFindDuplicatesChooserController::setModifierReader([] { return Qt::AltModifier | Qt::ControlModifier; });
    chooser->showLogFile(platform::Value());
    EXPECT_EQ(opened, QStringList{QStringLiteral("/tmp/find-duplicates.log")});
    EXPECT_EQ(item->currentStage(), 2);
    VLFindDuplicatesChooserController::setModifierReader([] { return Qt::KeyboardModifiers(); });
    chooser->showLogFile(platform::Value());
    pump();
    EXPECT_EQ(item->currentStage(), 3);
    EXPECT_EQ(selectedTab(), QStringLiteral("logViewController"));
    EXPECT_EQ(opened.size(), 1);
    VLFindDuplicatesChooserController::setModifierReader(nullptr);
    VLListItem::setLogFileOpener(nullptr);
}
