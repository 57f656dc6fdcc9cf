// The transfer panes offscreen over fixture libraries whose previews the
// real transfer builds (only commits are scripted; the end-to-end suite
// drives iPhoto): the tab each stage shows for copies, merges and rebuilds,
// the inserted albums or events selected in the preview, the merge setup
// (sources and destination, the switch to a new library and its sheet, the
// dummy, "Preview"), and the merge preview's backup question, save panel
// and backup. Screenshots of the setup, the preview and the backup alert.

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/TransferPanes/TransferPanesTestSupport.h"
#include "Varnel/Transfer/PhotoTransferListItemTestSupport.h"

#include "Varnel/Source/Browser/Panes/VLAlbumListController.h"
#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Shell/VLAddLibraryHelper.h"
#include "Varnel/Source/Shell/VLLogViewController.h"
#include "Varnel/Source/Shell/VLProgressViewController.h"
#include "Varnel/Source/Duplicates/Panes/VLPhotoTransferDuplicatesChooserController.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"
#include "Varnel/Source/Transfer/VLRebuildListItem.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/ConstantPredicate.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/ModalResponse.h"
#include "Platform/UI/ModalTestHook.h"

#include "tests/fixtures/ExampleLibraries.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

namespace transferpanestest {

using namespace transferitemtest;
using contentpanetest::pump;
using contentpanetest::SheetListDelegate;
using platform::ModalAnswer;
using platform::ModalTestHook;

// A merge whose commit is scripted.
class ScriptedMerge : public VLMergeListItem
{
public:
    static std::shared_ptr<ScriptedMerge> make()
    {
        auto item = std::make_shared<ScriptedMerge>();
        item->initializeMergeItem();
        return item;
    }
    Script commit{};
    int commitsMade = 0;

protected:
    std::shared_ptr<VLCommitChangesOperation> createCommitChangesOperation() override
    {
        ++commitsMade;
        return std::make_shared<ScriptedCommit>(destinationArchive(), commit);
    }
};

QStringList namesOf(const std::vector<VLContainer*>& containers)
{
    QStringList names;
    for (VLContainer* container : containers)
        names << container->displayTitle();
    names.sort();
    return names;
}

// The visible file panel, if any.
platform::FilePanel* openPanel()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* panel = dynamic_cast<platform::FilePanel*>(widget); panel && panel->isVisible())
            return panel;
    return nullptr;
}

class TransferPanesTest : public TransferItemFixture
{
protected:
    void SetUp() override
    {
        TransferItemFixture::SetUp();
        startPanes();
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        for (const char* key : {"mergeCombineAlbumContents", "mergeCreateLibraryAlbum", "mergeEliminateDuplicates",
                                "mergeAnalyzeOriginals", "mergeEnableFilenameDateIndexing", "mergeDuplicateRule"})
            defaults->removeObjectForKey(QLatin1String(key));
        newLibraries = m_folder.filePath(QStringLiteral("New Libraries"));
        QDir().mkpath(newLibraries);
        defaults->setString(newLibraries, VLAddLibraryHelper::NewLibraryDefaultDirectoryKey);
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
    }
    void TearDown() override
    {
        TransferItemFixture::TearDown();
        manager.reset();
    }

    // Built in a folder of its own and catalogued in `manager`.
    std::shared_ptr<VLLibrary> catalogued(const fixtures::LibraryDescription& description, bool cameraSized = false)
    {
        const QString folder = m_folder.filePath(QStringLiteral("catalogued/%1").arg(++m_built));
        QDir().mkpath(folder);
        const QString path = fixtures::LibraryBuilder::build(description, folder).path;
        if (cameraSized)
            useCameraSizedPhotos(path, m_built * 90);
        platform::ErrorPtr error;
        const auto library = manager->libraryWithPath(path, true, false, &error);
        EXPECT_TRUE(library) << describe(error);
        return library;
    }

    // A merge of the catalogue's libraries, without the duplicate step.
    std::shared_ptr<ScriptedMerge> merge(const std::vector<std::shared_ptr<VLLibrary>>& sources)
    {
        const auto item = track(ScriptedMerge::make());
        item->setLibraryManager(manager);
        item->setSourceLibraries(sources);
        item->setEliminateDuplicates(false);
        return item;
    }

    static bool waitForStage(const std::shared_ptr<VLPhotoTransferListItem>& item, std::int32_t stage)
    {
        return platform::runMainLoopUntil([&] { return item->currentStage() == stage; }, Patience);
    }

