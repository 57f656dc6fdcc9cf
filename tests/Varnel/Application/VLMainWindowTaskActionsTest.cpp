// The main window's task and maintenance commands over a real catalogue of
// small fixture libraries (Family, Travel, Work; Travel with checksum
// records), offscreen, every sheet answered or recorded by the modal test
// hook. What is checked:
//  - the commands' edge cases as one table on one window: Merge twice and
//    with Alt, Find Duplicates' preset library, the compare presets, the
//    View items without view modes, clearing a missing checksum cache, the
//    mock-file-system item;
//  - a task or header row clicked: every maintenance command is off and,
//    sent anyway, does nothing;
//  - the checksum export finishing while another item is shown: state 2,
//    its message once, the bill of materials written;
//  - the data files opened inside the library only;
//  - the crash test's question, its Cancel, and a child process killed by
//    SIGABRT after "Yes, crash it!";
//  - the screenshot "checksum-removed".

#include "Varnel/Application/MainWindowTestSupport.h"

#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainMenu.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Compare/VLCompareLibrariesListItem.h"
#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"
#include "Varnel/Source/Shell/VLContentViewController.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Shell/VLLibraryListTableView.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace vlmainwindowtaskactionstest {

using platform::ModalAnswer;
using platform::ModalRecord;
using platform::ModalTestHook;
using platform::Value;
using namespace std::chrono_literals;
using mainwindowtest::describeModals;
using mainwindowtest::taskRow;

const QString ChecksumFile = QStringLiteral("com.quillfen.varn.checksums.db");

// The maintenance commands on one library.
const QStringList LibraryCommands{
    QStringLiteral("reloadFromXML:"),      QStringLiteral("reloadWithoutCache:"),
    QStringLiteral("testSmartAlbums:"),    QStringLiteral("clearChecksumCache:"),
    QStringLiteral("createBomFromChecksumDatabase:"), QStringLiteral("openDataFile:"),
    QStringLiteral("fixMissingFileRefs:"),
};

class TaskActionsTest : public mainwindowtest::MainWindowFixture<VLMainWindowController>
{
public:
    static void SetUpTestSuite() { VLApplicationStartUp(); }

protected:
    void TearDown() override
    {
        VLMainWindowController::setModifierReaderForTesting(nullptr);
        VLMainWindowController::setDataFileOpenerForTesting(nullptr);
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(
            VLCompareLibrariesListItem::defaultLibraryPathsKey());
        MainWindowFixture::TearDown();
    }

