// The find-duplicates panes driven end to end, offscreen: two catalogued
// libraries dropped on the setup pane's picker, the search begun from its
// header button, one action given by key in the chooser, applied and
// confirmed through the chooser's sheet, and the library read back through
// the real iPhoto stand-in with the real loader and plug-in; and "View Log"
// with each modifier state, with a file manager of the test's own on the
// process's private bus; and a copy with duplicate elimination into a
// library that already holds a copy, run to its preview, whose duplicate
// chooser refuses to replace the library's own photo.

#include "Varnel/Duplicates/VLFindDuplicatesListItemTestSupport.h"
#include "Varnel/Shell/ContentPaneTestSupport.h"

#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewController.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicatesInterfaceStartUp.h"
#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesChooserController.h"
#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesSetupController.h"
#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesViewController.h"
#include "Varnel/Source/Duplicates/Panes/VLPhotoTransferDuplicatesChooserController.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLHideAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Shell/VLLibraryPickerCollectionView.h"
#include "Varnel/Source/Shell/VLLibraryPickerController.h"
#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"

#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/Beep.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/UI/ModalTestHook.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>
#include <QtCore/QUrl>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>

#include <QtTest/QTest>

namespace finddupspanestest {

using namespace finddupstest;
using contentpanetest::PaneWindow;

class FindDuplicatesPanesEndToEnd : public FindDuplicatesTest
{
protected:
    void SetUp() override
    {
        FindDuplicatesTest::SetUp();
        contentpanetest::startShell();
        VLDuplicatesInterfaceStartUp();
        platform::setBeepMuted(true);
    }
    void TearDown() override
    {
        window.reset();
        FindDuplicatesTest::TearDown();
    }

    std::shared_ptr<VLFindDuplicatesChooserController> chooser() const
    {
        return std::dynamic_pointer_cast<VLFindDuplicatesChooserController>(pane->currentViewController());
    }

    // The ids of the library's photos that read back hidden, once iPhoto has gone.
    std::vector<std::int64_t> hiddenIn(std::size_t library)
    {
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        auto snapshot = std::make_shared<VLArchive>(m_libraries.at(library));
        snapshot->setUseSQLiteStore(true);
        const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(snapshot);
        EXPECT_TRUE(reader);
        std::vector<std::int64_t> hidden;
        if (!reader)
            return hidden;
        snapshot->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_EQ(reader->operationError(), nullptr) << describe(reader->operationError());
        for (VLPhoto* photo : snapshot->photos().value_or(std::vector<VLPhoto*>{}))
            if (photo->hiddenValue())
                hidden.push_back(photo->idValue());
        std::sort(hidden.begin(), hidden.end());
        return hidden;
    }

    std::unique_ptr<PaneWindow> window;
    std::shared_ptr<VLFindDuplicatesViewController> pane;
};

// Alpha (pictures 1 1 2 5) and Beta (pictures 2 4), both of the installed
// version, with a stored rule that assigns nothing: the groups {Alpha 1,
// Alpha 2} and {Alpha 3, Beta 1}. The user hides Alpha 2 with the H key and
// applies: Alpha reads back with exactly photo 2 hidden, Beta unchanged.
TEST_P(FindDuplicatesPanesEndToEnd, setUpSearchChangeByKeyApplyConfirmAndReadBack)
{
    catalogue({libraryOf(QStringLiteral("Alpha"), fixtures::LibraryKind::IPhoto9, version(), {1, 1, 2, 5}),
               libraryOf(QStringLiteral("Beta"), fixtures::LibraryKind::IPhoto9, version(), {2, 4}, 2)});
    setSettings();
    storeRuleList({});
    const auto item = makeItem({});
    window = std::make_unique<PaneWindow>(1000, 620);
    pane = std::make_shared<VLFindDuplicatesViewController>(window->windowController);
    window->show(pane, item);
    contentpanetest::pump();

    // Set up: both libraries dropped on the picker.
    const auto setup = std::dynamic_pointer_cast<VLFindDuplicatesSetupController>(pane->currentViewController());
    ASSERT_TRUE(setup);
    EXPECT_FALSE(setup->canStartFindingDuplicates());
    const auto picker = setup->libraryPickerController();
    const auto drag = dragOf(m_libraries);
    ASSERT_TRUE(picker->collectionViewAcceptDropIndexDropOperation(
        *picker->libraryCollectionView(), platform::DraggingInfo(*drag), 0,
        VLLibraryPickerCollectionView::DropOperation::Before));
    contentpanetest::pump();
    ASSERT_EQ(item->librariesToSearch().size(), 2u);
    EXPECT_TRUE(setup->canStartFindingDuplicates());

    // Search from the header's first button.
    const auto buttons = pane->rightBarButtonItems();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->title(), QStringLiteral("Begin Duplicate Search"));
    setup->startFindingDuplicates(platform::Value());
    ASSERT_TRUE(leaves(item, 1)) << "stage " << item->currentStage();
    contentpanetest::pump();
    ASSERT_EQ(item->currentStage(), 2);
    ASSERT_EQ(pane->selectedTabItem()->identifier(), QStringLiteral("duplicateBrowserController"));
    const auto chooser = this->chooser();
    ASSERT_TRUE(chooser);
    const auto browser = chooser->duplicateBrowserController();
    ASSERT_EQ(browser->duplicateGroups().size(), 2u);
    EXPECT_EQ(item->duplicateAnalysis()->numDuplicateActionsOfClass(nullptr), 0u);

