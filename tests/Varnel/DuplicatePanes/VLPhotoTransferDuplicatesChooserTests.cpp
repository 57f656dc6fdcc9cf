// The transfer's duplicate chooser over a copy into "Home", a library that
// already holds copies of some photos of "Away" (camera-sized photos of two
// fixture libraries): which photo may be marked to be kept, the error 1504,
// the header and the back button; and, for both choosers, the notice on
// groups that would trash a version of one master.

#include "Varnel/DuplicatePanes/GroupViewTestSupport.h"
#include "Varnel/Shell/ContentPaneTestSupport.h"

#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewController.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupCellView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupViewController.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicatesInterfaceStartUp.h"
#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesChooserController.h"
#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesViewController.h"
#include "Varnel/Source/Duplicates/Panes/VLPhotoTransferDuplicatesChooserController.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Shell/VLHeaderView.h"
#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/UI/Beep.h"
#include "Platform/UI/ModalTestHook.h"

#include "support/TestSupport.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace groupviewtest;
using namespace contentpanetest;
using testsupport::ScreenshotLook;
using testsupport::writeScreenshot;

namespace transferchoosertest {

// A window with a header bar over one chooser, as the transfer pane shows it.
class ChooserWindow
{
public:
    ChooserWindow(int width, int height)
        : window(new QWidget)
        , windowController(std::make_shared<ZRWindowController>(window))
        , header(new VLHeaderView)
    {
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        header->setFixedHeight(VLHeaderView::Height);
        layout->addWidget(header);
        window->resize(width, height);
    }
    ~ChooserWindow()
    {
        if (pane) {
            pane->setRepresentedObject(platform::Value());
            windowController->removeSubcontrollerForKey(QStringLiteral("content"));
        }
    }
    ChooserWindow(const ChooserWindow&) = delete;
    ChooserWindow& operator=(const ChooserWindow&) = delete;

    void show(const std::shared_ptr<VLDuplicateChooserViewController>& chooser, const std::shared_ptr<VLListItem>& item)
    {
        pane = chooser;
        pane->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(item)));
        window->layout()->addWidget(pane->view());
        windowController->addSubcontroller(pane, QStringLiteral("content"));
        pane->loadViewState({});
        if (auto* info = dynamic_cast<VLHeaderInfo*>(pane.get()))
            header->setHeaderTitle(info->headerTitle());
        if (auto* back = dynamic_cast<VLHeaderBackButton*>(pane.get()))
            header->addBackButtonWithTitle(back->backButtonTitle(), pane.get(), QStringLiteral("cancel:"));
        window->show();
    }

    QWidget* window;
    std::shared_ptr<ZRWindowController> windowController;
    VLHeaderView* header;
    std::shared_ptr<VLDuplicateChooserViewController> pane;
};

class TransferChooserTest : public GroupViewTest
{
protected:
    void SetUp() override
    {
        GroupViewTest::SetUp();
        startShell();
        VLDuplicatesInterfaceStartUp();
        platform::setBeepMuted(true);
        const auto colours = [](int count, int hue) {
            std::vector<QColor> list;
            for (int i = 0; i < count; ++i)
                list.push_back(QColor::fromHsv((hue + i * 53) % 360, 140, 215));
            return list;
        };
        home = loadCameraLibrary(QStringLiteral("Home"), colours(3, 20));
        away = loadCameraLibrary(QStringLiteral("Away"), colours(3, 200));
        item = VLPhotoTransferListItem::create();
        item->setName(QStringLiteral("Copy Photos to Home"));
        item->setLocalizedActionVerb(QStringLiteral("copy photos"));
        item->setDestinationArchive(home);
        item->setSourceArchives({away});
        item->setEliminateDuplicates(true);
        item->setDuplicateAnalysis(analysis());
        item->setCurrentStage(VLPhotoTransferListItem::ChoosingDuplicatesStage);
    }

    void TearDown() override
    {
        window.reset();
        item.reset();
        GroupViewTest::TearDown();
    }