    QString newLibraries;
    std::shared_ptr<VLLibraryManager> manager;
    int m_built = 0;
};

} // namespace transferpanestest

using namespace transferpanestest;

// ---- the content panes

// The tab of each stage, for a copy, a merge and a rebuild, in the order a
// task may take them; stage 0 of a pane without a setup tab and an unknown
// stage leave the tab as it was. The registry, the preview class, the log's
// back button and the setup pane each pane gives out.
TEST_F(TransferPanesTest, eachStageShowsItsTab)
{
    const QString none, setup = VLPhotoTransferController::setupTabIdentifier(),
                        progress = VLPhotoTransferController::progressTabIdentifier(),
                        chooser = VLPhotoTransferController::duplicateChooserTabIdentifier(),
                        preview = VLPhotoTransferController::previewTabIdentifier(),
                        log = VLPhotoTransferController::logTabIdentifier();
    using Stages = std::vector<std::pair<std::int32_t, QString>>;
    const auto stagesFrom = [&](const QString& atStart) {
        return Stages{{0, atStart}, {1, progress}, {2, chooser}, {3, progress}, {4, preview}, {5, log},
                      {6, progress}, {7, progress}, {42, progress}, {0, atStart.isEmpty() ? progress : setup},
                      {4, preview}, {8, progress}};
    };
    struct Row
    {
        const char* why;
        std::shared_ptr<VLPhotoTransferListItem> item;
        const platform::Class* paneClass;
        const platform::Class* previewClass;
        bool hasSetup;
        Stages stages;
    };
    const Row rows[] = {
        {"a copy", track(VLPhotoTransferListItem::create()), &VLPhotoTransferController::staticClass(),
         &VLPreviewViewController::staticClass(), false, stagesFrom(none)},
        {"a merge", merge({}), &VLMergeViewController::staticClass(), &VLMergePreviewController::staticClass(), true,
         stagesFrom(setup)},
        {"a rebuild", track(std::make_shared<VLRebuildListItem>()), &VLRebuildViewController::staticClass(),
         &VLPreviewViewController::staticClass(), false, stagesFrom(none)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto* paneClass = VLContentViewController::viewControllerClassForListItemClass(&row.item->objectClass());
        ASSERT_EQ(paneClass, row.paneClass);
        contentpanetest::PaneWindow window(1000, 700);
        const auto pane = std::dynamic_pointer_cast<VLPhotoTransferController>(
            paneClass->makeWithWindowController(window.windowController));
        ASSERT_TRUE(pane);
        window.show(pane, row.item);
        pump();
        EXPECT_EQ(pane->tabItemForIdentifier(setup) != nullptr, row.hasSetup);
        for (const auto& [stage, tab] : row.stages) {
            SCOPED_TRACE(stage);
            row.item->setCurrentStage(stage);
            pump();
            EXPECT_EQ(pane->selectedTabItem() ? pane->selectedTabItem()->identifier() : QString(), tab);
            const auto current = pane->currentViewController();
            if (tab == preview) {
                ASSERT_TRUE(current);
                EXPECT_EQ(&current->objectClass(), row.previewClass);
            }
            if (tab == setup) {
                ASSERT_TRUE(current);
                EXPECT_EQ(&current->objectClass(), &VLMergeSetupViewController::staticClass());
            }
            // The log's back button "Preview" returns to the preview.
            if (tab == log && stage == 5) {
                ASSERT_TRUE(window.header->backButtonItem());
                EXPECT_EQ(window.header->backButtonItem()->title(), QStringLiteral("Preview"));
                EXPECT_TRUE(window.header->backButtonItem()->sendAction());
                pump();
                EXPECT_EQ(row.item->currentStage(), 4);
                EXPECT_EQ(pane->selectedTabItem()->identifier(), preview);
                row.item->setCurrentStage(5);
                pump();
            }
        }
    }

    // A new progress pane for each call of the base; one setup pane per merge pane.
    contentpanetest::PaneWindow window;
    const auto copyPane = std::make_shared<VLPhotoTransferController>(window.windowController);
    const auto first = copyPane->setupViewController(), second = copyPane->setupViewController();
    EXPECT_TRUE(std::dynamic_pointer_cast<VLProgressViewController>(first));
    EXPECT_TRUE(std::dynamic_pointer_cast<VLProgressViewController>(second));
    EXPECT_NE(first, second);
    const auto mergePane = std::make_shared<VLMergeViewController>(window.windowController);
    EXPECT_TRUE(std::dynamic_pointer_cast<VLMergeSetupViewController>(mergePane->setupViewController()));
    EXPECT_EQ(mergePane->setupViewController(), mergePane->setupViewController());
    EXPECT_NE(mergePane->setupViewController(),
              std::make_shared<VLMergeViewController>(window.windowController)->setupViewController());
}

// Reaching the preview, a copy of albums shows the albums it inserted
// selected, a copy of events the events; a copy of photos leaves the album
// list's selection as the browser chose it. The content pane's search filter
// reaches the preview.
TEST_F(TransferPanesTest, theCopiedAlbumsOrEventsAreSelectedInThePreview)
{
    const testsupport::ScreenshotLook look;
    const auto home = catalogued(seeded(QStringLiteral("Home"), {9}), true);
    const auto sample = catalogued(fixtures::sampleIPhoto8Library(), true);
    const auto eight = loaded(sample);
    ASSERT_TRUE(eight->albumWithID(100) && eight->eventWithID(1) && eight->eventWithID(2));
    struct Row
    {
        const char* why;
        std::function<std::shared_ptr<VLPhotoTransferListItem>()> make;
        QStringList selected;  // empty: nothing inserted is selected
        const char* screenshot;
    };
    const Row rows[] = {
        {"albums", [&] {
             return VLPhotoTransferListItem::photoTransferListItemToCopyAlbums({eight->albumWithID(100)}, home);
         }, QStringList{eight->albumWithID(100)->displayTitle()}, "transfer-preview-albums"},
        {"events", [&] {
             return VLPhotoTransferListItem::photoTransferListItemToCopyAlbums(
                 {eight->eventWithID(1), eight->eventWithID(2)}, home);
         }, namesOf({eight->eventWithID(1), eight->eventWithID(2)}), nullptr},
        {"photos", [&] {
             return VLPhotoTransferListItem::photoTransferListItemToCopyPhotos(
                 eight->photos().value_or(std::vector<VLPhoto*>{}), home);
         }, QStringList{}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto item = track(row.make());
        item->setEliminateDuplicates(false);
        item->setShowPreview(true);
        TransferPaneWindow<VLPhotoTransferController> screen(item, 1100, 720);
        const auto filter = platform::ConstantPredicate::truePredicate();
        screen.pane->setFilterPredicate(filter);
        ASSERT_EQ(item->beginTransfer(), nullptr);
        ASSERT_TRUE(waitForStageOrMessage(*item, Stage::PreviewStage, *shown)) << testing::PrintToString(shown->codes());
        pump();
        const auto previewPane = screen.current<VLPreviewViewController>();
        ASSERT_TRUE(previewPane);
        EXPECT_EQ(previewPane->filterPredicate(), filter);
        const auto albums = previewPane->archiveViewController()->albumListController();
        ASSERT_TRUE(albums);
        const auto& selected = albums->selectedAlbums();
        if (row.selected.isEmpty()) {
            for (VLContainer* container : selected)
                EXPECT_FALSE(container->isInserted()) << container->displayTitle().toStdString();
        } else {
            EXPECT_EQ(namesOf(selected), row.selected);
            for (VLContainer* container : selected)
                EXPECT_TRUE(container->isInserted()) << container->displayTitle().toStdString();
        }
        if (row.screenshot) {
            screen.pane->setFilterPredicate(nullptr);
            platform::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(600));
            EXPECT_FALSE(testsupport::writeScreenshot(screen.window.window, QLatin1String(row.screenshot)).isEmpty());
        }
        item->cancelWithUserConfirmation(false);
        pump();
    }
}

// ---- the merge setup

// The setup's edge cases, one row each, on a merge of the catalogue's A, B
// and D shown in its content pane.
TEST_F(TransferPanesTest, mergeSetupEdgeCases)
{
    const testsupport::ScreenshotLook look;
    const auto a = catalogued(seeded(QStringLiteral("A"), {1, 2}));
    const auto b = catalogued(seeded(QStringLiteral("B"), {2, 3}));
    const auto d = catalogued(seeded(QStringLiteral("D"), {3}));
    const QString chosen = newLibraries + QStringLiteral("/Family Merge");

    struct Shown
    {
        std::shared_ptr<ScriptedMerge> item;
        std::unique_ptr<TransferPaneWindow<VLMergeViewController>> screen;
        std::shared_ptr<SheetListDelegate> list;
        std::shared_ptr<VLMergeSetupViewController> setup;
        int pickedDestinations() const
        {
            return setup->destinationLibraryPickerController()->libraryCollectionView()->model()->rowCount();
        }
        QString pickedDestinationName() const
        {
            auto* model = setup->destinationLibraryPickerController()->libraryCollectionView()->model();
            return model->rowCount() ? model->data(model->index(0, 0), Qt::DisplayRole).toString() : QString();
        }
    };
    const auto show = [&](const std::shared_ptr<ScriptedMerge>& item) {
        Shown shown;
        shown.item = item;
        shown.screen = std::make_unique<TransferPaneWindow<VLMergeViewController>>(item, 1000, 760);
        shown.list = std::make_shared<SheetListDelegate>(shown.screen->window.window);
        item->setDelegate(shown.list);
        shown.setup = shown.screen->template current<VLMergeSetupViewController>();
        EXPECT_TRUE(shown.setup);
        return shown;
    };

    struct Row
    {
        const char* why;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"a library dropped as destination that is a source leaves the sources",
         [&] {
             const auto shown = show(merge({a, b}));
             ASSERT_TRUE(dropFolders(*shown.setup->destinationLibraryPickerController(), {a->path()}));
             pump();
             EXPECT_EQ(shown.item->destinationLibrary(), a);
             EXPECT_EQ(shown.item->sourceLibraries(), (std::vector<std::shared_ptr<VLLibrary>>{b}));
             EXPECT_EQ(shown.setup->sourceLibrariesPickerController()->pickedLibraries(),
                       (std::vector<std::shared_ptr<VLLibrary>>{b}));
             EXPECT_EQ(shown.pickedDestinations(), 1);
             EXPECT_EQ(shown.pickedDestinationName(), a->name());
         }},
        {"a new library without a location shows nothing and Preview says 1401",
         [&] {
             const auto item = merge({a});
             item->setDestinationType(VLMergeListItem::NewDestination);
             ModalTestHook hook;
             const auto shown = show(item);
             EXPECT_EQ(shown.pickedDestinations(), 0);
             EXPECT_FALSE(shown.setup->destinationLibraryPickerController()->enabled());
             const auto buttons = shown.screen->window.header->rightButtons();
             ASSERT_EQ(buttons.size(), 2u);
             EXPECT_EQ(buttons[0]->title(), QStringLiteral("Preview"));
             EXPECT_EQ(buttons[1]->title(), QStringLiteral("Cancel"));
             EXPECT_TRUE(buttons[0]->sendAction());
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, Patience));
             EXPECT_TRUE(hook.records().front().messageText.contains(QStringLiteral("No destination library")))
                 << hook.records().front().messageText.toStdString();
             EXPECT_EQ(item->currentStage(), Stage::SettingsStage);
             pump();
         }},
        {"switching to a new library keeps the library until a location is chosen",
         [&] {
             const auto item = merge({b});
             item->setDestinationLibrary(a);
             ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
             const auto shown = show(item);
             shown.screen->window.window->findChild<QRadioButton*>(QStringLiteral("newDestinationButton"))->click();
             ASSERT_TRUE(platform::runMainLoopUntil([] { return openPanel() != nullptr; }, Patience));
             EXPECT_EQ(item->destinationType(), VLMergeListItem::NewDestination);
             EXPECT_EQ(item->destinationLibrary(), a);
             EXPECT_EQ(item->destinationLibraryPath(), a->path());
             EXPECT_FALSE(shown.setup->destinationLibraryPickerController()->enabled());
             platform::FilePanel* panel = openPanel();
             EXPECT_EQ(panel->directory(), newLibraries);
             EXPECT_EQ(panel->prompt(), QStringLiteral("Create"));
             EXPECT_EQ(panel->nameFieldStringValue(), QStringLiteral("Merged Library"));
             EXPECT_FALSE(testsupport::writeScreenshot(panel, QStringLiteral("merge-setup-new-library-sheet")).isEmpty());
             panel->answerWithPaths({chosen});
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->destinationLibraryPath() == chosen; }, Patience));
             pump();
             EXPECT_EQ(item->destinationLibrary(), nullptr);
             EXPECT_EQ(shown.setup->destinationLibraryDummy()->name(), QStringLiteral("Family Merge"));
             EXPECT_EQ(shown.pickedDestinations(), 1);
             EXPECT_EQ(shown.pickedDestinationName(), QStringLiteral("Family Merge"));
             EXPECT_EQ(item->sourceLibraries(), (std::vector<std::shared_ptr<VLLibrary>>{b}));
             EXPECT_FALSE(
                 testsupport::writeScreenshot(shown.screen->window.window, QStringLiteral("merge-setup-new-library"))
                     .isEmpty());
         }},
        {"changing the path renames the dummy at once",
         [&] {
             const auto item = merge({a});
             item->setDestinationType(VLMergeListItem::NewDestination);
             const auto shown = show(item);
             for (const QString& name : {QStringLiteral("Summer.photolibrary"), QStringLiteral("Winter 2013")}) {
                 item->setDestinationLibraryPath(newLibraries + u'/' + name);
                 EXPECT_EQ(shown.setup->destinationLibraryDummy()->name(), QFileInfo(name).completeBaseName());
                 pump();
                 EXPECT_EQ(shown.pickedDestinationName(), QFileInfo(name).completeBaseName());
             }
             EXPECT_EQ(shown.setup->destinationLibraryURL(),
                       QUrl::fromLocalFile(newLibraries + QStringLiteral("/Winter 2013")));
         }},
        {"Preview turns previews on whatever the setting says and shows the preview",
         [&] {
             const auto item = merge({b, d});
             item->setDestinationLibrary(a);
             item->setShowPreview(false);
             const auto shown = show(item);
             pump();
             EXPECT_FALSE(
                 testsupport::writeScreenshot(shown.screen->window.window, QStringLiteral("merge-setup")).isEmpty());
             EXPECT_TRUE(shown.screen->window.header->rightButtons().at(0)->sendAction());
             EXPECT_TRUE(item->showPreview());
             ASSERT_TRUE(platform::runMainLoopUntil(
                 [&] { return item->currentStage() == Stage::PreviewStage || !shown.list->shown.empty(); }, Patience));
             EXPECT_EQ(item->currentStage(), Stage::PreviewStage);
             pump();
             EXPECT_EQ(shown.screen->selectedTab(), VLPhotoTransferController::previewTabIdentifier());
             EXPECT_TRUE(shown.screen->template current<VLMergePreviewController>());
         }},
        {"the proposed name skips one that is taken",
         [&] {
             QDir().mkpath(newLibraries + QStringLiteral("/Merged Library"));
             const auto item = merge({b});
             ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
             const auto shown = show(item);
             item->setDestinationType(VLMergeListItem::NewDestination);
             ASSERT_TRUE(platform::runMainLoopUntil([] { return openPanel() != nullptr; }, Patience));
             EXPECT_EQ(openPanel()->nameFieldStringValue(), QStringLiteral("Merged Library 2"));
             openPanel()->cancel();
             pump();
             QDir(newLibraries + QStringLiteral("/Merged Library")).removeRecursively();
         }},
        {"a cancelled sheet returns to the library that was the destination",
         [&] {
             const auto item = merge({b});
             item->setDestinationLibrary(a);
             ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
             const auto shown = show(item);
             item->setDestinationType(VLMergeListItem::NewDestination);
             ASSERT_TRUE(platform::runMainLoopUntil([] { return openPanel() != nullptr; }, Patience));
             openPanel()->cancel();
             ASSERT_TRUE(platform::runMainLoopUntil(
                 [&] { return item->destinationType() == VLMergeListItem::ExistingDestination; }, Patience));
             pump();
             EXPECT_EQ(item->destinationLibrary(), a);
             EXPECT_EQ(item->destinationLibraryPath(), a->path());
             EXPECT_TRUE(shown.setup->destinationLibraryPickerController()->enabled());
             EXPECT_EQ(shown.pickedDestinationName(), a->name());
             QWidget* view = shown.setup->view();
             EXPECT_TRUE(view->findChild<QRadioButton*>(QStringLiteral("existingDestinationButton"))->isChecked());
             EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("chooseLocationButton"))->isEnabled());
             EXPECT_EQ(openPanel(), nullptr);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        row.check();
    }
}

