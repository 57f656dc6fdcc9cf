// The library list over a real catalogue of fixture libraries: its rows and
// groups, where the selection lands after each change, the task items that
// leave when they finish, the check-mark column, double-clicks, renaming,
// the row height, the actions and their validation, and the errors shown as
// sheets.
//
// The main window is not here yet: a window controller stands in with the
// main window's validated openLibrary: (disabled while a task holds the
// operation lock), which the context menu's Open reaches.

#include "ContentPaneTestSupport.h"

#include "Varnel/Source/Catalogue/VLBadgeIconImageRep.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperationLock.h"
#include "Varnel/Source/Catalogue/VLTransferItemFactory.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Shell/VLGroupListItem.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Shell/VLLibraryListTableView.h"
#include "Varnel/Source/Shell/VLListItemStatusView.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"
#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"

#include "Platform/Files/MountWatcher.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/TableRowDragging.h"
#include "Platform/UI/TableViewColumn.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "support/TestSupport.h"
#include "tests/Varnel/Shared/ReaderTestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/LibraryDescription.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtWidgets/QApplication>
#include <QtCore/QVariantAnimation>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>


using platform::Value;

namespace vllibrarylistcontrollertest {

using namespace contentpanetest;

// The main window's part: its openLibrary: and the validation that keeps it
// off while a task holds the operation lock.
class StandInWindowController : public ZRWindowController
{
    PLATFORM_OBJECT(StandInWindowController, ZRWindowController)

public:
    using ZRWindowController::ZRWindowController;

    bool validate_openLibrary(platform::UserInterfaceItem*)
    {
        return !VLOperationLock::defaultLock()->currentOperation();
    }
    void openLibrary(const Value&) { ++opened; }
    bool validateMenuItem(platform::UserInterfaceItem* item)
    {
        return item && item->action() == QLatin1String("openLibrary:") && validate_openLibrary(item);
    }

    int opened = 0;
};

// A task row of the "Operations" group.
class ListTaskItem : public VLListItem
{
public:
    explicit ListTaskItem(const QString& name)
    {
        setName(name);
        setGroupIdentifier(QStringLiteral("Operations"));
        setIcon(VLListItem::bundleIcon(QStringLiteral("import")));
    }
    bool canCancel() const override { return true; }

    // What a finished task does: state 2, then its message.
    void finish(const QString& message)
    {
        setListItemState(2);
        displayError(platform::Error::create(QStringLiteral("VLTest"), 0,
                                             {{platform::LocalizedDescriptionKey, Value(message)}}),
                     [](const platform::ErrorPtr&) {});
    }
};

std::shared_ptr<ListTaskItem> listTask(const QString& name)
{
    auto item = std::make_shared<ListTaskItem>(name);
    item->setOperation(std::make_shared<TestTask>());
    return item;
}

class LibraryList : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        startShell();
        userFolders = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
        platform::UserDefaults::standardUserDefaults()->setBool(false, VLLibraryListController::useSmallIconsKey());
    }

    void TearDown() override
    {
        if (manager && manager->openLibraryOperation())
            manager->endOpenLibraryOperation();
        if (windowController && list)
            windowController->removeSubcontrollerForKey(QStringLiteral("libraryList"));
        list.reset();
        windowController.reset();
        manager.reset();
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(VLLibraryListController::useSmallIconsKey());
        userFolders.reset();
        ReaderTest::TearDown();
    }

    QString libraryFolder(const QString& name)
    {
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::AlbumData;
        description.name = name;
        description.extension = QStringLiteral("photolibrary");
        const QString where = m_folder.filePath(QStringLiteral("user/home/Pictures"));
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(description, where).path;
    }

    // A catalogue of the named libraries, the first one iPhoto's; each keeps
    // its copy of iPhoto's settings.
    void makeCatalogue(const QStringList& names)
    {
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        bool first = true;
        for (const QString& name : names) {
            const QString path = libraryFolder(name);
            if (first)
                fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml,
                                         {{"RootDirectory", Value(path)}});
            first = false;
            fixtures::writePlistFile(path + QStringLiteral("/com.apple.iPhoto.plist"), fixtures::PlistForm::Xml,
                                     {{"RootDirectory", Value(path)}});
            manager->addLibrary(VLLibrary::create(path));
        }
    }

    std::shared_ptr<VLLibrary> library(const QString& name) const
    {
        for (const auto& library : manager->libraries())
            if (library->name() == name)
                return library;
        return nullptr;
    }

    // The list in a window of its own, over the catalogue when there is one.
    void showList(int width = 260, int height = 320)
    {
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        windowController = std::make_shared<StandInWindowController>(window);
        list = std::make_shared<VLLibraryListController>(windowController);
        layout->addWidget(list->view());
        windowController->addSubcontroller(list, QStringLiteral("libraryList"));
        if (manager)
            list->setLibraryManager(manager);
        window->resize(width, height);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
    }

    // The rows as text: headers in brackets.
    QStringList rows() const
    {
        QStringList names;
        for (const auto& item : list->tableListItems())
            names << (item->isGroup() ? QStringLiteral("[%1]").arg(item->name()) : item->name());
        return names;
    }
    QString selected() const
    {
        const auto item = list->selectedListItem();
        return item ? item->name() : QString();
    }
    int tableSelectedRow() const
    {
        const auto rows = list->listTableView()->view()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    QAbstractItemView* view() const { return list->listTableView()->view(); }
    QRect cell(int row, const QString& column) const
    {
        auto* table = list->listTableView();
        return table->frameOfCellAtColumn(table->columnWithIdentifier(column), row);
    }
    int openEditors() const
    {
        int editors = 0;
        for (QLineEdit* editor : view()->viewport()->findChildren<QLineEdit*>())
            editors += editor->isVisible() ? 1 : 0;
        return editors;
    }
    int indexOf(const QString& name) const { return static_cast<int>(rows().indexOf(name)); }

    // Counts the table's reloads from now on.
    std::shared_ptr<int> countReloads()
    {
        auto count = std::make_shared<int>(0);
        QObject::connect(view()->model(), &QAbstractItemModel::modelReset, window, [count] { ++*count; });
        return count;
    }

    std::unique_ptr<fixtures::ScopedUserFolders> userFolders;
    std::shared_ptr<VLLibraryManager> manager;
    QWidget* window = nullptr;
    std::shared_ptr<StandInWindowController> windowController;
    std::shared_ptr<VLLibraryListController> list;
};

} // namespace vllibrarylistcontrollertest