    // "Held": Home 1 and Home 2 with Away 1, Home 1 marked (what the
    // transfer's rule does); "New": Away 2 and Away 3, Away 2 marked.
    std::shared_ptr<VLDuplicateAnalysis> analysis()
    {
        held = groupOf({photo(home, 1), photo(home, 2), photo(away, 1)});
        held->setName(QStringLiteral("Held"));
        held->addDuplicateAction(std::make_shared<VLMarkPhotoDuplicateAction>(), photo(home, 1));
        fresh = groupOf({photo(away, 2), photo(away, 3)});
        fresh->setName(QStringLiteral("New"));
        fresh->addDuplicateAction(std::make_shared<VLMarkPhotoDuplicateAction>(), photo(away, 2));
        auto result = std::make_shared<VLDuplicateAnalysis>();
        result->setDuplicateGroups({held, fresh});
        return result;
    }

    std::shared_ptr<VLPhotoTransferDuplicatesChooserController> show(int width = 1000, int height = 600)
    {
        window = std::make_unique<ChooserWindow>(width, height);
        auto chooser = std::make_shared<VLPhotoTransferDuplicatesChooserController>(window->windowController);
        window->show(chooser, item);
        pump();
        return chooser;
    }

    static QString markedIn(const VLDuplicateGroup& group)
    {
        for (const auto& action : group.duplicateActions())
            if (action->isKindOfClass(VLMarkPhotoDuplicateAction::staticClass()))
                return action->photo()->name();
        return QString();
    }

    std::shared_ptr<VLArchive> home, away;
    std::shared_ptr<VLPhotoTransferListItem> item;
    std::shared_ptr<VLDuplicateGroup> held, fresh;
    std::unique_ptr<ChooserWindow> window;
};

} // namespace transferchoosertest

using namespace transferchoosertest;

// The delegate's answer for each photo, action and group.
TEST_F(TransferChooserTest, theMarkMayMoveOnlyWithinTheDestinationWhenItHoldsACopy)
{
    const auto chooser = show();
    const auto browser = chooser->duplicateBrowserController();
    struct Row {
        const char* why;
        std::shared_ptr<VLDuplicateGroup> group;
        VLPhoto* photo;
        const platform::Class* action;
        bool allowed;
        std::int64_t code;  // 0: no error
    };
    const platform::Class* mark = &VLMarkPhotoDuplicateAction::staticClass();
    const std::vector<Row> rows = {
        {"another library's copy of a photo the destination holds", held, photo(away, 1), mark, false, 1504},
        {"the destination's other photo", held, photo(home, 2), mark, true, 0},
        {"the marked photo again", held, photo(home, 1), mark, false, 0},
        {"any photo of a group without destination photo", fresh, photo(away, 3), mark, true, 0},
        {"the marked photo of such a group again", fresh, photo(away, 2), mark, false, 0},
        {"an action other than the mark", fresh, photo(away, 3), &VLTrashAction::staticClass(), false, 0},
        {"the flag on the destination's photo", held, photo(home, 2), &VLFlagAction::staticClass(), false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        platform::ErrorPtr error;
        EXPECT_EQ(chooser->duplicateBrowserViewController(*browser, *row.action, row.photo, row.group, &error),
                  row.allowed);
        EXPECT_EQ(error ? error->code() : 0, row.code);
        if (row.code) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), QStringLiteral("com.quillfen.Varnel"));
            EXPECT_EQ(error->localizedDescription(), QStringLiteral("Cannot choose duplicate"));
            EXPECT_EQ(error->localizedRecoverySuggestion(),
                      QStringLiteral("You cannot replace the existing photo in the library \u201cHome\u201d with a "
                                     "duplicate from another library."));
        }
    }
    EXPECT_FALSE(item->duplicateAnalysis()->hasManualChanges()) << "asking changes nothing";
}