// ---- the merge preview

// The commit button "Merge" of the preview, one row per path: a new library
// commits at once; the alert's three answers; the save panel's proposal,
// confirmed or cancelled; a backup inside the destination refused (1614)
// and "Cancel" there back to the preview. The alert has gone before the
// panel opens.
TEST_F(TransferPanesTest, mergePreviewEdgeCases)
{
    const auto family = catalogued(seeded(QStringLiteral("Family"), {1, 2}));
    const auto trips = catalogued(seeded(QStringLiteral("Trips"), {3}));
    const QString beside = QFileInfo(family->path()).absolutePath();
    const QStringList questions{QStringLiteral("Back up library"), QStringLiteral("Merge without backup"),
                                QStringLiteral("Cancel")};

    enum class Panel { None, Cancel, Choose, ChooseInside };
    struct Row
    {
        const char* why;
        bool newLibrary;
        QString answer;       // the alert's button; null: no alert expected
        Panel panel;
        bool takenName;       // "Family backup" exists beside Family
        int commits;          // commits started
        std::int32_t stage;   // where the item ends
        std::vector<std::int64_t> shownCodes;
    };
    const Row rows[] = {
        {"a new library commits at once", true, {}, Panel::None, false, 1, Stage::FinishedStage, {0}},
        {"Cancel in the alert", false, QStringLiteral("Cancel"), Panel::None, false, 0, Stage::PreviewStage, {}},
        {"Merge without backup", false, QStringLiteral("Merge without backup"), Panel::None, false, 1,
         Stage::FinishedStage, {0}},
        {"Cancel in the save panel", false, QStringLiteral("Back up library"), Panel::Cancel, false, 0,
         Stage::PreviewStage, {}},
        {"a taken backup name gets a number", false, QStringLiteral("Back up library"), Panel::Cancel, true, 0,
         Stage::PreviewStage, {}},
        {"the backup, then the commit", false, QStringLiteral("Back up library"), Panel::Choose, false, 1,
         Stage::FinishedStage, {0}},
        {"a backup inside the destination is refused and Cancel returns to the preview", false,
         QStringLiteral("Back up library"), Panel::ChooseInside, false, 0, Stage::PreviewStage, {1614}},
    };
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const QString taken = beside + QStringLiteral("/Family backup");
        if (row.takenName)
            QDir().mkpath(taken);
        const auto item = merge({trips});
        const QString newPath = newLibraries + QStringLiteral("/Merged %1").arg(++made);
        if (row.newLibrary) {
            item->setDestinationType(VLMergeListItem::NewDestination);
            item->setDestinationLibraryPath(newPath);
        } else {
            item->setDestinationLibrary(family);
        }
        item->setShowPreview(true);
        TransferPaneWindow<VLMergeViewController> screen(item, 1000, 700);
        auto list = std::make_shared<SheetListDelegate>(screen.window.window);
        item->setDelegate(list);
        ASSERT_EQ(item->beginTransfer(), nullptr);
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return item->currentStage() == Stage::PreviewStage || !list->shown.empty(); }, Patience));
        ASSERT_EQ(item->currentStage(), Stage::PreviewStage);
        pump();
        const auto preview = screen.current<VLMergePreviewController>();
        ASSERT_TRUE(preview);
        const auto buttons = screen.window.header->rightButtons();
        ASSERT_FALSE(buttons.empty());
        EXPECT_EQ(buttons.front()->title(), QStringLiteral("Merge"));
        ASSERT_TRUE(screen.window.header->backButtonItem());
        EXPECT_EQ(screen.window.header->backButtonItem()->title(), QStringLiteral("Change Setup"));
        const QString backupPath = m_folder.filePath(QStringLiteral("Backups %1/Family backup").arg(made));
        QDir().mkpath(QFileInfo(backupPath).absolutePath());
        const QString insidePath = family->path() + QStringLiteral("/Backup of Family");

        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        if (!row.answer.isNull())
            hook.enqueue(ModalAnswer::button(row.answer));
        list->shown.clear();
        EXPECT_TRUE(buttons.front()->sendAction());
        if (!row.answer.isNull()) {
            ASSERT_TRUE(platform::runMainLoopUntil(
                [&] { return !hook.records().empty() && hook.records().front().returnCode; }, Patience));
            const platform::ModalRecord question = hook.records().front();
            EXPECT_EQ(question.messageText, QStringLiteral("Back up merge destination"));
            EXPECT_TRUE(question.informativeText.startsWith(
                QStringLiteral("Would you like to make a backup copy of the library “Family” before merging into it?")))
                << question.informativeText.toStdString();
            EXPECT_EQ(question.buttons, questions);
        }
        if (row.panel != Panel::None) {
            ASSERT_TRUE(platform::runMainLoopUntil([] { return openPanel() != nullptr; }, Patience));
            EXPECT_EQ(screen.visibleAlerts(), 0) << "the alert has gone before the panel opens";
            platform::FilePanel* panel = openPanel();
            EXPECT_EQ(panel, preview->backupSavePanel());
            EXPECT_EQ(panel->message(),
                      QStringLiteral("Choose where you would like to store the backup copy of your library"));
            EXPECT_EQ(panel->directory(), beside);
            EXPECT_EQ(panel->nameFieldStringValue(),
                      row.takenName ? QStringLiteral("Family backup 2") : QStringLiteral("Family backup"));
            // The refused backup's question (1614) is answered "Cancel".
            if (row.panel == Panel::ChooseInside)
                hook.enqueue(ModalAnswer::button(QStringLiteral("Cancel")));
            if (row.panel == Panel::Cancel)
                panel->cancel();
            else
                panel->answerWithPaths({row.panel == Panel::Choose ? backupPath : insidePath});
        }
        if (row.stage == Stage::FinishedStage)
            ASSERT_TRUE(waitForStage(item, Stage::FinishedStage)) << list->shown.size();
        else
            ASSERT_TRUE(platform::runMainLoopUntil(
                [&] {
                    return row.shownCodes.empty() ? openPanel() == nullptr
                                                  : list->shown.size() == row.shownCodes.size();
                },
                Patience));
        pump();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !item->operation(); }, Patience));
        pump();
        EXPECT_EQ(item->currentStage(), row.stage);
        EXPECT_EQ(item->commitsMade, row.commits);
        std::vector<std::int64_t> codes;
        for (const auto& error : list->shown)
            codes.push_back(error ? error->code() : -1);
        EXPECT_EQ(codes, row.shownCodes);
        if (row.panel == Panel::ChooseInside) {
            ASSERT_FALSE(list->shown.empty());
            EXPECT_TRUE(list->shown.front()->localizedRecoverySuggestion().contains(
                QStringLiteral("The library “Family” cannot be duplicated into itself.")))
                << list->shown.front()->localizedRecoverySuggestion().toStdString();
            EXPECT_FALSE(QFileInfo::exists(insidePath)) << "nothing copied";
        }
        EXPECT_EQ(QFileInfo::exists(backupPath + QStringLiteral("/AlbumData.xml")), row.panel == Panel::Choose);
        if (row.newLibrary) {
            ASSERT_TRUE(item->destinationLibrary());
            EXPECT_EQ(item->destinationLibrary()->path(), newPath);
        }
        if (row.takenName)
            QDir(taken).removeRecursively();
        if (item->listItemState() != 2)
            item->cancelWithUserConfirmation(false);
        pump();
    }
}