using namespace vllibrarylistcontrollertest;

const platform::Class& StandInWindowController::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<StandInWindowController>(QStringLiteral("VLListTestWindowController"))
            .method<&StandInWindowController::validate_openLibrary>(QStringLiteral("validate_openLibrary:"))
            .method<&StandInWindowController::validateMenuItem>(QStringLiteral("validateMenuItem:"))
            .method<&StandInWindowController::openLibrary>(QStringLiteral("openLibrary:")));
    return cls;
}

// The rows and the selection after each change of the catalogue and the
// tasks, as one table of steps over one list.
TEST_F(LibraryList, rowsAndSelectionFollowTheCatalogueAndTheTasks)
{
    showList();
    EXPECT_EQ(rows(), QStringList({"[iPhoto Libraries]"})) << "an empty catalogue shows only the header";
    EXPECT_EQ(tableSelectedRow(), -1);
    EXPECT_EQ(list->selectedListItem(), nullptr);

    makeCatalogue({"Family", "Travel", "Old Disk"});
    list->setLibraryManager(manager);
    auto copy = listTask(QStringLiteral("Copy"));
    list->addListItem(copy);
    EXPECT_EQ(rows(), QStringList({"[iPhoto Libraries]", "Family", "Travel", "Old Disk", "[Operations]", "Copy"}));

    struct Step
    {
        const char* what;
        std::function<void()> act;
        QStringList rows;
        QString selected;
    };
    const Step steps[] = {
        {"select Travel", [&] { list->setSelectedListItem(library("Travel")); },
         {"[iPhoto Libraries]", "Family", "Travel", "Old Disk", "[Operations]", "Copy"}, "Travel"},
        {"sorting keeps the task after the libraries and the selection",
         [&] { list->sortLibrariesByName(Value()); },
         {"[iPhoto Libraries]", "Family", "Old Disk", "Travel", "[Operations]", "Copy"}, "Travel"},
        {"removing the selected library selects the item after it",
         [&] { manager->removeObjectFromLibrariesAtIndex(2); },
         {"[iPhoto Libraries]", "Family", "Old Disk", "[Operations]", "Copy"}, "Copy"},
        {"a library added to the catalogue joins its group",
         [&] { manager->addLibrary(VLLibrary::create(libraryFolder(QStringLiteral("Archive")))); },
         {"[iPhoto Libraries]", "Family", "Old Disk", "Archive", "[Operations]", "Copy"}, "Copy"},
        {"the item after a removed library may be a task",
         [&] {
             list->setSelectedListItem(library("Archive"));
             manager->removeObjectFromLibrariesAtIndex(2);
         },
         {"[iPhoto Libraries]", "Family", "Old Disk", "[Operations]", "Copy"}, "Copy"},
        {"removing the last item selects the one before it",
         [&] {
             list->removeObjectFromListItemsAtIndex(2);
             list->setSelectedListItem(library("Old Disk"));
             manager->removeObjectFromLibrariesAtIndex(1);
         },
         {"[iPhoto Libraries]", "Family"}, "Family"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(rows(), step.rows) << step.what;
        EXPECT_EQ(selected(), step.selected) << step.what;
        EXPECT_EQ(tableSelectedRow(), indexOf(step.selected)) << step.what << ": the table shows the selection";
    }
    EXPECT_EQ(list->listItems().size(), 1u);
}

// Selection recovery: the item stays selected when it is still a row; else
// the row the table had selected, stepping up past headers, the last row
// past the end, or nothing.
TEST_F(LibraryList, selectionRecoveryAfterARebuild)
{
    showList();
    const auto item = [](const QString& name, const QString& group) {
        auto made = std::make_shared<VLListItem>();
        made->setName(name);
        made->setGroupIdentifier(group);
        return made;
    };
    const QString L = VLLibraryListController::libraryGroupIdentifier();
    const QString O = QStringLiteral("Operations");
    const struct
    {
        const char* what;
        std::vector<std::pair<QString, QString>> before;  // name, group
        QString selected;
        QString removed;
        QStringList after;
        QString expected;  // empty: no selection
    } cases[] = {
        {"the item stays when it is still a row", {{"A", L}, {"B", L}, {"T", O}}, "B", "A",
         {"[iPhoto Libraries]", "B", "[Operations]", "T"}, "B"},
        {"the row in its place", {{"A", L}, {"B", L}, {"C", L}}, "B", "B", {"[iPhoto Libraries]", "A", "C"}, "C"},
        {"past the end: the last row", {{"A", L}, {"B", L}, {"C", L}}, "C", "C", {"[iPhoto Libraries]", "A", "B"}, "B"},
        {"on a header: up to the item above", {{"A", L}, {"B", L}, {"T", O}}, "B", "B",
         {"[iPhoto Libraries]", "A", "[Operations]", "T"}, "A"},
        {"the last task of a group: the last library", {{"A", L}, {"B", L}, {"T", O}}, "T", "T",
         {"[iPhoto Libraries]", "A", "B"}, "B"},
        {"the next task", {{"T", O}, {"U", O}}, "T", "T", {"[iPhoto Libraries]", "[Operations]", "U"}, "U"},
        {"the only item: nothing", {{"T", O}}, "T", "T", {"[iPhoto Libraries]"}, ""},
    };
    for (const auto& c : cases) {
        while (list->countOfListItems() > 0)
            list->removeObjectFromListItemsAtIndex(0);
        std::map<QString, std::shared_ptr<VLListItem>> items;
        for (const auto& [name, group] : c.before) {
            items[name] = item(name, group);
            list->addListItem(items[name]);
        }
        list->setSelectedListItem(items[c.selected]);
        const auto& listed = list->listItems();
        const auto at = std::find(listed.begin(), listed.end(), items[c.removed]);
        list->removeObjectFromListItemsAtIndex(static_cast<std::uint32_t>(at - listed.begin()));
        EXPECT_EQ(rows(), c.after) << c.what;
        if (c.expected.isEmpty()) {
            EXPECT_EQ(tableSelectedRow(), -1) << c.what;
        } else {
            EXPECT_EQ(selected(), c.expected) << c.what;
            EXPECT_EQ(tableSelectedRow(), indexOf(c.expected)) << c.what;
        }
    }
}

// The case the table above cannot reach: the old row lands on the top
// header, so that nothing is selected; the item keeps its last value.
TEST_F(LibraryList, aRebuildOnTheTopHeaderSelectsNothing)
{
    showList();
    auto t = std::make_shared<VLListItem>();
    t->setName(QStringLiteral("T"));
    t->setGroupIdentifier(QStringLiteral("Operations"));
    auto a = std::make_shared<VLListItem>();
    a->setName(QStringLiteral("A"));
    a->setGroupIdentifier(VLLibraryListController::libraryGroupIdentifier());
    list->addListItem(a);
    list->addListItem(t);
    list->setSelectedListItem(a);
    list->removeObjectFromListItemsAtIndex(0);
    EXPECT_EQ(rows(), QStringList({"[iPhoto Libraries]", "[Operations]", "T"}));
    EXPECT_EQ(tableSelectedRow(), -1);
}

TEST_F(LibraryList, selectingAnItemThatIsNoRowIsABrokenInvariant)
{
    showList();
    auto stray = std::make_shared<VLListItem>();
    stray->setName(QStringLiteral("Stray"));
    try {
        list->setSelectedListItem(stray);
        ADD_FAILURE() << "no assertion";
    } catch (const platform::Exception& exception) {
        EXPECT_TRUE(exception.reason().startsWith(QStringLiteral("Tried to select list item not in list: ")))
            << exception.reason().toStdString();
    }
    EXPECT_EQ(list->selectedListItem(), nullptr);
}

// A finished task shows its message, then leaves; the selection goes to its
// result item when that is listed, else to the row in its place.
TEST_F(LibraryList, finishedTasksShowTheirMessageAndLeave)
{
    makeCatalogue({"Family", "Travel"});
    showList();
    platform::ModalTestHook hook;
    const struct
    {
        const char* what;
        bool resultListed;
        bool resultStray;
        int tasks;
        bool worker;
        QString expected;
    } cases[] = {
        {"the result item in the list is selected", true, false, 1, false, "Family"},
        {"a result item not in the list: the last row", false, true, 1, false, "Travel"},
        {"no result item, another task after it: that task", false, false, 2, false, "Second"},
        {"finished on a worker thread", true, false, 1, true, "Family"},
    };
    for (const auto& c : cases) {
        auto task = listTask(QStringLiteral("Copy"));
        list->addListItem(task);
        if (c.tasks == 2)
            list->addListItem(listTask(QStringLiteral("Second")));
        if (c.resultListed)
            task->setResultItem(library("Family"));
        if (c.resultStray)
            task->setResultItem(std::make_shared<VLListItem>());
        list->setSelectedListItem(task);
        const std::size_t shown = hook.records().size();
        if (c.worker)
            std::thread([task] { task->finish(QStringLiteral("Copy complete")); }).join();
        else
            task->finish(QStringLiteral("Copy complete"));
        EXPECT_EQ(rows().count(QStringLiteral("Copy")), 1) << c.what << ": the row waits for the main queue";
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return hook.records().size() > shown; }, Patience)) << c.what;
        EXPECT_EQ(hook.records().back().messageText, QStringLiteral("Copy complete")) << c.what;
        EXPECT_TRUE(hook.records().back().isSheet) << c.what;
        EXPECT_FALSE(rows().contains(QStringLiteral("Copy"))) << c.what;
        EXPECT_EQ(task->delegate(), nullptr) << c.what;
        EXPECT_EQ(selected(), c.expected) << c.what;
        // A second finish changes nothing.
        task->setListItemState(2);
        pump();
        EXPECT_EQ(selected(), c.expected) << c.what;
        while (list->countOfListItems() > 2)
            list->removeObjectFromListItemsAtIndex(2);
    }
}

