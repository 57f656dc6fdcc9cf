// A tour of Varnel as a person uses it, in one process and offscreen: the
// application delegate and its main window over a catalogue of three fixture
// libraries ("Family" and "Travel" of iPhoto 9, "Old Disk" of iPhoto 8, some
// of their photos camera-sized), with the real iPhoto stand-in, loader and
// plug-in on a bus of the test's own:
//   1. the window opens on "Family", iPhoto's current library: its browser
//      grouped by event, the library inspector below the list;
//   2. an album selected in the outline and two of its photos in the grid:
//      the status line counts them;
//   3. "beach" searched in all libraries: the scope bar and one group per
//      library that has matches;
//   4. the two photos dragged from the grid onto "Travel"'s row: the copy's
//      preview, Travel's photos selected in its outline (a copy of photos
//      inserts no album), the two copies subtitled "Family";
//   5. "Copy" in the preview's header: the commit through the stand-in,
//      its progress pane caught while iPhoto imports;
//   6. "Travel" selected after the commit shows the two photos, the photo
//      inspector one of them; read back by the registry's reader, "Travel"
//      holds them with their keywords;
// and last a duplicate search over two libraries, running while the user
// quits: the question answered with cancelling, the event loop ends with
// status 0 and the catalogue is saved.
// Each step writes its screenshot, tour-1-start .. tour-6-done.

#include "Varnel/Application/MainWindowCommandTestSupport.h"
#include "Varnel/Shared/ProgramBundleTestSupport.h"
#include "Varnel/Transfer/TransferItemEndToEndTestSupport.h"
#include "Varnel/TransferPanes/TransferPanesTestSupport.h"

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Browser/Panes/VLAlbumListController.h"
#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Browser/Panes/VLLibraryViewController.h"
#include "Varnel/Source/Browser/Panes/VLPreviewViewController.h"
#include "Varnel/Source/Browser/VLBrowserClasses.h"
#include "Varnel/Source/Catalogue/VLLibrarySearcher.h"
#include "Varnel/Source/Catalogue/VLMultiLibrarySearcher.h"
#include "Varnel/Source/Commit/VLCommitChangesOperation.h"
#include "Varnel/Source/Commit/VLFaceDatabaseClasses.h"
#include "Varnel/Source/Compare/Panes/VLMultiSearchViewController.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/Shell/VLHeaderView.h"
#include "Varnel/Source/Shell/VLInfoPaneController.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Shell/VLLibraryListTableView.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include "Platform/Desktop/Pasteboard.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/ScopeBar.h"
#include "Platform/UI/TableRowDragging.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>

namespace varneltourtest {

using namespace transferitemendtoend;
using platform::ModalAnswer;
using platform::ModalRecord;
using platform::ModalTestHook;
using platform::Value;

// One event of a tour library: its name and its photos' names; photos of an
// event whose name holds "Beach" carry the keyword "beach".
struct TourEvent
{
    QString name;
    QStringList photos;
};

// An iPhoto 9 library of the events given, the library album, and the album
// `albumName` holding the photos `albumPhotos` (ids, from 1 in event order).
fixtures::LibraryDescription tourLibrary(const QString& name, const std::vector<TourEvent>& events,
                                         const QString& albumName, const std::vector<fixtures::Id>& albumPhotos)
{
    fixtures::LibraryDescription description;
    description.kind = fixtures::LibraryKind::IPhoto9;
    description.name = name;
    description.extension = QStringLiteral("photolibrary");
    description.version = QStringLiteral("9.4.3");
    description.keywords = {{.id = 1, .title = QStringLiteral("beach")}, {.id = 2, .title = QStringLiteral("sand")}};
    std::vector<fixtures::Id> all;
    fixtures::Id id = 0;
    for (std::size_t e = 0; e < events.size(); ++e) {
        const int month = 5 + int(e);
        description.events.push_back({.id = fixtures::Id(e + 1), .name = events[e].name,
                                      .date = fixtures::utcDate(2013, month, 1), .displayOrder = int(e),
                                      .keyPhoto = id + 1});
        for (int i = 0; i < events[e].photos.size(); ++i) {
            ++id;
            const platform::Date date = fixtures::utcDate(2013, month, 1 + i, 10, int(id));
            fixtures::ImageFile original = fixtures::ImageFile::original(
                QStringLiteral("Masters/2013/%1/0%2/2013%1%3-100000/IMG_%4.JPG")
                    .arg(month, 2, 10, QLatin1Char('0'))
                    .arg(1 + i)
                    .arg(1 + i, 2, 10, QLatin1Char('0'))
                    .arg(int(id) + (name == QStringLiteral("Travel") ? 5000 : 1000), 4, 10, QLatin1Char('0')));
            // Camera-sized originals.
            original.content = {.kind = fixtures::ContentKind::CameraJpeg,
                                .seed = int(id) + (name == QStringLiteral("Travel") ? 500 : 100)};
            fixtures::Photo photo{.id = id, .name = events[e].photos[i], .date = date,
                                  .guid = fixtures::uniqueIdString(name + QStringLiteral(" version"), int(id)),
                                  .event = fixtures::Id(e + 1), .files = {original}};
            photo.version9.importDate = fixtures::utcDate(2013, month, 20);
            if (events[e].name.contains(QStringLiteral("Beach")))
                photo.keywords = {1, 2};
            description.photos.push_back(photo);
            all.push_back(id);
        }
    }
    description.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
         .name = QStringLiteral("Photos"), .photos = all},
        {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
        {.id = 100, .name = albumName, .siblingOrder = 1, .photos = albumPhotos},
    };
    return description;
}