    // One action by key: H hides the selected photo, Alpha 2.
    std::shared_ptr<VLDuplicateGroup> alphaGroup;
    VLPhoto* alphaTwo = nullptr;
    for (const auto& group : browser->duplicateGroups())
        for (VLPhoto* photo : group->orderedPhotos())
            if (photo->name() == QStringLiteral("Alpha 2")) {
                alphaGroup = group;
                alphaTwo = photo;
            }
    ASSERT_TRUE(alphaTwo);
    browser->selectPhoto(alphaTwo, alphaGroup);
    contentpanetest::pump();
    QTest::keyClick(browser->duplicateBrowserView(), Qt::Key_H);
    contentpanetest::pump();
    ASSERT_EQ(item->duplicateAnalysis()->numDuplicateActionsOfClass(nullptr), 1u);
    EXPECT_TRUE(alphaGroup->duplicateActionOfClass(VLHideAction::staticClass(), alphaTwo));
    EXPECT_TRUE(chooser->duplicateActionSegments()[2]->isChecked()) << "the control shows the hide";
    EXPECT_TRUE(item->duplicateAnalysis()->hasManualChanges());

    // Apply, confirmed in the chooser's sheet.
    const auto betaBefore = readertest::LibraryFingerprint::of(m_libraries[1]->path());
    platform::ModalTestHook hook;
    hook.enqueue(platform::ModalAnswer::button(QStringLiteral("Apply Actions")));
    chooser->applyActions(platform::Value());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, LongPatience));
    EXPECT_EQ(hook.records().front().messageText, QStringLiteral("Confirm Actions"));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->currentStage() == 5; }, LongPatience))
        << "stage " << item->currentStage();
    contentpanetest::pump();
    EXPECT_EQ(pane->selectedTabItem()->identifier(), QStringLiteral("progressViewController"));
    EXPECT_EQ(item->listItemState(), 2);

    EXPECT_EQ(hiddenIn(0), std::vector<std::int64_t>({2}));
    EXPECT_EQ(readertest::LibraryFingerprint::of(m_libraries[1]->path()).differencesFrom(betaBefore), QString());
}

// Beta's photos (pictures 1 and 3) copied into Alpha (pictures 1 and 2),
// duplicates eliminated, run to the preview: the group {Alpha 1, Beta 1}
// keeps Alpha's photo. In the chooser marking Beta 1 (the browser's Return
// command) is refused with 1504 and marking Alpha 1 changes nothing; "Preview" goes back to the preview.
TEST_P(FindDuplicatesPanesEndToEnd, aCopyIntoALibraryHoldingACopyKeepsThatLibrarysPhoto)
{
    catalogue({libraryOf(QStringLiteral("Alpha"), fixtures::LibraryKind::IPhoto9, version(), {1, 2}),
               libraryOf(QStringLiteral("Beta"), fixtures::LibraryKind::IPhoto9, version(), {1, 3}, 2)});
    auto source = std::make_shared<VLArchive>(m_libraries[1]);
    source->setUseSQLiteStore(true);
    const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(source);
    ASSERT_TRUE(reader);
    reader->setAssignOriginalLibraryPath(true);
    source->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    ASSERT_TRUE(source->photos());
    const auto item = VLPhotoTransferListItem::photoTransferListItemToCopyPhotos(*source->photos(), m_libraries[0]);
    ASSERT_TRUE(item);
    item->setDelegate(m_listDelegate);
    item->setAnalyzeOriginals(false);
    item->setEliminateDuplicates(true);
    item->setShowPreview(true);
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->currentStage() == VLPhotoTransferListItem::PreviewStage; },
                                           LongPatience))
        << "stage " << item->currentStage();
    item->showDuplicateAnalysis();
    ASSERT_EQ(item->currentStage(), VLPhotoTransferListItem::ChoosingDuplicatesStage);
    const auto analysis = item->duplicateAnalysis();
    ASSERT_EQ(analysis->duplicateGroups().size(), 1u);
    const auto group = analysis->duplicateGroups().front();
    const auto photoNamed = [&](const QString& name) -> VLPhoto* {
        for (VLPhoto* photo : group->orderedPhotos())
            if (photo->name() == name)
                return photo;
        return nullptr;
    };
    VLPhoto* alphaOne = photoNamed(QStringLiteral("Alpha 1"));
    VLPhoto* betaOne = photoNamed(QStringLiteral("Beta 1"));
    ASSERT_TRUE(alphaOne && betaOne);
    const auto marked = [&]() -> VLPhoto* {
        for (const auto& action : group->duplicateActions())
            if (action->isKindOfClass(VLMarkPhotoDuplicateAction::staticClass()))
                return action->photo();
        return nullptr;
    };
    ASSERT_EQ(marked(), alphaOne) << "the rule keeps the destination's photo";

    // The window controller deletes the window.
    auto* window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    const auto windowController = std::make_shared<ZRWindowController>(window);
    auto chooser = std::make_shared<VLPhotoTransferDuplicatesChooserController>(windowController);
    chooser->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(item)));
    layout->addWidget(chooser->view());
    windowController->addSubcontroller(chooser, QStringLiteral("content"));
    window->resize(900, 520);
    window->show();
    contentpanetest::pump();
    EXPECT_EQ(chooser->headerTitle(), QStringLiteral("Copy photos \u2014 Duplicates"));
    const auto browser = chooser->duplicateBrowserController();

    platform::ModalTestHook hook;
    browser->selectPhoto(betaOne, group);
    contentpanetest::pump();
    browser->insertNewline(platform::Value());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(hook.records().front().messageText, QStringLiteral("Cannot choose duplicate"));
    EXPECT_TRUE(hook.records().front().informativeText.contains(QStringLiteral("\u201cAlpha\u201d")))
        << hook.records().front().informativeText.toStdString();
    browser->selectPhoto(alphaOne, group);
    contentpanetest::pump();
    browser->insertNewline(platform::Value());
    contentpanetest::pump();
    EXPECT_EQ(marked(), alphaOne);
    EXPECT_EQ(group->duplicateActions().size(), 1u);
    EXPECT_FALSE(analysis->hasManualChanges());

    chooser->handleHeaderBackButtonClick();
    EXPECT_EQ(item->currentStage(), VLPhotoTransferListItem::PreviewStage);
    chooser->setRepresentedObject(platform::Value());
    windowController->removeSubcontrollerForKey(QStringLiteral("content"));
    item->cancelWithUserConfirmation(false);
    contentpanetest::pump();
}