// Errors of items reach the hook as sheets, from any thread; the recovery's
// error goes back to the item's handler.
TEST_F(LibraryList, itemErrorsAndTheCancelQuestionAreSheets)
{
    makeCatalogue({"Family"});
    showList();
    platform::ModalTestHook hook(platform::ModalTestHook::Mode::AnswerImmediately);
    auto task = listTask(QStringLiteral("Copy"));
    list->addListItem(task);
    EXPECT_EQ(task->delegate().get(), static_cast<VLListItemDelegate*>(list.get()));

    std::atomic<bool> handled{false};
    platform::ErrorPtr handedBack;
    std::thread worker([&] {
        task->displayError(platform::Error::create(QStringLiteral("VLTest"), 7,
                                                   {{platform::LocalizedDescriptionKey, Value(QStringLiteral("Disk full"))}}),
                           [&](const platform::ErrorPtr& result) {
                               handedBack = result;
                               handled = true;
                           });
    });
    worker.join();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return handled.load(); }, Patience));
    ASSERT_EQ(hook.records().size(), 1u);
    EXPECT_EQ(hook.records()[0].messageText, QStringLiteral("Disk full"));
    EXPECT_FALSE(handedBack) << "OK recovers nothing";

    // The cancel button asks first (1603); "Continue" keeps the task.
    auto* status = list->statusViewForItem(task.get());
    ASSERT_TRUE(status) << "the running task's row has its status view";
    hook.enqueue(platform::ModalAnswer::button(task->confirmationErrorWithCompletionHandler(nullptr)
                                                   ->localizedRecoveryOptions()
                                                   .value(0)));
    list->cancelListItem(Value::fromObject(status));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return hook.records().size() == 2u && hook.records()[1].returnCode; },
                                           Patience));
    EXPECT_EQ(task->listItemState(), 0) << "continued";
    EXPECT_EQ(hook.records()[1].messageText, task->localizedCancelConfirmationDescription());
    // "Cancel" is the recovery that comes back as a user cancellation: cancelled.
    hook.enqueue(platform::ModalAnswer::button(task->confirmationErrorWithCompletionHandler(nullptr)
                                                   ->localizedRecoveryOptions()
                                                   .value(1)));
    list->cancelListItem(Value::fromObject(status));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->listItemState() == 1; }, Patience));
    EXPECT_EQ(hook.records().size(), 3u);
    // Null errors show nothing.
    list->displayError(nullptr);
    list->displayError(nullptr, task, nullptr);
    pump();
    EXPECT_EQ(hook.records().size(), 3u);
}