// Return in the browser asks the chooser: a refusal shows 1504 and keeps the
// mark; the destination's other photo takes it.
TEST_F(TransferChooserTest, returnMarksThroughTheChooserAndShowsItsRefusal)
{
    ScreenshotLook look;
    const auto chooser = show();
    const auto browser = chooser->duplicateBrowserController();
    EXPECT_EQ(window->header->headerTitle(), QStringLiteral("Copy photos \u2014 Duplicates"));
    EXPECT_EQ(chooser->backButtonTitle(), QStringLiteral("Preview"));

    platform::ModalTestHook hook;
    browser->selectPhoto(photo(away, 1), held);
    pump();
    QTest::keyClick(browser->duplicateBrowserView(), Qt::Key_Return);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(hook.records().front().messageText, QStringLiteral("Cannot choose duplicate"));
    EXPECT_EQ(markedIn(*held), photo(home, 1)->name());
    EXPECT_FALSE(item->duplicateAnalysis()->hasManualChanges());

    browser->selectPhoto(photo(home, 2), held);
    pump();
    QTest::keyClick(browser->duplicateBrowserView(), Qt::Key_Return);
    pump();
    EXPECT_EQ(markedIn(*held), photo(home, 2)->name());
    EXPECT_EQ(held->duplicateActions().size(), 1u) << "one mark, moved";
    EXPECT_TRUE(item->duplicateAnalysis()->hasManualChanges());
    EXPECT_EQ(hook.records().size(), 1u);

    browser->selectPhoto(photo(away, 3), fresh);
    pump();
    QTest::keyClick(browser->duplicateBrowserView(), Qt::Key_Return);
    pump();
    EXPECT_EQ(markedIn(*fresh), photo(away, 3)->name());
    writeScreenshot(window->window, QStringLiteral("PhotoTransferDuplicatesChooser"));
}

// Without manual changes "Preview" returns to the preview at once.
TEST_F(TransferChooserTest, thePreviewButtonHandsTheChoicesBack)
{
    const auto chooser = show();
    chooser->handleHeaderBackButtonClick();
    EXPECT_EQ(item->currentStage(), VLPhotoTransferListItem::PreviewStage);
}

// The groups that would trash a version of one master: marked cells, the
// notice under the browser, the count in the status line.
class VersionsOfOneMasterTest : public GroupViewTest
{
protected:
    void SetUp() override
    {
        GroupViewTest::SetUp();
        startShell();
        VLDuplicatesInterfaceStartUp();
        platform::setBeepMuted(true);
        std::vector<QColor> colours;
        for (int i = 0; i < 6; ++i)
            colours.push_back(QColor::fromHsv(i * 61 % 360, 120, 220));
        // Photo 2 is a second version of photo 1's master, photo 6 of photo 5's.
        alpha = loadCameraLibrary(QStringLiteral("Alpha"), colours, {{2, 1}, {6, 5}});
        beta = loadCameraLibrary(QStringLiteral("Beta"), colours);
    }

    std::shared_ptr<VLArchive> alpha, beta;
};