INSTANTIATE_TEST_SUITE_P(Installed943, FindDuplicatesPanesEndToEnd, ::testing::Values("9.4.3"), versionName);

// A file manager on the test's bus that records the items it is asked to show.
class FakeFileManager : public QDBusVirtualObject
{
public:
    QStringList shown;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        shown += message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return QString(); }
};

// Alt and Ctrl open the log, Alt alone reveals it in the file manager, no
// modifier shows it in the task's pane.
TEST(FindDuplicatesChooserViewLog, eachModifierStateHasItsWayOfShowingTheLog)
{
    contentpanetest::startShell();
    VLDuplicatesInterfaceStartUp();
    FakeFileManager fileManager;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"));
    ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    QStringList opened;
    VLListItem::setLogFileOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    const QString log = QStringLiteral("/tmp/find-duplicates-view-log.log");
    const QString logURL = QUrl::fromLocalFile(log).toString(QUrl::FullyEncoded);

    struct Row {
        const char* why;
        Qt::KeyboardModifiers modifiers;
        QStringList opened, revealed;
        int stage;
    };
    const std::vector<Row> rows = {
        {"Alt and Ctrl open it", Qt::AltModifier | Qt::ControlModifier, {log}, {}, 2},
        {"Alt reveals it", Qt::AltModifier, {}, {logURL}, 2},
        {"Ctrl alone shows it in the pane", Qt::ControlModifier, {}, {}, 3},
        {"no modifier shows it in the pane", Qt::NoModifier, {}, {}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        opened.clear();
        fileManager.shown.clear();
        auto item = std::make_shared<VLFindDuplicatesListItem>();
        item->setDuplicateAnalysis(std::make_shared<VLDuplicateAnalysis>());
        item->setLogFilePath(log);
        item->setCurrentStage(2);
        PaneWindow window(800, 500);
        auto pane = std::make_shared<VLFindDuplicatesViewController>(window.windowController);
        window.show(pane, item);
        contentpanetest::pump();
        const auto chooser = std::dynamic_pointer_cast<VLFindDuplicatesChooserController>(pane->currentViewController());
        ASSERT_TRUE(chooser);
        VLFindDuplicatesChooserController::setModifierReader([&] { return row.modifiers; });
        chooser->showLogFile(platform::Value());
        if (!row.revealed.isEmpty()) {
            EXPECT_TRUE(platform::runMainLoopUntil([&] { return !fileManager.shown.isEmpty(); }, std::chrono::seconds(10)));
        }
        contentpanetest::pump();
        EXPECT_EQ(opened, row.opened);
        EXPECT_EQ(fileManager.shown, row.revealed);
        EXPECT_EQ(item->currentStage(), row.stage);
        VLFindDuplicatesChooserController::setModifierReader(nullptr);
    }
    VLListItem::setLogFileOpener(nullptr);
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
}

} // namespace finddupspanestest