    void beforeWindowGoes() override
    {
        for (const auto& item : m_tasks) {
            if (const auto task = item->operation()) {
                EXPECT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, 120s));
            }
        }
        contentpanetest::pump();
        m_tasks.clear();
    }

    QString librariesFolder() const { return m_folder.filePath(QStringLiteral("Libraries")); }

    // A copy's task row, added to the list and selected, on an open window
    // over the catalogue; finishing selects the library named `result`, if any.
    std::shared_ptr<VLListItem> selectedCopyTask(const QString& result = QString())
    {
        makeCatalogue();
        openWindow();
        const auto task = taskRow(QStringLiteral("Copy"));
        task->setLocalizedActionNoun(QStringLiteral("photo copy"));
        if (!result.isEmpty())
            task->setResultItem(library(result));
        list().addListItem(task);
        m_controller->setSelectedListItem(task);
        settle();
        return task;
    }

    // The window goes, as on quitting, and the turn ends.
    void closeWindow()
    {
        QPointer<QWidget> window = m_controller->window();
        m_controller.reset();
        delete window.data();
        settle();
    }

    // A library of one event of two photos; with checksum records when asked.
    QString buildLibrary(const QString& name, bool checksums)
    {
        fixtures::LibraryDescription library;
        library.name = name;
        library.extension = QStringLiteral("photolibrary");
        library.events.push_back({.id = 1, .name = name + QStringLiteral(" Day"), .date = fixtures::utcDate(2012, 5, 1),
                                  .keyPhoto = 1});
        fixtures::Album all{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                            .name = QStringLiteral("Photos")};
        fixtures::ChecksumDatabase records;
        for (int id = 1; id <= 2; ++id) {
            const QString file = QStringLiteral("Originals/2012/Day/IMG_%1.JPG").arg(id);
            library.photos.push_back({.id = id, .name = QStringLiteral("%1 %2").arg(name).arg(id),
                                      .date = fixtures::utcDate(2012, 5, 1, 10, id), .event = 1,
                                      .files = {fixtures::ImageFile::original(file)}});
            all.photos.push_back(id);
            records.records.push_back({.filePath = file, .modDate = 3.5e8 + id, .fileSize = 1000 + id,
                                       .checksum = QByteArray(16, char('a' + id))});
        }
        library.albums = {all};
        if (checksums)
            library.checksums = records;
        QDir().mkpath(librariesFolder());
        const QString path = fixtures::LibraryBuilder::build(library, librariesFolder()).path;
        fixtures::writePlistFile(path + QStringLiteral("/com.apple.iPhoto.plist"), fixtures::PlistForm::Xml,
                                 {{"RootDirectory", Value(path)}});
        return path;
    }

    // Family (iPhoto's library), Travel (with checksum records) and Work.
    void makeCatalogue()
    {
        for (const QString& name : {QStringLiteral("Family"), QStringLiteral("Travel"), QStringLiteral("Work")}) {
            const QString path = buildLibrary(name, name == QStringLiteral("Travel"));
            if (name == QStringLiteral("Family"))
                fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml, {{"RootDirectory", Value(path)}});
            m_manager->addLibrary(VLLibrary::create(path));
        }
    }

    // A menu item of the action (and tag), validated: enabled and checked.
    std::pair<bool, bool> menuItem(const QString& action, std::int64_t tag = 0)
    {
        QAction qAction(action);
        auto& item = platform::UserInterfaceItem::of(&qAction);
        item.setAction(action);
        item.setTag(tag);
        const bool enabled = m_controller->validateMenuItem(&item);
        return {enabled, item.state()};
    }

    // Sends the action as a menu item of that tag and represented object would.
    void send(const QString& action, std::int64_t tag = 0, const Value& represented = Value())
    {
        sendAsMenuItem(action, tag, represented);
        settle();
    }

    template <class Item>
    std::vector<std::shared_ptr<Item>> itemsOf() const
    {
        std::vector<std::shared_ptr<Item>> found;
        for (const auto& item : list().listItems())
            if (auto typed = std::dynamic_pointer_cast<Item>(item))
                found.push_back(typed);
        return found;
    }

    std::vector<std::shared_ptr<VLListItem>> m_tasks;
};

} // namespace vlmainwindowtaskactionstest

using namespace vlmainwindowtaskactionstest;