// An item's error waits for the main loop; the window it would have been
// shown on may be closed and gone by then. It is shown on its own instead,
// and its handler still hears the answer.
TEST_F(LibraryList, anErrorQueuedAsTheWindowGoesIsShownWithoutIt)
{
    makeCatalogue({"Family"});
    showList();
    platform::ModalTestHook hook(platform::ModalTestHook::Mode::AnswerImmediately);
    auto task = listTask(QStringLiteral("Copy"));
    list->addListItem(task);
    bool handled = false;
    list->displayError(platform::Error::create(QStringLiteral("VLTest"), 8,
                                               {{platform::LocalizedDescriptionKey, Value(QStringLiteral("Gone"))}}),
                       task, [&](const platform::ErrorPtr&) { handled = true; });
    delete window;
    window = nullptr;
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return handled; }, Patience));
    ASSERT_EQ(hook.records().size(), 1u);
    EXPECT_EQ(hook.records()[0].messageText, QStringLiteral("Gone"));
}

// The check mark makes its library the active one, also when it already is.
TEST_F(LibraryList, theCheckMarkMakesTheLibraryActive)
{
    makeCatalogue({"Family", "Travel", "Gone"});
    ASSERT_TRUE(QDir(library("Gone")->path()).removeRecursively());
    showList();
    platform::ModalTestHook hook;
    EXPECT_EQ(list->tableViewObjectValueForTableColumnRow(QStringLiteral("isActive"), 1), Value(true));
    EXPECT_EQ(list->tableViewObjectValueForTableColumnRow(QStringLiteral("isActive"), 2), Value(false));
    EXPECT_EQ(list->tableViewObjectValueForTableColumnRow(QStringLiteral("isActive"), 0), Value()) << "header";

    const QRect travel = cell(indexOf(QStringLiteral("Travel")), QStringLiteral("isActive"));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, travel.center());
    pump();
    EXPECT_EQ(manager->activeLibrary(), library("Travel"));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, travel.center());
    pump();
    EXPECT_EQ(manager->activeLibrary(), library("Travel")) << "a click never clears the check mark";
    EXPECT_TRUE(hook.records().empty());

    // A library whose folder is gone: the failure is a sheet and leaves the active library as it was.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                      cell(indexOf(QStringLiteral("Gone")), QStringLiteral("isActive")).center());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, Patience));
    EXPECT_TRUE(hook.records()[0].isSheet);
    EXPECT_EQ(manager->activeLibrary(), library("Travel"));
}

// Double-clicks open only a library's name, and never while a task holds
// the lock; the others do nothing (no open, no sheet).
TEST_F(LibraryList, doubleClicksThatDoNothing)
{
    makeCatalogue({"Family"});
    showList();
    platform::ModalTestHook hook;
    auto task = listTask(QStringLiteral("Copy"));
    list->addListItem(task);
    const struct
    {
        const char* what;
        QString row;
        QString column;
    } cases[] = {
        {"the check-mark column", "Family", "isActive"},
        {"a task", "Copy", "name"},
        {"a header", "[Operations]", "name"},
        {"the top header", "[iPhoto Libraries]", "name"},
    };
    const auto before = manager->activeLibrary();
    for (const auto& c : cases) {
        QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, cell(indexOf(c.row), c.column).center());
        pump();
        EXPECT_TRUE(hook.records().empty()) << c.what;
        EXPECT_EQ(manager->activeLibrary(), before) << c.what;
    }

    // The library's name while a task holds the lock: nothing either.
    const QPoint family = cell(indexOf(QStringLiteral("Family")), QStringLiteral("name")).center();
    auto holder = std::make_shared<TestTask>();
    ASSERT_EQ(VLOperationLock::defaultLock()->acquireLockForOperation(holder), nullptr);
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, family);
    pump();
    EXPECT_EQ(manager->libraryBeingOpened(), nullptr);
    EXPECT_TRUE(hook.records().empty());
    VLOperationLock::defaultLock()->releaseLockForOperation(holder);

    // Without the lock it opens the library in iPhoto, which is not
    // installed here: the failure comes back as a sheet.
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, family);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, Patience));
    EXPECT_TRUE(hook.records()[0].isSheet);
}

// Renaming: offered and edited only where canEditName; the edit renames.
TEST_F(LibraryList, renamingOnlyWhereTheNameCanBeEdited)
{
    makeCatalogue({"Family"});
    showList();
    auto task = listTask(QStringLiteral("Copy"));
    list->addListItem(task);
    auto& table = *list->listTableView();
    platform::TableViewColumn& name = *table.tableColumnWithIdentifier(QStringLiteral("name"));
    for (const QString& row : {QStringLiteral("Family"), QStringLiteral("Copy")}) {
        const auto item = list->tableListItems()[static_cast<std::size_t>(indexOf(row))];
        list->setSelectedListItem(item);
        platform::UserInterfaceItem probe(nullptr);
        probe.setAction(QStringLiteral("renameLibrary:"));
        EXPECT_EQ(list->validate_renameLibrary(&probe), item->canEditName()) << row.toStdString();
        EXPECT_EQ(list->tableViewShouldEditTableColumn(table, name, indexOf(row)), item->canEditName());
    }
    ASSERT_TRUE(library("Family")->canEditName());
    ASSERT_FALSE(task->canEditName());

    list->setSelectedListItem(library("Family"));
    list->renameLibrary(Value());
    QCoreApplication::processEvents();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor) << "the name is edited in place";
    EXPECT_EQ(editor->selectedText(), QStringLiteral("Family"));
    editor->setText(QStringLiteral("Family 2009"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(library("Family 2009"), list->selectedListItem());

    // The catalogue changes under an edit: the edit follows its library to
    // its new row with what was typed, and no other library takes the name.
    list->renameLibrary(Value());
    QCoreApplication::processEvents();
    auto* typing = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(typing);
    typing->setText(QStringLiteral("Family 2010"));
    manager->insertObjectInLibrariesAtIndex(VLLibrary::create(libraryFolder(QStringLiteral("Archive"))), 0);
    QCoreApplication::processEvents();
    auto* resumed = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(resumed) << "the edit goes on";
    EXPECT_EQ(resumed->text(), QStringLiteral("Family 2010"));
    QTest::keyClick(resumed, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), QStringList({"[iPhoto Libraries]", "Archive", "Family 2010", "[Operations]", "Copy"}));
    EXPECT_EQ(selected(), QStringLiteral("Family 2010"));
    EXPECT_EQ(openEditors(), 0) << "no editor is left behind";

    list->editItemName(task);
    QCoreApplication::processEvents();
    EXPECT_EQ(openEditors(), 0) << "tasks are not renamed";
}