// The backup question over the preview, for a person to look at.
TEST_F(TransferPanesTest, backupAlertScreenshot)
{
    const testsupport::ScreenshotLook look;
    const auto family = catalogued(seeded(QStringLiteral("Family"), {1, 2}), true);
    const auto trips = catalogued(seeded(QStringLiteral("Trips"), {3, 4}), true);
    const auto item = merge({trips});
    item->setDestinationLibrary(family);
    item->setShowPreview(true);
    TransferPaneWindow<VLMergeViewController> screen(item, 1000, 700);
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(waitForStageOrMessage(*item, Stage::PreviewStage, *shown)) << testing::PrintToString(shown->codes());
    pump();
    const auto preview = screen.current<VLMergePreviewController>();
    ASSERT_TRUE(preview);
    platform::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_FALSE(testsupport::writeScreenshot(screen.window.window, QStringLiteral("merge-preview")).isEmpty());
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    preview->commitChanges(platform::Value());
    ASSERT_TRUE(preview->backupAlert());
    pump();
    EXPECT_FALSE(testsupport::writeScreenshot(preview->backupAlert()->window(), QStringLiteral("merge-backup-alert"))
                     .isEmpty());
    EXPECT_FALSE(
        testsupport::writeScreenshot(screen.window.window, QStringLiteral("merge-preview-backup-question")).isEmpty());
    // Ends as Cancel would.
    preview->backupAlert()->buttons().at(2)->click();
    pump();
    EXPECT_EQ(item->currentStage(), Stage::PreviewStage);
    EXPECT_EQ(item->commitsMade, 0);
}