// The commands' edge cases, one row each, in order on one window.
TEST_F(TaskActionsTest, edgeCases)
{
    VLMainWindowController::setModifierReaderForTesting([] { return Qt::KeyboardModifiers(); });
    makeCatalogue();
    openWindow();
    const auto family = library(QStringLiteral("Family"));
    const auto travel = library(QStringLiteral("Travel"));
    const auto work = library(QStringLiteral("Work"));
    const auto task = taskRow(QStringLiteral("Copy"));
    m_controller->addListItem(task, false);
    select(family);

    struct Row {
        const char* why;
        std::function<void()> check;
    };
    const std::vector<Row> rows{
        {"Merge twice selects the one merge item; with Alt a second one is added at the end",
         [&] {
             send(QStringLiteral("mergeLibraries:"));
             const auto merges = itemsOf<VLMergeListItem>();
             ASSERT_EQ(merges.size(), 1u);
             EXPECT_EQ(m_controller->selectedListItem(), merges[0]);
             select(family);
             send(QStringLiteral("mergeLibraries:"));
             EXPECT_EQ(itemsOf<VLMergeListItem>(), merges);
             EXPECT_EQ(m_controller->selectedListItem(), merges[0]);
             VLMainWindowController::setModifierReaderForTesting([] { return Qt::KeyboardModifiers(Qt::AltModifier); });
             send(QStringLiteral("mergeLibraries:"));
             VLMainWindowController::setModifierReaderForTesting([] { return Qt::KeyboardModifiers(); });
             const auto both = itemsOf<VLMergeListItem>();
             ASSERT_EQ(both.size(), 2u);
             EXPECT_EQ(list().listItems().back(), both[1]);
             EXPECT_EQ(m_controller->selectedListItem(), both[1]);
             EXPECT_EQ(both[1]->libraryManager(), m_manager);
         }},
        {"Find Duplicates with a library selected presets exactly that library, and is reused after",
         [&] {
             select(travel);
             send(QStringLiteral("findDuplicates:"));
             const auto searches = itemsOf<VLFindDuplicatesListItem>();
             ASSERT_EQ(searches.size(), 1u);
             EXPECT_EQ(m_controller->selectedListItem(), searches[0]);
             EXPECT_EQ(searches[0]->librariesToSearch(), VLFindDuplicatesListItem::LibraryList{travel});
             EXPECT_EQ(searches[0]->libraryManager(), m_manager);
             select(work);
             send(QStringLiteral("findDuplicates:"));
             EXPECT_EQ(itemsOf<VLFindDuplicatesListItem>(), searches);
             EXPECT_EQ(searches[0]->librariesToSearch(), VLFindDuplicatesListItem::LibraryList{travel});
         }},
        {"Find Duplicates (with Alt) while a task row is selected: no preset, the item's own default",
         [&] {
             select(task);
             VLMainWindowController::setModifierReaderForTesting([] { return Qt::KeyboardModifiers(Qt::AltModifier); });
             send(QStringLiteral("findDuplicates:"));
             VLMainWindowController::setModifierReaderForTesting([] { return Qt::KeyboardModifiers(); });
             const auto searches = itemsOf<VLFindDuplicatesListItem>();
             ASSERT_EQ(searches.size(), 2u);
             const auto own = VLFindDuplicatesListItem::create();
             own->setLibraryManager(m_manager);
             EXPECT_EQ(searches[1]->librariesToSearch(), own->librariesToSearch());
             EXPECT_EQ(m_controller->selectedListItem(), searches[1]);
         }},
        {"Compare presets the saved paths still catalogued, in order, and skips the others",
         [&] {
             platform::UserDefaults::standardUserDefaults()->setObject(
                 Value(platform::ValueArray{Value(work->path()), Value(m_folder.filePath(QStringLiteral("Gone.photolibrary"))),
                                            Value(std::int64_t(7)), Value(family->path())}),
                 VLCompareLibrariesListItem::defaultLibraryPathsKey());
             const auto before = m_manager->libraries().size();
             send(QStringLiteral("compareLibraries:"));
             const auto compares = itemsOf<VLCompareLibrariesListItem>();
             ASSERT_EQ(compares.size(), 1u);
             EXPECT_EQ(compares[0]->libraries(), (VLCompareLibrariesListItem::LibraryList{work, family}));
             EXPECT_EQ(m_controller->selectedListItem(), compares[0]);
             EXPECT_EQ(m_manager->libraries().size(), before) << "nothing catalogued";
             EXPECT_FALSE(QFileInfo::exists(m_folder.filePath(QStringLiteral("Gone.photolibrary"))));
         }},
        {"Compare without saved paths: a new item each time, with no library",
         [&] {
             platform::UserDefaults::standardUserDefaults()->removeObjectForKey(
                 VLCompareLibrariesListItem::defaultLibraryPathsKey());
             send(QStringLiteral("compareLibraries:"));
             const auto compares = itemsOf<VLCompareLibrariesListItem>();
             ASSERT_EQ(compares.size(), 2u);
             EXPECT_TRUE(compares[1]->libraries().empty());
             EXPECT_EQ(m_controller->selectedListItem(), compares[1]);
         }},
        {"the View items follow a library's pane: on, the current mode checked; a menu item changes it",
         [&] {
             select(family);
             // The browser's modes come with the loaded snapshot.
             ASSERT_TRUE(platform::runMainLoopUntil(
                 [&] { return m_controller->contentController() && m_controller->contentController()->canChangeViewMode(); },
                 60s));
             const std::int32_t mode = m_controller->contentController()->viewMode();
             EXPECT_EQ(menuItem(QStringLiteral("changeViewMode:"), mode), std::make_pair(true, true));
             EXPECT_EQ(menuItem(QStringLiteral("changeViewMode:"), 1 - mode), std::make_pair(true, false));
             send(QStringLiteral("changeViewMode:"), 1 - mode);
             EXPECT_EQ(m_controller->contentController()->viewMode(), 1 - mode);
             EXPECT_EQ(menuItem(QStringLiteral("changeViewMode:"), 1 - mode), std::make_pair(true, true));
             m_controller->performSelector(QStringLiteral("changeViewMode:"), {Value(QStringLiteral("not an item"))});
             EXPECT_EQ(m_controller->contentController()->viewMode(), 1 - mode) << "another sender does nothing";
             send(QStringLiteral("changeViewMode:"), mode);
             // The toolbar's control: a click on a segment sets its mode,
             // and the segments follow the mode set elsewhere.
             auto* grid = m_controller->viewModeButton()->findChild<QToolButton*>(QStringLiteral("gridModeButton"));
             auto* listButton = m_controller->viewModeButton()->findChild<QToolButton*>(QStringLiteral("listModeButton"));
             ASSERT_TRUE(grid && listButton);
             EXPECT_TRUE(m_controller->viewModeButton()->isEnabled());
             listButton->click();
             settle();
             EXPECT_EQ(m_controller->contentController()->viewMode(), 1);
             EXPECT_TRUE(listButton->isChecked());
             send(QStringLiteral("changeViewMode:"), 0);
             EXPECT_EQ(m_controller->contentController()->viewMode(), 0);
             EXPECT_TRUE(grid->isChecked());
             EXPECT_FALSE(listButton->isChecked());
         }},
        {"the View items lose their check mark and are off where the pane has no view modes",
         [&] {
             select(task);
             const auto pane = m_controller->contentController();
             ASSERT_TRUE(!pane || !pane->canChangeViewMode());
             for (std::int64_t tag : {0, 1}) {
                 QAction qAction(QStringLiteral("as Grid"));
                 auto& item = platform::UserInterfaceItem::of(&qAction);
                 item.setAction(QStringLiteral("changeViewMode:"));
                 item.setTag(tag);
                 item.setState(true);
                 EXPECT_FALSE(m_controller->validateMenuItem(&item));
                 EXPECT_FALSE(item.state()) << tag;
             }
             EXPECT_FALSE(m_controller->viewModeButton()->isEnabled()) << "nor the toolbar's control";
             EXPECT_FALSE(menuItem(QStringLiteral("find:")).first) << "a task's pane has no search";
             select(family);
             EXPECT_TRUE(menuItem(QStringLiteral("find:")).first);
             send(QStringLiteral("find:"));
             EXPECT_TRUE(platform::runMainLoopUntil([&] { return m_controller->searchField()->hasFocus(); }, 10s));
         }},
        {"clearing the checksum cache of a library without one reports success",
         [&] {
             select(work);
             ASSERT_FALSE(QFileInfo::exists(work->path() + QLatin1Char('/') + ChecksumFile));
             ModalTestHook hook;
             send(QStringLiteral("clearChecksumCache:"));
             ASSERT_TRUE(sheetsDone(hook));
             ASSERT_EQ(hook.records().size(), 1u);
             EXPECT_EQ(hook.records()[0].messageText, QStringLiteral("Checksum cache removed"));
             EXPECT_EQ(hook.records()[0].informativeText,
                       QStringLiteral("The checksum cache for the library \u201cWork\u201d has been successfully removed"));
             EXPECT_EQ(hook.records()[0].buttons, QStringList{QStringLiteral("OK")});
         }},
        {"clearing it where there is one removes exactly that file",
         [&] {
             const QString db = travel->path() + QLatin1Char('/') + ChecksumFile;
             ASSERT_TRUE(QFileInfo::exists(db));
             rightClick(travel);
             ModalTestHook hook;
             send(QStringLiteral("clearChecksumCache:"));
             ASSERT_TRUE(sheetsDone(hook));
             EXPECT_FALSE(QFileInfo::exists(db));
             EXPECT_TRUE(QFileInfo::exists(travel->albumXMLPath()));
             ASSERT_EQ(hook.records().size(), 1u);
             EXPECT_TRUE(hook.records()[0].informativeText.contains(QStringLiteral("\u201cTravel\u201d")));
             select(family);
         }},
        {"the mock-file-system item is checked from the selected item, and toggles it",
         [&] {
             select(task);
             EXPECT_EQ(menuItem(QStringLiteral("toggleMockFilesystem:")), std::make_pair(true, false));
             send(QStringLiteral("toggleMockFilesystem:"));
             EXPECT_TRUE(task->shouldUseMockFilesystem());
             EXPECT_EQ(menuItem(QStringLiteral("toggleMockFilesystem:")), std::make_pair(true, true));
             select(family);
             EXPECT_EQ(menuItem(QStringLiteral("toggleMockFilesystem:")), std::make_pair(true, false));
             EXPECT_TRUE(task->shouldUseMockFilesystem()) << "only the selected item changes";
             select(task);
             send(QStringLiteral("toggleMockFilesystem:"));
             EXPECT_FALSE(task->shouldUseMockFilesystem());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        row.check();
        if (HasFatalFailure())
            return;
    }
}

// With a task row or a header row clicked (selected or right-clicked while a
// library is selected), every maintenance command is off; sent without its
// validator, none does anything: no item, no sheet, no file touched or opened.
TEST_F(TaskActionsTest, aClickedRowThatIsNoLibraryDisablesAndIgnoresEveryLibraryCommand)
{
    makeCatalogue();
    openWindow();
    const auto travel = library(QStringLiteral("Travel"));
    const auto task = taskRow(QStringLiteral("Copy"));
    m_controller->addListItem(task, false);
    int opened = 0;
    VLMainWindowController::setDataFileOpenerForTesting([&](const QString&, bool) { ++opened; });
    const QString db = travel->path() + QLatin1Char('/') + ChecksumFile;

    select(travel);
    for (const QString& action : LibraryCommands)
        EXPECT_TRUE(menuItem(action).first) << "a library: " << action.toStdString();

    const std::vector<std::pair<const char*, std::function<void()>>> clicks{
        {"the task row selected", [&] { select(task); }},
        {"the task row right-clicked, Travel selected",
         [&] {
             select(travel);
             rightClick(task);
         }},
        {"a header row right-clicked, Travel selected",
         [&] {
             select(travel);
             rightClick(list().tableListItems().front());
         }},
    };
    const auto loaded = [&] {
        const auto archive = travel->displayArchive();
        return platform::runMainLoopUntil([&] { return !archive || !archive->isLoading(); }, 60s);
    };
    for (const auto& [why, click] : clicks) {
        SCOPED_TRACE(why);
        click();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(loaded());
        const auto rowsBefore = list().listItems();
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        for (const QString& action : LibraryCommands) {
            EXPECT_FALSE(menuItem(action).first) << action.toStdString();
            m_controller->performSelector(action, {Value()});
            m_controller->performSelector(action, {Value(QStringLiteral("AlbumData.xml"))});
        }
        settle();
        EXPECT_EQ(list().listItems(), rowsBefore);
        EXPECT_TRUE(hook.records().empty()) << describeModals(hook.records());
        EXPECT_EQ(opened, 0);
        EXPECT_TRUE(QFileInfo::exists(db));
        EXPECT_FALSE(QFileInfo::exists(travel->path() + QStringLiteral("/checksum.bom")));
        EXPECT_FALSE(travel->displayArchive() && travel->displayArchive()->isLoading()) << "no reload";
    }
}

// The checksum export ends while another item is shown: the item still
// reaches state 2 and shows its completion message once, also when it is
// shown again afterwards; the bill of materials lies in the library.
TEST_F(TaskActionsTest, aPlainItemFinishingWhileAnotherIsShownReachesItsEndOnce)
{
    makeCatalogue();
    openWindow();
    const auto family = library(QStringLiteral("Family"));
    const auto travel = library(QStringLiteral("Travel"));
    select(travel);
    ModalTestHook hook;
    send(QStringLiteral("createBomFromChecksumDatabase:"));
    const auto item = m_controller->selectedListItem();
    ASSERT_TRUE(item);
    ASSERT_NE(item, std::static_pointer_cast<VLListItem>(travel));
    m_tasks.push_back(item);
    EXPECT_EQ(item->name(), QStringLiteral("Create bom for \u201cTravel\u201d"));
    EXPECT_EQ(item->localizedActionNoun(), QStringLiteral("bom creation"));
    EXPECT_EQ(item->localizedActionVerb(), QStringLiteral("creating bom"));
    EXPECT_EQ(item->localizedActionGerund(), QStringLiteral("creating bom"));
    EXPECT_EQ(item->groupIdentifier(), QStringLiteral("Operations"));
    // Another item shows before the task could end.
    m_controller->setSelectedListItem(family);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2 && !hook.records().empty(); }, 60s))
        << item->listItemState();
    ASSERT_TRUE(sheetsDone(hook));
    ASSERT_EQ(item->operation()->operationError(), nullptr);
    EXPECT_TRUE(QFileInfo(travel->path() + QStringLiteral("/checksum.bom")).size() > 0);
    ASSERT_EQ(hook.records().size(), 1u) << describeModals(hook.records());
    EXPECT_EQ(hook.records()[0].messageText, QStringLiteral("Bom Creation complete"));
    // Its pane shown again: nothing more.
    const auto rows = list().listItems();
    if (std::find(rows.begin(), rows.end(), item) != rows.end()) {
        m_controller->setSelectedListItem(item);
        settle();
    }
    settle();
    EXPECT_EQ(hook.records().size(), 1u) << describeModals(hook.records());
}

