// The transfer preview pane over real task items: a copy of albums with
// duplicate removal and a merge, built by the real transfer operation over
// fixture libraries with the installed iPhoto stand-in, shown under a header
// bar offscreen. The header's buttons of each, the copied album of the
// destination as it will look selected in the outline with its photos
// subtitled with their library's name, the commit button committing through
// the stand-in, and the merge's way back to its settings guarding the
// duplicate choices made by hand.

#include "Varnel/Browser/PreviewWindowTestSupport.h"
#include "Varnel/Shared/ProgramBundleTestSupport.h"
#include "Varnel/Transfer/TransferItemEndToEndTestSupport.h"

#include "Varnel/Source/Browser/Panes/VLAlbumListController.h"
#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Browser/Panes/VLBrowserStartUp.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Browser/Panes/VLPreviewViewController.h"
#include "Varnel/Source/Browser/VLGridViewItem.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Shell/VLHeaderView.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"

#include "ZRAppKit/ViewControllers/ZRWindowController.h"
#include "ZRFoundation/ZRObservationManager.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/ModalTestHook.h"

#include "tests/fixtures/ImageFileWriter.h"
#include "tests/support/TestSupport.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace transferitemendtoend {

// The preview window, and the browser's grid in it.
class PreviewWindow : public previewwindowtest::PreviewWindow
{
public:
    // The browser's grid with every visible thumbnail drawn.
    std::shared_ptr<VLGridViewController> paintedGrid()
    {
        const auto browser = pane->archiveViewController();
        const auto grid = browser ? browser->imageBrowserController()->gridViewController() : nullptr;
        VLGridView* view = grid ? grid->imageBrowserView() : nullptr;
        if (!view)
            return nullptr;
        QImage scratch(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&scratch);
            view->paintVisibleContent(painter);
        }
        if (!platform::runMainLoopUntil([&] { return view->thumbnailLoader().pendingCount() == 0; },
                                        std::chrono::seconds(60)))
            return nullptr;
        QCoreApplication::processEvents();
        return grid;
    }
};

