// A merge set up, previewed, backed up and committed through the panes
// offscreen, against the real iPhoto stand-in with the real loader and
// plug-in: an iPhoto 8.1.2 library and one of the installed version, which
// share copies of some photos, dropped as library folders on the setup's
// source picker, the destination Alpha dropped on its destination picker,
// the switch to a new library with its sheet (chosen, then cancelled) and
// back, "Preview", the preview, "Merge" with each answer of the backup
// question and the save panel, and finally the backup and the commit.
// Alpha reads back merged; the backup holds Alpha as it was.

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/TransferPanes/TransferPanesTestSupport.h"
#include "Varnel/Transfer/TransferItemEndToEndTestSupport.h"

#include "Varnel/Source/Shell/VLAddLibraryHelper.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"

#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/ModalTestHook.h"

#include <QtWidgets/QRadioButton>

namespace transferitemendtoend {

using contentpanetest::PaneWindow;
using platform::ModalAnswer;
using platform::ModalTestHook;
using transferpanestest::dropFolders;

class MergePanesEndToEnd : public TransferItemEndToEnd
{
protected:
    void SetUp() override
    {
        TransferItemEndToEnd::SetUp();
        transferpanestest::startPanes();
        newLibraries = scratchFolder(QStringLiteral("New Libraries"));
        defaults()->setString(newLibraries, VLAddLibraryHelper::NewLibraryDefaultDirectoryKey);
    }

    static platform::FilePanel* openPanel()
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* panel = dynamic_cast<platform::FilePanel*>(widget); panel && panel->isVisible())
                return panel;
        return nullptr;
    }

    QString newLibraries;
};