// A task's completion sheet still up on the window when the window goes:
// the sheet goes with it, unanswered, and nothing else is shown.
TEST_F(TaskActionsTest, theWindowGoesWhileATasksCompletionSheetIsUp)
{
    const auto task = selectedCopyTask();
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    task->setListItemState(2);
    task->displayError(task->createCompletionErrorWithError(nullptr), nullptr);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, 30s));
    EXPECT_TRUE(hook.records()[0].isSheet);
    EXPECT_EQ(hook.records()[0].messageText, QStringLiteral("Photo Copy complete"));
    closeWindow();
    EXPECT_EQ(hook.records().size(), 1u) << describeModals(hook.records());
}

// The window goes (as on quitting, or at a test's end) in the turn in which
// a selected task finished: its new state and its completion message reach
// the list only then. Nothing is selected on the window that went, and the
// message is still shown, on its own.
TEST_F(TaskActionsTest, theWindowGoesRightAfterATaskFinished)
{
    // Finishing selects its result.
    const auto task = selectedCopyTask(QStringLiteral("Travel"));
    ModalTestHook hook;
    // As a task's end on the main thread does.
    task->setListItemState(2);
    task->displayError(task->createCompletionErrorWithError(nullptr), nullptr);
    closeWindow();
    ASSERT_EQ(hook.records().size(), 1u) << describeModals(hook.records());
    EXPECT_EQ(hook.records()[0].messageText, QStringLiteral("Photo Copy complete"));
    EXPECT_FALSE(hook.records()[0].isSheet);
}