// The photos of every JPEG below the folder redrawn camera-sized, each its
// own colour; equal pictures stay equal (same seed, same colour).
void drawCameraPhotos(const QString& folder)
{
    QDirIterator files(folder, {QStringLiteral("*.JPG"), QStringLiteral("*.jpg")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QByteArray old = testsupport::readFile(file);
        fixtures::CameraPhoto photo;
        photo.size = QSize(4000, 3000);
        photo.colour = QColor::fromHsv(int(qHash(old) % 360), 150, 215);
        testsupport::writeFile(file, fixtures::cameraPhotoBytes(photo));
    }
}

// The album of that name in the snapshot; null when there is none.
VLAlbum* albumNamedIn(VLArchive& archive, const QString& name)
{
    for (VLAlbum* album : archive.albums().value_or(std::vector<VLAlbum*>{}))
        if (album->name() == name)
            return album;
    return nullptr;
}

// As the user does: the album's folder opened in the outline, then the album
// selected.
void openFolderAndSelect(VLArchive& archive, VLArchiveViewController& browser, VLAlbum* album)
{
    const auto list = browser.albumListController();
    platform::ValueArray expanded = list->expandedPaths().isArray()
        ? list->expandedPaths().array()
        : VLAlbumListController::defaultExpandedPathsForArchive(&archive);
    if (VLAlbum* folder = album->parentAlbum()) {
        for (VLAlbumGroup* group : archive.albumGroups().value_or(std::vector<VLAlbumGroup*>{})) {
            const auto members = group->childAlbums();
            if (std::find(members.begin(), members.end(), folder) != members.end())
                expanded.push_back(platform::Value(
                    platform::ValueArray{platform::Value(group->idValue()), platform::Value(folder->idValue())}));
        }
    }
    list->setExpandedPaths(platform::Value(expanded));
    list->restoreOutlineState();
    list->setSelectedAlbums(std::vector<VLContainer*>{album});
}

class PreviewOfRealItems : public TransferItemEndToEnd
{
protected:
    void SetUp() override
    {
        TransferItemEndToEnd::SetUp();
        static const bool ready = [] {
            VLInterfaceStartUp();
            VLBrowserStartUp();
            return true;
        }();
        (void)ready;
    }

    // The transfer content pane drops its preview tab as the task leaves
    // the preview stage, before the task's thread changes the snapshot.
    void dropThePaneWhenThePreviewEnds(PreviewWindow& window, const std::shared_ptr<VLListItem>& item)
    {
        const std::weak_ptr<VLPreviewViewController> pane = window.pane;
        m_stageObservations.addObserverOfObject(
            item.get(), QStringLiteral("currentStage"), [pane](platform::Object& changed, const platform::KeyValueChange&) {
                const auto shown = pane.lock();
                const auto* transfer = dynamic_cast<VLPhotoTransferListItem*>(&changed);
                if (shown && transfer && transfer->currentStage() != Stage::PreviewStage)
                    shown->setRepresentedObject(platform::Value());
            });
    }

    void TearDown() override
    {
        m_stageObservations.removeAllObservers();
        TransferItemEndToEnd::TearDown();
    }

    ZRObservationManager m_stageObservations;

    static bool waitForPreview(const std::shared_ptr<VLPhotoTransferListItem>& item)
    {
        return platform::runMainLoopUntil(
            [&] { return item->currentStage() == Stage::PreviewStage || item->listItemState() == 2; }, LongPatience) &&
            item->currentStage() == Stage::PreviewStage;
    }
};

// The folder "Trips" of Beta copied into Alpha with duplicates removed (Beta
// 3 shows Alpha 1's picture): the preview's header, the copied album "Coast"
// selected in the destination's outline with its photos subtitled "Beta",
// and the commit button committing what the preview shows.
TEST_P(PreviewOfRealItems, ACopyWithDuplicateRemovalIsPreviewedAndCommittedFromThePane)
{
    prepareAlpha(libraryOf(QStringLiteral("Alpha"), version(), {50, 51}));
    const auto beta = source(libraryOf(QStringLiteral("Beta"), version(), {1, 2, 50}, true));
    ASSERT_TRUE(beta);
    drawCameraPhotos(alphaPath);
    drawCameraPhotos(beta->path());
    ASSERT_NO_FATAL_FAILURE(programbundletest::bringResourcesIntoTheProgramBundle({QStringLiteral("*.png")}));
    VLAlbum* trips = beta->displayArchive()->albumWithID(100);
    ASSERT_TRUE(trips);
    const auto item = track(VLPhotoTransferListItem::photoTransferListItemToCopyAlbums({trips}, alpha));
    item->setEliminateDuplicates(true);
    item->setShowPreview(true);
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(waitForPreview(item)) << testing::PrintToString(answers->codes()) << " " << lastMessage().toStdString();
    ASSERT_TRUE(item->duplicateAnalysis());

    PreviewWindow window;
    dropThePaneWhenThePreviewEnds(window, item);
    window.show(item);
    const QString verb = item->localizedActionVerb();
    ASSERT_FALSE(verb.isEmpty());
    EXPECT_EQ(window.pane->headerTitle(), uppercaseFirst(verb) + QStringLiteral(" — Preview"));
    QStringList wanted{window.buttonTitles().value(0), QStringLiteral("View Duplicates")};
    if (!item->logFilePath().isEmpty())
        wanted << QStringLiteral("View Log");
    wanted << QStringLiteral("Cancel");
    EXPECT_EQ(window.buttonTitles(), wanted);
    EXPECT_EQ(window.buttonTitles().value(0).toLower(), verb.toLower());
    EXPECT_TRUE(window.pane->backButtonTitle().isEmpty()) << "a copy has no settings to go back to";

    const auto browser = window.pane->archiveViewController();
    ASSERT_TRUE(browser);
    const auto preview = item->displayArchive();
    ASSERT_TRUE(preview);
    EXPECT_EQ(browser->archive(), preview);
    VLAlbum* coast = albumNamedIn(*preview, QStringLiteral("Coast"));
    ASSERT_TRUE(coast) << "the copied album is in the destination as it will look";
    openFolderAndSelect(*preview, *browser, coast);
    browser->setZoomValue(0.45f);
    QCoreApplication::processEvents();
    EXPECT_EQ(browser->selectedAlbums(), std::vector<VLContainer*>{coast});
    const auto grid = window.paintedGrid();
    ASSERT_TRUE(grid);
    // Beta 3 is Alpha 1's picture: the album holds Alpha's own photo instead.
    QStringList subtitles;
    for (std::size_t index = 0; index < browser->browserPhotos().size(); ++index)
        subtitles << grid->browserItemAtIndex(index)->imageSubtitle();
    subtitles.sort();
    EXPECT_EQ(subtitles, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("transfer-preview")).isEmpty());

    answers->shown.clear();
    const auto commit = window.button(window.buttonTitles().value(0));
    ASSERT_TRUE(commit);
    commit->sendAction();
    EXPECT_FALSE(window.pane->archiveViewController()->archive()) << "the preview tab left as the commit began";
    ASSERT_TRUE(waitForStage(item, Stage::FinishedStage)) << item->currentStage();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !item->operation(); }, LongPatience));
    ASSERT_EQ(answers->codes(), std::vector<std::int64_t>{0}) << lastMessage().toStdString();
    EXPECT_EQ(text(photoNamesRead()),
              text(QStringList{QStringLiteral("Alpha 1"), QStringLiteral("Alpha 2"), QStringLiteral("Beta 1")}));
}