TEST_P(MergePanesEndToEnd, aMergeSetUpPreviewedBackedUpAndCommittedThroughThePanes)
{
    const testsupport::ScreenshotLook look;
    prepareAlpha(libraryOf(QStringLiteral("Alpha"), version(), {50, 51}));
    const auto betaDescription = libraryOf(QStringLiteral("Beta"), QStringLiteral("8.1.2"), {1, 2, 3, 50}, true);
    const auto gammaDescription = libraryOf(QStringLiteral("Gamma"), version(), {2, 3, 4, 51}, true);
    const auto beta = source(betaDescription);
    const auto gamma = source(gammaDescription);
    ASSERT_TRUE(beta && gamma);
    sharePictures(beta->path(), betaDescription, gamma->path(), gammaDescription);
    // Camera-sized originals; copies of one picture stay equal.
    for (const QString& path : {alphaPath, beta->path(), gamma->path()})
        transferpanestest::useCameraSizedPhotos(path);

    const auto item = track(VLMergeListItem::create());
    item->setLibraryManager(manager);
    item->setEliminateDuplicates(true);
    item->setCombineAlbumContents(true);
    item->setCopyLibraryAlbum(false);
    item->setShowPreview(false);
    PaneWindow window(1000, 760);
    const auto pane = std::make_shared<VLMergeViewController>(window.windowController);
    window.show(pane, item);
    contentpanetest::pump();
    const auto setup = std::dynamic_pointer_cast<VLMergeSetupViewController>(pane->currentViewController());
    ASSERT_TRUE(setup);

    // The libraries dropped as folders from the file manager.
    ASSERT_TRUE(dropFolders(*setup->sourceLibrariesPickerController(), {beta->path(), gamma->path()}));
    ASSERT_TRUE(dropFolders(*setup->destinationLibraryPickerController(), {alphaPath}));
    contentpanetest::pump();
    ASSERT_EQ(item->sourceLibraries(), (std::vector<std::shared_ptr<VLLibrary>>{beta, gamma}));
    ASSERT_EQ(item->destinationLibrary(), alpha);
    EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("merge-end-to-end-setup")).isEmpty());

    // A new library chosen in the sheet, then back to an existing one: the
    // destination is empty until Alpha is dropped again.
    auto* newButton = setup->view()->findChild<QRadioButton*>(QStringLiteral("newDestinationButton"));
    auto* existingButton = setup->view()->findChild<QRadioButton*>(QStringLiteral("existingDestinationButton"));
    ASSERT_TRUE(newButton && existingButton);
    {
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        newButton->click();
        ASSERT_TRUE(platform::runMainLoopUntil([] { return openPanel() != nullptr; }, LongPatience));
        openPanel()->answerWithPaths({newLibraries + QStringLiteral("/Merged Library")});
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return !item->destinationLibraryPath().isEmpty() && !item->destinationLibrary(); }, LongPatience));
        EXPECT_EQ(setup->destinationLibraryDummy()->name(), QStringLiteral("Merged Library"));
        existingButton->click();
        contentpanetest::pump();
        EXPECT_EQ(item->destinationType(), VLMergeListItem::ExistingDestination);
        EXPECT_EQ(item->destinationLibrary(), nullptr);
        ASSERT_TRUE(dropFolders(*setup->destinationLibraryPickerController(), {alphaPath}));
        ASSERT_EQ(item->destinationLibrary(), alpha);
        // The sheet cancelled: still Alpha.
        newButton->click();
        ASSERT_TRUE(platform::runMainLoopUntil([] { return openPanel() != nullptr; }, LongPatience));
        openPanel()->cancel();
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return item->destinationType() == VLMergeListItem::ExistingDestination; }, LongPatience));
        EXPECT_EQ(item->destinationLibrary(), alpha);
        EXPECT_TRUE(existingButton->isChecked());
    }

    // "Preview": the preview, whatever "showPreview" said.
    ASSERT_EQ(window.header->rightButtons().at(0)->title(), QStringLiteral("Preview"));
    ASSERT_TRUE(window.header->rightButtons().at(0)->sendAction());
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return item->currentStage() == Stage::PreviewStage || item->listItemState() == 2; }, LongPatience))
        << lastMessage().toStdString();
    ASSERT_EQ(item->currentStage(), Stage::PreviewStage) << lastMessage().toStdString();
    contentpanetest::pump();
    ASSERT_EQ(pane->selectedTabItem()->identifier(), VLPhotoTransferController::previewTabIdentifier());
    // Held weakly: the preview must go with its tab, since its browser
    // follows the snapshot that the commit changes on its own thread.
    const std::weak_ptr<VLMergePreviewController> preview =
        std::dynamic_pointer_cast<VLMergePreviewController>(pane->currentViewController());
    ASSERT_FALSE(preview.expired());
    platform::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("merge-end-to-end-preview")).isEmpty());
    const QStringList asItWas = contentsOf(alphaPath);
    const auto mergeButton = [&] {
        const auto buttons = window.header->rightButtons();
        return buttons.empty() ? nullptr : buttons.front();
    };
    ASSERT_TRUE(mergeButton());
    ASSERT_EQ(mergeButton()->title(), QStringLiteral("Merge"));

    // "Cancel" in the question, then "Back up library" and the panel
    // cancelled: the preview as it was, nothing started.
    {
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        hook.enqueue(ModalAnswer::button(QStringLiteral("Cancel")));
        ASSERT_TRUE(mergeButton()->sendAction());
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return !hook.records().empty() && hook.records().back().returnCode; }, LongPatience));
        contentpanetest::pump();
        EXPECT_EQ(item->currentStage(), Stage::PreviewStage);
        EXPECT_EQ(item->operation(), nullptr);
        hook.enqueue(ModalAnswer::button(QStringLiteral("Back up library")));
        ASSERT_TRUE(mergeButton()->sendAction());
        ASSERT_TRUE(platform::runMainLoopUntil([] { return openPanel() != nullptr; }, LongPatience));
        openPanel()->cancel();
        contentpanetest::pump();
        EXPECT_EQ(item->currentStage(), Stage::PreviewStage);
        EXPECT_EQ(item->operation(), nullptr);
        EXPECT_EQ(contentsOf(alphaPath), asItWas);
    }

    // "Back up library", the proposed name beside Alpha, the backup, the commit.
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    hook.enqueue(ModalAnswer::button(QStringLiteral("Back up library")));
    answers->shown.clear();
    ASSERT_TRUE(mergeButton()->sendAction());
    ASSERT_TRUE(platform::runMainLoopUntil([] { return openPanel() != nullptr; }, LongPatience));
    EXPECT_EQ(transferpanestest::TransferPaneWindow<VLMergeViewController>::visibleAlerts(), 0);
    platform::FilePanel* panel = openPanel();
    EXPECT_EQ(panel->directory(), QFileInfo(alphaPath).absolutePath());
    EXPECT_EQ(panel->nameFieldStringValue(), QStringLiteral("Alpha backup"));
    const QString backup = QFileInfo(alphaPath).absolutePath() + QStringLiteral("/Alpha backup");
    panel->answerWithPaths({backup});
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return item->currentStage() >= Stage::BackupStage || !answers->shown.empty(); }, LongPatience));
    contentpanetest::pump();
    if (item->currentStage() == Stage::BackupStage || item->currentStage() == Stage::CommitStage) {
        EXPECT_EQ(pane->selectedTabItem()->identifier(), VLPhotoTransferController::progressTabIdentifier());
        EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("merge-end-to-end-progress")).isEmpty());
    }
    EXPECT_TRUE(preview.expired()) << "the preview pane outlived its tab";
    ASSERT_TRUE(waitForStage(item, Stage::FinishedStage)) << item->currentStage() << " " << lastMessage().toStdString();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !item->operation(); }, LongPatience));
    contentpanetest::pump();
    EXPECT_EQ(pane->selectedTabItem()->identifier(), VLPhotoTransferController::progressTabIdentifier());
    ASSERT_EQ(answers->codes(), std::vector<std::int64_t>{0}) << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Merge complete"))) << lastMessage().toStdString();

    // The backup holds Alpha as it was; Alpha reads back merged.
    EXPECT_EQ(text(contentsOf(backup)), text(asItWas));
    EXPECT_EQ(text(photoNamesRead(alpha)),
              text({QStringLiteral("Alpha 1"), QStringLiteral("Alpha 2"), QStringLiteral("Beta 1"),
                    QStringLiteral("Beta 2"), QStringLiteral("Beta 3"), QStringLiteral("Gamma 3")}));
}

INSTANTIATE_TEST_SUITE_P(Versions, MergePanesEndToEnd, ::testing::Values("9.4.3"), versionName);

} // namespace transferitemendtoend