TEST_F(VersionsOfOneMasterTest, aGroupIsMarkedWhereARuleWouldTrashAVersionOfOneMaster)
{
    ASSERT_TRUE(photo(alpha, 1) && photo(alpha, 2));
    ASSERT_TRUE(photo(alpha, 1)->sourceImage() && photo(alpha, 2)->sourceImage());
    ASSERT_EQ(photo(alpha, 1)->sourceImage()->path(), photo(alpha, 2)->sourceImage()->path());
    struct Row {
        const char* why;
        std::vector<VLPhoto*> photos;
        std::vector<std::pair<VLPhoto*, const platform::Class*>> actions;
        bool marked;
    };
    const platform::Class* trash = &VLTrashAction::staticClass();
    const platform::Class* flag = &VLFlagAction::staticClass();
    const std::vector<Row> rows = {
        {"two versions, one trashed", {photo(alpha, 1), photo(alpha, 2)}, {{photo(alpha, 2), trash}}, true},
        {"two versions, the first trashed", {photo(alpha, 1), photo(alpha, 2), photo(beta, 1)},
         {{photo(alpha, 1), trash}}, true},
        {"two versions, only flagged", {photo(alpha, 1), photo(alpha, 2)}, {{photo(alpha, 2), flag}}, false},
        {"two versions, nothing assigned", {photo(alpha, 1), photo(alpha, 2)}, {}, false},
        {"versions kept, another copy trashed", {photo(alpha, 1), photo(alpha, 2), photo(beta, 1)},
         {{photo(beta, 1), trash}}, false},
        {"copies in two libraries with the same path", {photo(alpha, 3), photo(beta, 3)}, {{photo(beta, 3), trash}},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto group = groupOf(row.photos);
        for (const auto& [photo, actionClass] : row.actions)
            group->addDuplicateAction(std::dynamic_pointer_cast<VLDuplicateAction>(actionClass->createInstance()), photo);
        EXPECT_EQ(VLDuplicateChooserViewController::trashesAVersionOfOneMaster(*group), row.marked);
        EXPECT_EQ(VLDuplicateChooserViewController::versionsNoticeForGroup(*group).isEmpty(), !row.marked);
    }
}

TEST_F(VersionsOfOneMasterTest, theChooserShowsTheNoticeAndCountsTheGroups)
{
    ScreenshotLook look;
    auto versions = groupOf({photo(alpha, 1), photo(alpha, 2), photo(beta, 1)});
    versions->addDuplicateAction(std::make_shared<VLTrashAction>(), photo(alpha, 2));
    auto plain = groupOf({photo(alpha, 3), photo(beta, 3)});
    plain->addDuplicateAction(std::make_shared<VLTrashAction>(), photo(beta, 3));
    auto later = groupOf({photo(alpha, 5), photo(alpha, 6)});
    auto analysis = std::make_shared<VLDuplicateAnalysis>();
    analysis->setDuplicateGroups({versions, plain, later});
    auto item = std::make_shared<VLFindDuplicatesListItem>();
    item->setName(QStringLiteral("Find Duplicates"));
    item->setDuplicateAnalysis(analysis);
    item->setCurrentStage(2);
    PaneWindow window(1000, 640);
    auto pane = std::make_shared<VLFindDuplicatesViewController>(window.windowController);
    window.show(pane, item);
    pump();
    const auto chooser = std::dynamic_pointer_cast<VLFindDuplicatesChooserController>(pane->currentViewController());
    ASSERT_TRUE(chooser);
    const auto browser = chooser->duplicateBrowserController();
    EXPECT_EQ(chooser->statusMessage(), QStringLiteral("3 duplicate groups \u2013 1 group would trash a version of one master"));

    const auto cellOf = [&](const std::shared_ptr<VLDuplicateGroup>& group) -> VLDuplicateGroupCellView* {
        for (const auto& controller : browser->duplicateBrowserView()->visibleViewControllers()) {
            auto& cell = static_cast<VLDuplicateGroupViewController&>(*controller);
            if (cell.duplicateGroup() == group)
                return cell.cellView();
        }
        return nullptr;
    };
    ASSERT_TRUE(cellOf(versions) && cellOf(plain) && cellOf(later));
    EXPECT_FALSE(cellOf(versions)->notice().isEmpty());
    EXPECT_TRUE(cellOf(plain)->notice().isEmpty());
    EXPECT_TRUE(cellOf(later)->notice().isEmpty());

    auto* label = chooser->view()->findChild<QLabel*>(QStringLiteral("groupNoticeLabel"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(chooser->groupNotice().isEmpty()) << "nothing selected";
    browser->selectPhoto(photo(alpha, 5), later);
    pump();
    EXPECT_TRUE(chooser->groupNotice().isEmpty());
    // Trashing a version by hand marks the group at once.
    chooser->duplicateActionSegments()[1]->click();
    pump();
    EXPECT_TRUE(chooser->groupNotice().contains(QStringLiteral("versions of one master")))
        << chooser->groupNotice().toStdString();
    EXPECT_FALSE(cellOf(later)->notice().isEmpty());
    EXPECT_EQ(chooser->statusMessage(), QStringLiteral("3 duplicate groups \u2013 2 groups would trash a version of one master"));
    chooser->duplicateActionSegments()[1]->click();
    pump();
    EXPECT_TRUE(chooser->groupNotice().isEmpty());

    browser->selectPhoto(photo(alpha, 2), versions);
    pump();
    EXPECT_FALSE(chooser->groupNotice().isEmpty());
    EXPECT_FALSE(label->isHidden());
    writeScreenshot(window.window, QStringLiteral("FindDuplicatesChooserVersionsOfOneMaster"));
}