std::string describe(const std::vector<ModalRecord>& records)
{
    std::string text;
    for (const auto& record : records)
        text += "[" + record.messageText.toStdString() + ": " + record.informativeText.toStdString() + " ("
            + record.buttons.join(u'|').toStdString() + ")] ";
    return text;
}

class VarnelTour : public TransferItemEndToEnd
{
protected:
    void SetUp() override
    {
        TransferItemEndToEnd::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        static const bool ready = [] {
            // As the program's start registers them.
            registerReaderClasses();
            registerDuplicateCriterionClasses();
            registerCommitChangesClasses();
            registerFaceDatabaseClasses();
            VLRegisterBrowserClasses();
            VLApplicationStartUp();
            (void)VLManagedObject::displayManagedObjectModel();
            return true;
        }();
        (void)ready;
        VLLibraryViewController::setApplicationActiveForTesting(true);
        VLLibrarySearcher::resetSharedQueueForTesting();
    }

    void TearDown() override
    {
        // Answered until the end: a message of a task that finished as the
        // window went is shown on its own while the stand-in is ended.
        ModalTestHook answering;
        if (m_controller) {
            for (const auto& item : m_controller->allListItems()) {
                if (const auto task = item->operation()) {
                    task->cancel();
                    EXPECT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, LongPatience));
                }
            }
        }
        m_controller.reset();
        platform::Application::shared().setDelegate(nullptr);
        m_delegate.reset();
        QCoreApplication::processEvents();
        VLLibrarySearcher::resetSharedQueueForTesting();
        VLLibraryViewController::setApplicationActiveForTesting(std::nullopt);
        TransferItemEndToEnd::TearDown();
    }

    // Built below HOME, catalogued at the end of the list.
    std::shared_ptr<VLLibrary> catalogue(const fixtures::LibraryDescription& description)
    {
        const QString where = scratchFolder(QStringLiteral("Libraries"));
        const QString path = fixtures::LibraryBuilder::build(description, where).path;
        ErrorPtr error;
        const auto library = manager->libraryWithPath(path, true, false, &error);
        EXPECT_TRUE(library) << transferitemendtoend::describe(error);
        return library;
    }

    // The delegate launched over the catalogue as the program's start does.
    void launch()
    {
        m_delegate = VLAppController::createForTesting(manager);
        platform::Application::shared().setDelegate(m_delegate);
        m_delegate->applicationDidFinishLaunching();
        m_controller = m_delegate->mainWindowController();
        ASSERT_TRUE(m_controller);
        QWidget* window = m_controller->window();
        window->resize(1280, 800);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        settle();
    }

    static void settle()
    {
        contentpanetest::pump();
        QCoreApplication::processEvents();
        contentpanetest::pump();
    }

    static bool loaded(const std::shared_ptr<VLLibrary>& library)
    {
        return platform::runMainLoopUntil(
            [&] {
                const auto archive = library->displayArchive();
                return archive && !archive->isLoading() && archive->isLoaded();
            },
            LongPatience);
    }

    // Paints the grid once, so that it asks for its thumbnails, and waits for them.
    static bool thumbnailsShown(VLGridView* gridView)
    {
        QImage scratch(gridView->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&scratch);
            gridView->paintVisibleContent(painter);
        }
        return platform::runMainLoopUntil([&] { return gridView->thumbnailLoader().pendingCount() == 0; }, LongPatience);
    }

    std::shared_ptr<VLArchiveViewController> libraryBrowser() const
    {
        const auto pane = std::dynamic_pointer_cast<VLLibraryViewController>(m_controller->contentController());
        return pane ? pane->archiveViewController() : nullptr;
    }

    static VLGridViewController* gridOf(const std::shared_ptr<VLArchiveViewController>& browser)
    {
        return browser && browser->imageBrowserController() ? browser->imageBrowserController()->gridViewController().get()
                                                            : nullptr;
    }

    // Sends the action as a menu item would, through the window's chain.
    static bool sendThroughTheChain(const QString& action)
    {
        QAction qAction(action);
        auto& item = platform::UserInterfaceItem::of(&qAction);
        item.setAction(action);
        return platform::Application::shared().sendItemAction(item);
    }

    QString status() const { return m_controller->statusTextField()->text(); }

    platform::ScopeBar* scopeBar() const { return dynamic_cast<platform::ScopeBar*>(m_controller->searchScopeBar()); }

    int rowOf(const std::shared_ptr<VLListItem>& item) const
    {
        const auto& rows = m_controller->libraryListController()->tableListItems();
        const auto found = std::find(rows.begin(), rows.end(), item);
        return found == rows.end() ? -1 : int(found - rows.begin());
    }

    QString shot(const QString& name) const
    {
        settle();
        return testsupport::writeScreenshot(m_controller->window(), name);
    }

    std::shared_ptr<VLAppController> m_delegate;
    std::shared_ptr<VLMainWindowController> m_controller;
};