// Beta and Gamma merged into Alpha with duplicates removed: the merge's
// preview offers "Change Setup"; with duplicate choices made by hand it asks
// first, "Cancel" keeps the preview and the choices, "Discard Actions" goes
// back to the settings.
TEST_P(PreviewOfRealItems, AMergePreviewGoesBackToItsSettingsOnlyAsTheUserAgrees)
{
    prepareAlpha(libraryOf(QStringLiteral("Alpha"), version(), {50, 51}));
    const auto betaDescription = libraryOf(QStringLiteral("Beta"), QStringLiteral("8.1.2"), {1, 2, 3, 50}, true);
    const auto gammaDescription = libraryOf(QStringLiteral("Gamma"), version(), {2, 3, 4, 51}, true);
    const auto beta = source(betaDescription);
    const auto gamma = source(gammaDescription);
    ASSERT_TRUE(beta && gamma);
    sharePictures(beta->path(), betaDescription, gamma->path(), gammaDescription);
    drawCameraPhotos(alphaPath);
    drawCameraPhotos(beta->path());
    drawCameraPhotos(gamma->path());
    ASSERT_NO_FATAL_FAILURE(programbundletest::bringResourcesIntoTheProgramBundle({QStringLiteral("*.png")}));
    const auto item = track(VLMergeListItem::create());
    item->setLibraryManager(manager);
    item->setSourceLibraries({beta, gamma});
    item->setDestinationLibrary(alpha);
    item->setEliminateDuplicates(true);
    item->setCombineAlbumContents(true);
    item->setShowPreview(true);
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(waitForPreview(item)) << testing::PrintToString(answers->codes()) << " " << lastMessage().toStdString();
    ASSERT_TRUE(item->duplicateAnalysis());

    PreviewWindow window;
    dropThePaneWhenThePreviewEnds(window, item);
    window.show(item);
    EXPECT_EQ(window.pane->headerTitle(), QStringLiteral("Merge — Preview"));
    EXPECT_EQ(window.pane->backButtonTitle(), QStringLiteral("Change Setup"));
    EXPECT_EQ(window.buttonTitles().value(0), QStringLiteral("Merge"));
    EXPECT_EQ(window.buttonTitles().value(1), QStringLiteral("View Duplicates"));
    EXPECT_EQ(window.buttonTitles().last(), QStringLiteral("Cancel"));
    const auto browser = window.pane->archiveViewController();
    ASSERT_TRUE(browser);
    VLAlbum* coast = albumNamedIn(*item->displayArchive(), QStringLiteral("Coast"));
    ASSERT_TRUE(coast);
    openFolderAndSelect(*item->displayArchive(), *browser, coast);
    browser->setZoomValue(0.45f);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.paintedGrid());
    EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("merge-preview")).isEmpty());

    item->duplicateAnalysis()->setHasManualChanges(true);
    {
        platform::ModalTestHook hook;
        hook.enqueue(platform::ModalAnswer::button(QStringLiteral("Cancel")));
        window.pane->handleHeaderBackButtonClick();
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return !hook.records().empty() && hook.records().front().returnCode.has_value(); }, LongPatience));
        EXPECT_EQ(hook.records().front().messageText, QStringLiteral("Discard custom duplicate actions"));
        EXPECT_TRUE(hook.records().front().informativeText.contains(QStringLiteral("for this merge.")))
            << hook.records().front().informativeText.toStdString();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(item->currentStage(), Stage::PreviewStage);
    ASSERT_TRUE(item->duplicateAnalysis());
    EXPECT_TRUE(item->duplicateAnalysis()->hasManualChanges());

    {
        platform::ModalTestHook hook;
        hook.enqueue(platform::ModalAnswer::button(QStringLiteral("Discard Actions")));
        window.pane->handleHeaderBackButtonClick();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->currentStage() == Stage::SettingsStage; },
                                               LongPatience));
    }
    window.pane->setRepresentedObject(platform::Value());
}

INSTANTIATE_TEST_SUITE_P(Versions, PreviewOfRealItems, ::testing::Values("9.4.3"), versionName);

} // namespace transferitemendtoend