// The context menu keeps what applies to the clicked row; Open is the
// window controller's, off while a task holds the lock.
TEST_F(LibraryList, contextMenuEntriesFollowTheRowAndTheLock)
{
    makeCatalogue({"Family"});
    showList();
    auto task = listTask(QStringLiteral("Copy"));
    list->addListItem(task);
    const auto titles = [&](const QString& row) {
        auto menu = list->listTableView()->menuForEvent(cell(indexOf(row), QStringLiteral("name")).center());
        QStringList shown;
        for (QAction* action : menu->actions())
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return shown;
    };
    EXPECT_EQ(titles(QStringLiteral("Family")),
              QStringList({"Open", "Reveal in File Manager", "-", "Rename", "Sort by Name"}));
    EXPECT_EQ(titles(QStringLiteral("Copy")), QStringList({"Open"}));

    auto holder = std::make_shared<TestTask>();
    holder->setRequiresOperationLock(true);
    ASSERT_EQ(VLOperationLock::defaultLock()->acquireLockForOperation(holder), nullptr);
    EXPECT_EQ(titles(QStringLiteral("Family")),
              QStringList({"Reveal in File Manager", "-", "Rename", "Sort by Name"}));
    VLOperationLock::defaultLock()->releaseLockForOperation(holder);
}

// "useSmallIcons": 18 or 36 over 0.5 s, 2 s with Shift; headers stay 18.
TEST_F(LibraryList, rowHeightFollowsTheSetting)
{
    makeCatalogue({"Family"});
    showList();
    auto& table = *list->listTableView();
    EXPECT_EQ(table.rowHeight(), 36.0);
    EXPECT_EQ(list->tableViewHeightOfRow(table, 0), 18.0);
    const struct
    {
        bool small;
        bool shift;
        int duration;
        double height;
    } cases[] = {{true, false, 500, 18}, {false, true, 2000, 36}, {true, true, 2000, 18}, {false, false, 500, 36}};
    for (const auto& c : cases) {
        if (c.shift)
            QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
        platform::UserDefaults::standardUserDefaults()->setBool(c.small, VLLibraryListController::useSmallIconsKey());
        if (c.shift)
            QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
        QVariantAnimation* animation = list->rowHeightAnimation();
        ASSERT_TRUE(animation);
        EXPECT_EQ(animation->duration(), c.duration) << "small " << c.small << ", shift " << c.shift;
        EXPECT_EQ(animation->endValue().toDouble(), c.height);
        animation->setCurrentTime(animation->duration());
        EXPECT_EQ(table.rowHeight(), c.height);
        EXPECT_EQ(static_cast<QTableView*>(view())->rowHeight(0), 18) << "the header";
        EXPECT_EQ(static_cast<QTableView*>(view())->rowHeight(1), static_cast<int>(c.height));
    }
}

// A badge set from a worker after the rows were drawn, and a mount change,
// each reload the rows once.
TEST_F(LibraryList, badgesAndMountChangesReloadOnce)
{
    makeCatalogue({"Family", "Travel"});
    showList();
    auto reloads = countReloads();
    VLBadgeIconImageRep badge;
    badge.setBadgeString(QStringLiteral("7"));
    std::thread worker([&] { library("Travel")->setBadgeIcon(badge.icon()); });
    worker.join();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return *reloads > 0; }, Patience));
    pump();
    EXPECT_EQ(*reloads, 1);

    *reloads = 0;
    platform::NotificationCenter::defaultCenter()->postNotification(platform::MountWatcher::didChangeNotification(), nullptr);
    pump();
    EXPECT_EQ(*reloads, 1);
}

// Pictures: the list with a running copy and a badge, after the copy, and
// in small rows.
TEST_F(LibraryList, screenshots)
{
    testsupport::ScreenshotLook look;
    makeCatalogue({"Family", "Travel", "Old Disk"});
    ASSERT_TRUE(QDir(library("Old Disk")->path()).removeRecursively());
    VLBadgeIconImageRep badge;
    badge.setBadgeString(QStringLiteral("7"));
    library("Travel")->setBadgeIcon(badge.icon());
    showList(260, 6 * 36 + 8);
    auto copy = listTask(QStringLiteral("Copy Photos to Family"));
    copy->setResultItem(library("Family"));
    list->addListItem(copy);
    list->setSelectedListItem(library("Travel"));
    pump();
    EXPECT_FALSE(testsupport::writeScreenshot(window, QStringLiteral("library-list")).isEmpty());

    platform::UserDefaults::standardUserDefaults()->setBool(true, VLLibraryListController::useSmallIconsKey());
    list->rowHeightAnimation()->setCurrentTime(2000);
    pump();
    EXPECT_FALSE(testsupport::writeScreenshot(window, QStringLiteral("library-list-small")).isEmpty());
    platform::UserDefaults::standardUserDefaults()->setBool(false, VLLibraryListController::useSmallIconsKey());
    list->rowHeightAnimation()->setCurrentTime(2000);

    platform::ModalTestHook hook;
    list->setSelectedListItem(copy);
    copy->finish(QStringLiteral("Copy complete"));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, Patience));
    EXPECT_EQ(selected(), QStringLiteral("Family"));
    pump();
    EXPECT_FALSE(testsupport::writeScreenshot(window, QStringLiteral("library-list-after-task")).isEmpty());
}

// A catalogue of 1,000 libraries (their folders elsewhere, so drawn in red)
// and 50 tasks comes in whole, and one more library joins at its place.
TEST_F(LibraryList, aThousandLibrariesAndFiftyTasks)
{
    manager = std::make_shared<VLLibraryManager>();
    manager->setAutosave(false);
    std::vector<std::shared_ptr<VLLibrary>> libraries;
    for (int i = 0; i < 1000; ++i)
        libraries.push_back(VLLibrary::create(m_folder.filePath(QStringLiteral("gone/Library %1.photolibrary").arg(i))));
    manager->setLibraries(libraries);
    showList();
    for (int i = 0; i < 50; ++i)
        list->addListItem(listTask(QStringLiteral("Task %1").arg(i)));
    list->setSelectedListItem(libraries[999]);
    list->refreshTableContent();
    manager->insertObjectInLibrariesAtIndex(VLLibrary::create(m_folder.filePath(QStringLiteral("gone/New.photolibrary"))), 500);
    ASSERT_EQ(list->numberOfRowsInTableView(), 1 + 1001 + 1 + 50);
    EXPECT_EQ(list->tableListItems()[501]->name(), QStringLiteral("New"));
    EXPECT_EQ(list->tableListItems()[1002]->name(), QStringLiteral("Operations"));
    EXPECT_EQ(list->selectedListItem(), libraries[999]);
    EXPECT_EQ(tableSelectedRow(), 1001);
}