TEST_P(VarnelTour, aPersonBrowsesSearchesCopiesCommitsAndQuits)
{
    const testsupport::ScreenshotLook look;
    const auto familyDescription = tourLibrary(
        QStringLiteral("Family"),
        {{QStringLiteral("Beach Holiday"), {"Beach day 1", "Beach day 2", "Beach day 3", "Beach day 4"}},
         {QStringLiteral("Garden"), {"Roses 1", "Roses 2", "Roses 3"}},
         {QStringLiteral("Birthday"), {"Cake", "Candles", "Presents"}}},
        QStringLiteral("Summer"), {1, 2, 5});
    prepareAlpha(familyDescription);
    ASSERT_FALSE(HasFatalFailure());
    // iPhoto, launched by the commit, takes a while over its import, so that
    // the commit's progress can be seen.
    setStandInControls(QStringLiteral("on; point import.mid 1 delay 4000"));
    const auto family = alpha;
    const auto travel = catalogue(tourLibrary(
        QStringLiteral("Travel"),
        {{QStringLiteral("Lisbon"), {"Tram", "Beach at Cascais", "Harbour"}},
         {QStringLiteral("Beach Porto"), {"Beach bar", "Waves"}}},
        QStringLiteral("Portugal"), {1, 3}));
    auto oldDiskDescription = fixtures::sampleIPhoto8Library();
    oldDiskDescription.name = QStringLiteral("Old Disk");
    const auto oldDisk = catalogue(oldDiskDescription);
    ASSERT_TRUE(family && travel && oldDisk);
    programbundletest::bringResourcesIntoTheProgramBundle({QStringLiteral("*.png"), QStringLiteral("*.toolbar"),
                                                           QStringLiteral("*.strings"), QStringLiteral("MainMenu.plist")});
    ASSERT_FALSE(HasFatalFailure());
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setBool(false, VLAppController::warniPhotoVersionKey());
    defaults->setBool(false, VLAppController::splashWindowShownKey());
    defaults->setBool(false, VLLibraryListController::useSmallIconsKey());
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);

    // 1. The window opens on Family, the active library.
    launch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(m_controller->allListItems().size(), 3u);
    EXPECT_EQ(manager->activeLibrary(), family);
    ASSERT_EQ(m_controller->selectedListItem(), family);
    ASSERT_TRUE(loaded(family));
    settle();
    auto browser = libraryBrowser();
    VLGridViewController* grid = gridOf(browser);
    ASSERT_TRUE(grid);
    // View > Event Titles, with the grid clicked first.
    grid->imageBrowserView()->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(sendThroughTheChain(QStringLiteral("toggleDisplayEventTitles:")));
    settle();
    EXPECT_TRUE(grid->displayEventGroups());
    ASSERT_TRUE(thumbnailsShown(grid->imageBrowserView()));
    EXPECT_EQ(grid->imageBrowserView()->numberOfItems(), 10u);
    m_controller->libraryListController()->listTableView()->view()->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_TRUE(m_controller->infoController()->infoPaneTitle().contains(QStringLiteral("Library")))
        << m_controller->infoController()->infoPaneTitle().toStdString();
    EXPECT_FALSE(shot(QStringLiteral("tour-1-start")).isEmpty());

    // 2. The album "Summer" and two of its photos.
    VLAlbum* summer = nullptr;
    for (VLAlbum* album : family->displayArchive()->albums().value_or(std::vector<VLAlbum*>{}))
        if (album->name() == QStringLiteral("Summer"))
            summer = album;
    ASSERT_TRUE(summer);
    browser->albumListController()->setSelectedAlbums(std::vector<VLContainer*>{summer});
    settle();
    ASSERT_EQ(grid->imageBrowserView()->numberOfItems(), 3u);
    grid->imageBrowserView()->setSelectionIndexes(platform::IndexSet::withRange(0, 2));
    grid->imageBrowserView()->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_TRUE(thumbnailsShown(grid->imageBrowserView()));
    QStringList selectedNames;
    for (VLPhoto* photo : browser->selectedPhotos())
        selectedNames << photo->name();
    selectedNames.sort();
    ASSERT_EQ(selectedNames, (QStringList{"Beach day 1", "Beach day 2"}));
    EXPECT_TRUE(status().contains(QStringLiteral("3 photos"))) << status().toStdString();
    EXPECT_TRUE(status().contains(QStringLiteral("2 selected"))) << status().toStdString();
    // The info pane follows the grid's selection now.
    EXPECT_FALSE(m_controller->infoController()->infoPaneTitle().contains(QStringLiteral("Library")))
        << m_controller->infoController()->infoPaneTitle().toStdString();
    EXPECT_FALSE(shot(QStringLiteral("tour-2-album")).isEmpty());

    // 3. "beach" in all libraries.
    m_controller->searchField()->setText(QStringLiteral("beach"));
    settle();
    ASSERT_TRUE(scopeBar());
    QTest::mouseClick(scopeBar()->buttonForItem(QStringLiteral("allLibraries"), 0), Qt::LeftButton);
    settle();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            for (const auto& searcher : m_controller->multiLibrarySearcher()->librarySearchers())
                if (searcher->isSearching() || !searcher->orderedPhotos())
                    return false;
            return true;
        },
        LongPatience));
    settle();
    const auto multi = std::dynamic_pointer_cast<VLMultiSearchViewController>(m_controller->contentController());
    ASSERT_TRUE(multi && multi->browserController());
    const auto multiGrid = multi->browserController()->gridViewController();
    ASSERT_TRUE(multiGrid);
    ASSERT_TRUE(thumbnailsShown(multiGrid->imageBrowserView()));
    // Family's four and Travel's three beach photos.
    EXPECT_EQ(multiGrid->imageBrowserView()->numberOfItems(), 7u);
    EXPECT_FALSE(shot(QStringLiteral("tour-3-search")).isEmpty());

    // 4. The search ended, Family's album and its two photos again, dragged
    // onto Travel's row.
    m_controller->searchField()->setText(QString());
    settle();
    ASSERT_EQ(m_controller->selectedListItem(), family);
    browser = libraryBrowser();
    grid = gridOf(browser);
    ASSERT_TRUE(grid);
    browser->albumListController()->setSelectedAlbums(std::vector<VLContainer*>{summer});
    settle();
    grid->imageBrowserView()->setSelectionIndexes(platform::IndexSet::withRange(0, 2));
    settle();
    QMimeData drag;
    ASSERT_EQ(grid->imageBrowserWriteItemsAtIndexesToPasteboard(*grid->imageBrowserView(),
                                                                 grid->imageBrowserView()->selectionIndexes(), drag),
              2u);
    VLLibraryListController& list = *m_controller->libraryListController();
    platform::TableRowDragging& dragging = *list.listTableView()->rowDragging();
    const int travelRow = rowOf(travel);
    ASSERT_GE(travelRow, 0);
    dragging.setDropRow(travelRow, platform::TableViewDropOperation::On);
    ASSERT_EQ(list.tableViewValidateDropProposedRowProposedDropOperation(dragging, platform::DraggingInfo(drag), travelRow,
                                                                         platform::TableViewDropOperation::On),
              platform::DragOperation::Copy);
    ASSERT_TRUE(list.tableViewAcceptDropRowDropOperation(dragging, platform::DraggingInfo(drag), travelRow,
                                                         platform::TableViewDropOperation::On));
    settle();
    const auto copy = std::dynamic_pointer_cast<VLPhotoTransferListItem>(m_controller->selectedListItem());
    ASSERT_TRUE(copy) << "the copy's row is selected";
    EXPECT_EQ(copy->name(), QStringLiteral("Copy Photos to Travel"));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return copy->currentStage() == Stage::PreviewStage || copy->listItemState() == 2; }, LongPatience))
        << describe(hook.records());
    ASSERT_EQ(copy->currentStage(), Stage::PreviewStage) << describe(hook.records());
    settle();
    const auto transferPane = std::dynamic_pointer_cast<VLContentViewController>(m_controller->contentController());
    ASSERT_TRUE(transferPane);
    const auto preview = std::dynamic_pointer_cast<VLPreviewViewController>(transferPane->currentViewController());
    ASSERT_TRUE(preview);
    // The verb with its first letter upper-cased, as every preview's title.
    EXPECT_EQ(preview->headerTitle(), QStringLiteral("Copy photos — Preview"));
    const auto previewBrowser = preview->archiveViewController();
    ASSERT_TRUE(previewBrowser);
    // A copy of photos inserts no album or event of its own to select: the
    // destination's library album shows them among Travel's.
    QStringList selectedAlbums;
    for (VLContainer* album : previewBrowser->selectedAlbums())
        selectedAlbums << album->displayTitle();
    EXPECT_EQ(selectedAlbums, QStringList{QStringLiteral("Photos (7)")});
    VLGridViewController* previewGrid = gridOf(previewBrowser);
    ASSERT_TRUE(previewGrid);
    ASSERT_TRUE(thumbnailsShown(previewGrid->imageBrowserView()));
    EXPECT_EQ(previewGrid->imageBrowserView()->numberOfItems(), 7u);
    QStringList fromFamily;
    for (std::size_t i = 0; i < previewGrid->imageBrowserView()->numberOfItems(); ++i)
        if (const auto item = previewGrid->imageBrowserView()->itemAtIndex(i); item && item->subtitle == QStringLiteral("Family"))
            fromFamily << item->title;
    fromFamily.sort();
    EXPECT_EQ(fromFamily, (QStringList{"Beach day 1", "Beach day 2"}));
    EXPECT_FALSE(shot(QStringLiteral("tour-4-preview")).isEmpty());

    // 5. "Copy": the commit through the stand-in.
    const auto header = m_controller->headerView();
    ASSERT_TRUE(header && !header->rightButtons().empty());
    const auto commitButton = header->rightButtons().front();
    EXPECT_EQ(commitButton->title(), QStringLiteral("Copy Photos"));
    // The completion message, answered as the user does.
    hook.enqueue(ModalAnswer::button(QStringLiteral("OK")));
    const std::size_t beforeCommit = hook.records().size();
    ASSERT_TRUE(commitButton->sendAction()) << commitButton->title().toStdString();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            return copy->currentStage() == Stage::CommitStage || copy->currentStage() == Stage::FinishedStage
                || copy->listItemState() == 2;
        },
        LongPatience))
        << describe(hook.records());
    ASSERT_EQ(copy->currentStage(), Stage::CommitStage) << describe(hook.records());
    // The pane's message follows the commit's progress.
    platform::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(700));
    ASSERT_EQ(copy->currentStage(), Stage::CommitStage);
    EXPECT_FALSE(shot(QStringLiteral("tour-5-committing")).isEmpty());
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return copy->currentStage() == Stage::FinishedStage || copy->listItemState() == 2; }, LongPatience));
    ASSERT_EQ(copy->currentStage(), Stage::FinishedStage) << describe(hook.records());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !copy->operation(); }, LongPatience));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return hook.records().size() > beforeCommit; }, LongPatience));
    ASSERT_TRUE(mainwindowtest::sheetsEnded(*m_controller, hook, LongPatience)) << describe(hook.records());
    ASSERT_EQ(hook.records().size(), beforeCommit + 1) << describe(hook.records());
    EXPECT_EQ(hook.records().back().messageText, QStringLiteral("Photo Copy complete")) << describe(hook.records());

    // 6. Travel after the commit: the two photos, one in the inspector.
    m_controller->setSelectedListItem(travel);
    settle();
    ASSERT_TRUE(loaded(travel));
    settle();
    browser = libraryBrowser();
    grid = gridOf(browser);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->imageBrowserView()->numberOfItems(), 7u);
    std::vector<std::size_t> copied;
    for (std::size_t i = 0; i < grid->imageBrowserView()->numberOfItems(); ++i) {
        const auto item = grid->imageBrowserView()->itemAtIndex(i);
        if (item && item->title.startsWith(QStringLiteral("Beach day")))
            copied.push_back(i);
    }
    ASSERT_EQ(copied.size(), 2u);
    // A click on the first copy: the window, which its message sheet left
    // inactive, comes to the front; the grid takes the focus and selects.
    m_controller->window()->activateWindow();
    QApplication::setActiveWindow(m_controller->window());
    grid->imageBrowserView()->setFocus(Qt::MouseFocusReason);
    grid->imageBrowserView()->setSelectionIndexes(platform::IndexSet::withRange(copied.front(), 1));
    settle();
    ASSERT_TRUE(thumbnailsShown(grid->imageBrowserView()));
    EXPECT_TRUE(m_controller->infoController()->infoPaneTitle().contains(QStringLiteral("Photo")))
        << m_controller->infoController()->infoPaneTitle().toStdString();
    EXPECT_FALSE(shot(QStringLiteral("tour-6-done")).isEmpty());

    QStringList travelRead;
    for (VLPhoto* photo : readByRegistry(travel)->photos().value_or(std::vector<VLPhoto*>{})) {
        if (!photo->name().startsWith(QStringLiteral("Beach day")))
            continue;
        QStringList keywords;
        for (VLKeyword* keyword : photo->keywords())
            keywords << keyword->name();
        keywords.sort();
        travelRead << photo->name() + QStringLiteral(": ") + keywords.join(u',');
    }
    travelRead.sort();
    EXPECT_EQ(travelRead, (QStringList{"Beach day 1: beach,sand", "Beach day 2: beach,sand"}));

    // A duplicate search over Family and Travel, running when the user
    // quits: cancelled on the question, then the application ends with 0
    // and the catalogue saved.
    m_controller->setSelectedListItem(family);
    settle();
    mainwindowtest::sendAsMenuItem(*m_controller, QStringLiteral("findDuplicates:"));
    settle();
    const auto search = std::dynamic_pointer_cast<VLFindDuplicatesListItem>(m_controller->selectedListItem());
    ASSERT_TRUE(search);
    search->setLibrariesToSearch({family, travel});
    manager->setAutosave(true);
    defaults->removeObjectForKey(QStringLiteral("libraries"));
    hook.enqueue(ModalAnswer::button(QStringLiteral("Cancel Duplicate Search")));
    const std::size_t questionsBefore = hook.records().size();
    bool runningAtQuit = false;
    ErrorPtr started;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(std::chrono::minutes(2));
    QTimer::singleShot(0, [&] {
        started = search->startFindingDuplicates();
        runningAtQuit = search->operation() && !search->operation()->isFinished();
        platform::Application::shared().terminate();
    });
    const int status = QCoreApplication::exec();
    guard.stop();
    ASSERT_EQ(started, nullptr) << transferitemendtoend::describe(started);
    EXPECT_TRUE(runningAtQuit);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(hook.records().size(), questionsBefore + 1) << describe(hook.records());
    EXPECT_TRUE(hook.records().back().buttons.contains(QStringLiteral("Cancel Duplicate Search"))) << describe(hook.records());
    EXPECT_EQ(search->listItemState(), 2);
    QStringList saved;
    for (const Value& entry : defaults->arrayForKey(QStringLiteral("libraries")))
        saved << entry.dictionary().at(QStringLiteral("path")).toString();
    EXPECT_EQ(saved, (QStringList{family->path(), travel->path(), oldDisk->path()}));
}

INSTANTIATE_TEST_SUITE_P(Versions, VarnelTour, ::testing::Values("9.4.3"), versionName);

} // namespace varneltourtest