// openDataFile: a represented path inside the library is opened with the
// default application; none reveals AlbumData.xml; a path that leaves the
// library opens nothing.
TEST_F(TaskActionsTest, dataFilesAreOpenedOnlyInsideTheLibrary)
{
    makeCatalogue();
    openWindow();
    const auto travel = library(QStringLiteral("Travel"));
    std::vector<std::pair<QString, bool>> opened;
    VLMainWindowController::setDataFileOpenerForTesting(
        [&](const QString& path, bool reveal) { opened.emplace_back(path, reveal); });
    select(travel);
    const struct {
        const char* why;
        Value represented;
        std::vector<std::pair<QString, bool>> expected;
    } cases[] = {
        {"no represented object: AlbumData.xml revealed", Value(), {{travel->albumXMLPath(), true}}},
        {"a relative path: opened", Value(QStringLiteral("Database/apdb/Library.apdb")),
         {{travel->path() + QStringLiteral("/Database/apdb/Library.apdb"), false}}},
        {"a path that leaves the library: nothing", Value(QStringLiteral("../Work.photolibrary/AlbumData.xml")), {}},
        {"an absolute path: nothing", Value(QStringLiteral("/etc/passwd")), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        opened.clear();
        send(QStringLiteral("openDataFile:"), 0, c.represented);
        EXPECT_EQ(opened, c.expected);
    }
}

// The crash test's question, with the mended texts; Cancel changes nothing.
// In a child process, "Yes, crash it!" ends it with SIGABRT.
TEST_F(TaskActionsTest, theCrashTestAsksAndAbortsOnlyWhenConfirmed)
{
    ASSERT_TRUE(VLMainWindowController::hasCrashTest()) << "the tests are built with the debug option";
    makeCatalogue();
    openWindow();
    EXPECT_TRUE(menuItem(QStringLiteral("triggerCrash:")).first);
    {
        ModalTestHook hook;
        hook.enqueue(ModalAnswer::button(QStringLiteral("Cancel")));
        send(QStringLiteral("triggerCrash:"));
        ASSERT_TRUE(sheetsDone(hook));
        ASSERT_EQ(hook.records().size(), 1u);
        const ModalRecord& question = hook.records()[0];
        EXPECT_EQ(question.messageText, QStringLiteral("Are you really sure?"));
        EXPECT_EQ(question.informativeText,
                  QStringLiteral("This will crash Varnel, for purposes of testing the crash reporter. Are you really "
                                 "sure you want to do that?"));
        EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("Yes, crash it!"), QStringLiteral("Cancel")}));
        EXPECT_TRUE(question.isSheet);
        EXPECT_EQ(question.returnCode, 1001);
    }
    settle();
    EXPECT_TRUE(m_controller->window()->isVisible()) << "still here";

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ModalTestHook hook;
            hook.enqueue(ModalAnswer::button(QStringLiteral("Yes, crash it!")));
            m_controller->performSelector(QStringLiteral("triggerCrash:"), {Value()});
            (void)platform::runMainLoopUntil([] { return false; }, 30s);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