// ---- dragging

namespace vllibrarylistcontrollertest {

// A task a drop on a library row makes: recorded, in "Operations".
class DroppedTask : public VLListItem
{
public:
    DroppedTask(const QString& what, const std::shared_ptr<VLLibrary>& into) : destination(into)
    {
        setName(what);
        setGroupIdentifier(QStringLiteral("Operations"));
    }
    std::shared_ptr<VLLibrary> destination;
    QStringList paths;
};

class RecordingTransfers : public VLTransferItemFactory
{
public:
    std::shared_ptr<VLListItem> photoTransferListItemToCopyAlbums(const std::vector<VLManagedObject*>&,
                                                                  const std::shared_ptr<VLLibrary>& library) override
    {
        return std::make_shared<DroppedTask>(QStringLiteral("Copy"), library);
    }
    std::shared_ptr<VLListItem> photoTransferListItemToCopyPhotos(const std::vector<VLPhoto*>&,
                                                                  const std::shared_ptr<VLLibrary>& library) override
    {
        return std::make_shared<DroppedTask>(QStringLiteral("Copy"), library);
    }
    std::shared_ptr<VLListItem> photoTransferListItemToImportURLs(const QList<QUrl>& urls,
                                                                  const std::shared_ptr<VLLibrary>& library) override
    {
        auto task = std::make_shared<DroppedTask>(QStringLiteral("Import"), library);
        for (const QUrl& url : urls)
            task->paths << QFileInfo(url.toLocalFile()).fileName();
        return task;
    }
    std::shared_ptr<VLListItem> mergeListItem(const std::vector<std::shared_ptr<VLLibrary>>&,
                                              const std::shared_ptr<VLLibrary>& destination) override
    {
        return std::make_shared<DroppedTask>(QStringLiteral("Merge"), destination);
    }
    platform::ErrorPtr beginTransfer(const std::shared_ptr<VLListItem>&) override { return startError; }
    void setCurrentStage(const std::shared_ptr<VLListItem>& item, std::int64_t stage) override
    {
        if (stage == finishedStage)
            item->setListItemState(2);
    }