// The menu bar offers every command of this file; the crash test only in
// builds with the debug option.
TEST_F(TaskActionsTest, theMenuBarReachesEveryCommand)
{
    makeCatalogue();
    openWindow();
    QStringList actions;
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu())
                collect(action->menu());
            else if (const auto* item = platform::UserInterfaceItem::find(action))
                actions << item->action();
        }
    };
    for (QAction* action : m_controller->window()->findChild<QMenuBar*>()->actions())
        if (action->menu())
            collect(action->menu());
    for (const QString& action : LibraryCommands + QStringList{QStringLiteral("mergeLibraries:"), QStringLiteral("findDuplicates:"),
                                                               QStringLiteral("compareLibraries:"), QStringLiteral("find:"),
                                                               QStringLiteral("changeViewMode:"),
                                                               QStringLiteral("toggleMockFilesystem:")})
        EXPECT_TRUE(actions.contains(action)) << action.toStdString();
    EXPECT_EQ(actions.contains(QStringLiteral("triggerCrash:")), VLMainWindowController::hasCrashTest());
    EXPECT_EQ(actions.count(QStringLiteral("openDataFile:")), 2) << "reveal and open AlbumData.xml";
}

// The sheet that reports the removed checksum cache, naming the library.
TEST_F(TaskActionsTest, checksumRemovedScreenshot)
{
    const testsupport::ScreenshotLook look;
    makeCatalogue();
    openWindow();
    select(library(QStringLiteral("Travel")));
    // The library's photos behind the sheet, as a user sees it.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return m_controller->contentController() && m_controller->contentController()->canChangeViewMode(); }, 60s));
    settle();
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    send(QStringLiteral("clearChecksumCache:"));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            QWidget* sheet = platform::Application::shared().attachedSheet(m_controller->window());
            return sheet && sheet->isVisible();
        },
        10s));
    settle();
    EXPECT_FALSE(testsupport::writeScreenshot(m_controller->window(), QStringLiteral("checksum-removed")).isEmpty());
    platform::Application::shared().endSheet(platform::Application::shared().attachedSheet(m_controller->window()), 1000);
    ASSERT_TRUE(sheetsDone(hook));
}