    platform::ErrorPtr startError;
};

// What a drag of the libraries writes: the list's own drag source.
std::unique_ptr<QMimeData> libraryDrag(const std::vector<std::shared_ptr<VLLibrary>>& libraries)
{
    auto data = std::make_unique<QMimeData>();
    QList<QByteArray> items;
    for (const auto& library : libraries)
        items << library->pasteboardPropertyListForType(VLLibrary::pasteboardType());
    platform::Pasteboard::writeItems(*data, VLLibrary::pasteboardType(), items);
    return data;
}

std::unique_ptr<QMimeData> fileDrag(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

class LibraryListDrags : public LibraryList
{
protected:
    QString libraryIn(const QString& name, const QString& where)
    {
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::AlbumData;
        description.name = name;
        description.extension = QStringLiteral("photolibrary");
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(description, where).path;
    }

    platform::TableRowDragging& dragging() const { return *list->listTableView()->rowDragging(); }

    platform::DragOperation validate(const QMimeData& data, int row, platform::TableViewDropOperation where)
    {
        dragging().setDropRow(row, where);
        return list->tableViewValidateDropProposedRowProposedDropOperation(dragging(), platform::DraggingInfo(data),
                                                                          row, where);
    }
    bool accept(const QMimeData& data, int row, platform::TableViewDropOperation where)
    {
        return list->tableViewAcceptDropRowDropOperation(dragging(), platform::DraggingInfo(data), row, where);
    }

    // The library names in the order the saved catalogue holds them.
    QStringList savedOrder() const
    {
        QStringList names;
        const platform::ValueArray records =
            platform::UserDefaults::standardUserDefaults()->arrayForKey(QStringLiteral("libraries"));
        for (const Value& record : records) {
            if (!record.isDictionary())
                continue;
            const auto path = record.dictionary().find(QStringLiteral("path"));
            if (path != record.dictionary().end())
                names << QFileInfo(path->second.toString()).completeBaseName();
        }
        return names;
    }

    // Sends a drag over the viewport at `position`, as Qt delivers one.
    bool dragOver(const QMimeData& data, QPoint position)
    {
        QDragEnterEvent enter(position, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(view()->viewport(), &enter);
        QDragMoveEvent move(position, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(view()->viewport(), &move);
        return move.isAccepted();
    }
};

} // namespace vllibrarylistcontrollertest

using platform::DragOperation;
using platform::TableViewDropOperation;

// Only library rows drag, and they drag as references to the catalogue's own
// libraries, in row order.
TEST_F(LibraryListDrags, onlyLibraryRowsDrag)
{
    makeCatalogue({"A", "B", "C"});
    showList();
    list->addListItem(listTask(QStringLiteral("Task")));
    struct Case
    {
        const char* why;
        std::vector<std::size_t> rows;
        QStringList dragged;  // empty: no drag
    };
    const Case cases[] = {
        {"the header", {0}, {}},
        {"the tasks' header and a task", {4, 5}, {}},
        {"one library", {2}, {"B"}},
        {"libraries with a header and a task", {0, 3, 1, 5}, {"A", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::unique_ptr<QMimeData> data = dragging().pasteboardForRows(platform::IndexSet::fromVector(c.rows));
        ASSERT_EQ(data != nullptr, !c.dragged.isEmpty());
        if (!data)
            continue;
        QStringList names;
        for (const auto& library : VLLibrary::librariesFromPasteboard(*data, manager))
            names << library->name();
        EXPECT_EQ(names, c.dragged);
    }
}

// Libraries dropped between rows: where the drop is taken, and the order it
// leaves in the saved catalogue, several dragged libraries included.
TEST_F(LibraryListDrags, reorderingTheCatalogue)
{
    struct Case
    {
        const char* why;
        QStringList dragged;
        int row;
        QStringList order;  // empty: refused
    };
    // Rows: 0 header, 1-5 A to E, 6 "Operations", 7 and 8 tasks.
    const Case cases[] = {
        {"B above A", {"B"}, 1, {"B", "A", "C", "D", "E"}},
        {"B directly above itself", {"B"}, 2, {"A", "B", "C", "D", "E"}},
        {"B directly below itself", {"B"}, 3, {"A", "B", "C", "D", "E"}},
        {"A below the last library", {"A"}, 6, {"B", "C", "D", "E", "A"}},
        {"B and D at the top", {"B", "D"}, 1, {"B", "D", "A", "C", "E"}},
        {"A and C after the last", {"A", "C"}, 6, {"B", "D", "E", "A", "C"}},
        {"E, B and C before D", {"E", "B", "C"}, 4, {"A", "E", "B", "C", "D"}},
        {"between the tasks", {"B"}, 8, {}},
        {"below the tasks' header", {"B"}, 7, {}},
        {"above the library header", {"B"}, 0, {}},
    };
    makeCatalogue({"A", "B", "C", "D", "E"});
    const std::vector<std::shared_ptr<VLLibrary>> original = manager->libraries();
    manager->setAutosave(true);
    showList();
    list->addListItem(listTask(QStringLiteral("Task 1")));
    list->addListItem(listTask(QStringLiteral("Task 2")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        manager->setLibraries(original);
        ASSERT_EQ(savedOrder(), (QStringList{"A", "B", "C", "D", "E"}));
        list->setSelectedListItem(library(c.dragged.first()));
        std::vector<std::shared_ptr<VLLibrary>> dragged;
        for (const QString& name : c.dragged)
            dragged.push_back(library(name));
        const auto data = libraryDrag(dragged);
        const DragOperation answer = validate(*data, c.row, TableViewDropOperation::Above);
        EXPECT_EQ(answer, c.order.isEmpty() ? DragOperation::None : DragOperation::Move);
        if (answer != DragOperation::None) {
            EXPECT_TRUE(accept(*data, c.row, TableViewDropOperation::Above));
        }
        const QStringList expected = c.order.isEmpty() ? QStringList{"A", "B", "C", "D", "E"} : c.order;
        EXPECT_EQ(savedOrder(), expected);
        EXPECT_EQ(rows().mid(1, 5), expected);
        EXPECT_EQ(rows().mid(6), (QStringList{"[Operations]", "Task 1", "Task 2"}));
        EXPECT_EQ(selected(), c.dragged.first());
    }
}

// Drops on rows and on the whole list, and what the data may be.
TEST_F(LibraryListDrags, dropsOnRows)
{
    auto transfers = std::make_shared<RecordingTransfers>();
    VLTransferItemFactory::registerFactory(transfers);
    makeCatalogue({"A", "B"});
    const QString newOne = libraryFolder(QStringLiteral("New"));
    const QString another = libraryFolder(QStringLiteral("Another"));
    const QString images = m_folder.filePath(QStringLiteral("images"));
    QDir().mkpath(images + QStringLiteral("/More"));
    testsupport::writeFile(images + QStringLiteral("/IMG_1.JPG"), "bytes");
    showList();
    auto merge = VLMergeListItem::create();
    merge->setLibraryManager(manager);
    merge->setDestinationLibrary(library("A"));
    merge->setGroupIdentifier(QStringLiteral("Operations"));
    list->addListItem(merge);
    auto search = VLFindDuplicatesListItem::create();
    search->setLibraryManager(manager);
    search->setGroupIdentifier(QStringLiteral("Operations"));
    list->addListItem(search);
    // Rows: 0 header, 1 A, 2 B, 3 "Operations", 4 the merge, 5 the search.
    ASSERT_EQ(list->numberOfRowsInTableView(), 6);

    const auto on = TableViewDropOperation::On;
    {
        SCOPED_TRACE("foreign data");
        QMimeData text;
        text.setText(QStringLiteral("A"));
        EXPECT_EQ(validate(text, 1, on), DragOperation::None);
        QMimeData broken;
        broken.setData(VLLibrary::pasteboardType(), "PBi1 not a list");
        EXPECT_EQ(validate(broken, 4, on), DragOperation::None);
        EXPECT_EQ(validate(broken, 2, TableViewDropOperation::Above), DragOperation::None);
        QMimeData web;
        web.setUrls({QUrl(QStringLiteral("https://example.org/B.photolibrary"))});
        EXPECT_EQ(validate(web, 1, on), DragOperation::None);
        EXPECT_FALSE(accept(web, 1, on));
        const auto uncatalogued = VLLibrary::create(another);
        const auto stranger = libraryDrag({uncatalogued});
        EXPECT_EQ(validate(*stranger, 4, on), DragOperation::None);
        EXPECT_EQ(validate(*stranger, 2, TableViewDropOperation::Above), DragOperation::None);
    }
    {
        SCOPED_TRACE("files");
        const auto mixture = fileDrag({newOne, images + QStringLiteral("/IMG_1.JPG")});
        EXPECT_EQ(validate(*mixture, 1, on), DragOperation::None);
        const auto files = fileDrag({images + QStringLiteral("/IMG_1.JPG"), images + QStringLiteral("/More")});
        EXPECT_EQ(validate(*files, 0, on), DragOperation::None);
        EXPECT_EQ(validate(*files, 3, on), DragOperation::None);
        EXPECT_EQ(validate(*files, 4, on), DragOperation::None);
        EXPECT_EQ(validate(*files, 2, on), DragOperation::Copy);
        EXPECT_EQ(dragging().dropRow(), 2);
        ASSERT_TRUE(accept(*files, 2, on));
        const auto task = std::dynamic_pointer_cast<DroppedTask>(list->selectedListItem());
        ASSERT_TRUE(task);
        EXPECT_EQ(task->destination, library("B"));
        EXPECT_EQ(task->paths, (QStringList{"IMG_1.JPG", "More"}));
        EXPECT_EQ(rows().mid(0, 4), (QStringList{"[iPhoto Libraries]", "A", "B", "[Operations]"}));
        EXPECT_EQ(list->tableListItems().back(), task);
        list->removeObjectFromListItemsAtIndex(list->countOfListItems() - 1);
    }
    {
        SCOPED_TRACE("library folders");
        const auto folders = fileDrag({newOne, another, library("A")->path()});
        for (const int row : {0, 2, 4}) {
            EXPECT_EQ(validate(*folders, row, on), DragOperation::Copy);
            EXPECT_EQ(dragging().dropRow(), -1);
        }
        ASSERT_TRUE(accept(*folders, -1, on));
        EXPECT_EQ(manager->countOfLibraries(), 4u);
        EXPECT_TRUE(QStringList({"New", "Another", "A"}).contains(selected()));
        const auto known = fileDrag({library("B")->path()});
        ASSERT_TRUE(accept(*known, -1, on));
        EXPECT_EQ(manager->countOfLibraries(), 4u);
        EXPECT_EQ(selected(), QStringLiteral("B"));
    }
    {
        SCOPED_TRACE("libraries onto tasks");
        const auto& items = list->tableListItems();
        const int mergeRow = static_cast<int>(std::find(items.begin(), items.end(), merge) - items.begin());
        const int searchRow = mergeRow + 1;
        ASSERT_EQ(list->tableListItems()[static_cast<std::size_t>(searchRow)], search);
        const auto b = libraryDrag({library("B"), library("B")});
        EXPECT_EQ(validate(*b, 1, on), DragOperation::None);
        EXPECT_EQ(validate(*b, mergeRow, on), DragOperation::Link);
        EXPECT_TRUE(accept(*b, mergeRow, on));
        EXPECT_EQ(merge->sourceLibraries(), std::vector<std::shared_ptr<VLLibrary>>{library("B")});
        EXPECT_EQ(validate(*b, searchRow, on), DragOperation::Link);
        EXPECT_TRUE(accept(*b, searchRow, on));
        EXPECT_TRUE(accept(*b, searchRow, on));
        EXPECT_EQ(search->librariesToSearch(), VLFindDuplicatesListItem::LibraryList{library("B")});
        merge->setCurrentStage(1);
        search->setCurrentStage(1);
        EXPECT_EQ(validate(*b, mergeRow, on), DragOperation::None);
        EXPECT_EQ(validate(*b, searchRow, on), DragOperation::None);
        EXPECT_FALSE(accept(*b, mergeRow, on));
        EXPECT_EQ(list->numberOfRowsInTableView(), 8);
    }
    VLTransferItemFactory::registerFactory(nullptr);
}

// Pictures: a library dragged between the second and third libraries, and
// two library folders over the list.
TEST_F(LibraryListDrags, screenshots)
{
    testsupport::ScreenshotLook look;
    makeCatalogue({"Family", "Travel", "Work", "Archive"});
    const QString first = libraryFolder(QStringLiteral("Holidays"));
    const QString second = libraryFolder(QStringLiteral("Scans"));
    showList(260, 6 * 36 + 8);
    list->setSelectedListItem(library("Archive"));
    pump();

    const auto dragged = libraryDrag({library("Archive")});
    const QRect third = list->listTableView()->rectOfRow(3);
    ASSERT_TRUE(dragOver(*dragged, QPoint(third.center().x(), third.top() + 2)));
    EXPECT_EQ(list->listTableView()->dropHighlight(), (std::pair<int, bool>{3, true}));
    pump();
    EXPECT_FALSE(testsupport::writeScreenshot(window, QStringLiteral("list-drag-reorder")).isEmpty());
    QDragLeaveEvent leave;
    QApplication::sendEvent(view()->viewport(), &leave);
    EXPECT_FALSE(list->listTableView()->dropHighlight());

    const auto folders = fileDrag({first, second});
    const QRect row = list->listTableView()->rectOfRow(2);
    ASSERT_TRUE(dragOver(*folders, row.center()));
    EXPECT_EQ(list->listTableView()->dropHighlight(), (std::pair<int, bool>{-1, false}));
    pump();
    EXPECT_FALSE(testsupport::writeScreenshot(window, QStringLiteral("list-drag-folders")).isEmpty());
    QApplication::sendEvent(view()->viewport(), &leave);
}

// Library folders with one in the trash: 1106 as a sheet on the list's
// window, the folder before it added and selected, the one after it added
// once the user goes on.
TEST_F(LibraryListDrags, aLibraryInTheTrashAmongDroppedFolders)
{
    makeCatalogue({"Family"});
    const QString first = libraryIn(QStringLiteral("Summer"), m_folder.filePath(QStringLiteral("Incoming")));
    const QString trashed = libraryIn(QStringLiteral("Old"), platform::StandardPaths::trashFolder() + QStringLiteral("/files"));
    const QString last = libraryIn(QStringLiteral("Winter"), m_folder.filePath(QStringLiteral("Incoming")));
    showList();
    platform::ModalTestHook hook(platform::ModalTestHook::Mode::RecordOnly);
    hook.enqueue(platform::ModalAnswer::button(QStringLiteral("OK")));
    const auto drag = fileDrag({first, trashed, last});
    EXPECT_EQ(validate(*drag, 1, TableViewDropOperation::On), DragOperation::Copy);
    EXPECT_TRUE(accept(*drag, -1, TableViewDropOperation::On));
    EXPECT_EQ(selected(), QStringLiteral("Summer"));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty() && hook.records()[0].returnCode; },
                                           Patience));
    const platform::ModalRecord shown = hook.records()[0];
    EXPECT_EQ(shown.kind, platform::ModalRecord::Kind::ErrorSheet);
    EXPECT_TRUE(shown.isSheet);
    EXPECT_EQ(shown.messageText, QStringLiteral("Library in trash"));
    EXPECT_EQ(rows(), (QStringList{"[iPhoto Libraries]", "Family", "Summer", "Winter"}));
}

// An import whose transfer cannot start joins the list selected, then says
// why and leaves.
TEST_F(LibraryListDrags, aDropWhoseTaskCannotStartIsReportedAndLeaves)
{
    auto transfers = std::make_shared<RecordingTransfers>();
    transfers->startError = platform::Error::create(QStringLiteral("VLTest"), 7,
                                                    {{platform::LocalizedDescriptionKey, Value(QStringLiteral("No room"))}});
    VLTransferItemFactory::registerFactory(transfers);
    makeCatalogue({"Family"});
    const QString image = m_folder.filePath(QStringLiteral("images/IMG_1.JPG"));
    QDir().mkpath(QFileInfo(image).path());
    testsupport::writeFile(image, "bytes");
    showList();
    platform::ModalTestHook hook(platform::ModalTestHook::Mode::RecordOnly);
    hook.enqueue(platform::ModalAnswer::button(QStringLiteral("OK")));
    const auto drag = fileDrag({image});
    ASSERT_EQ(validate(*drag, 1, TableViewDropOperation::On), DragOperation::Copy);
    ASSERT_TRUE(accept(*drag, 1, TableViewDropOperation::On));
    EXPECT_EQ(selected(), QStringLiteral("Import"));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return !hook.records().empty() && list->numberOfRowsInTableView() == 2; }, Patience));
    EXPECT_TRUE(hook.records()[0].informativeText.contains(QStringLiteral("No room"))
                || hook.records()[0].messageText.contains(QStringLiteral("No room")));
    EXPECT_EQ(rows(), (QStringList{"[iPhoto Libraries]", "Family"}));
    VLTransferItemFactory::registerFactory(nullptr);
}
