// The main window's behaviour over running test tasks, offscreen:
//  - whether the application may quit, as one table of cases (no task, a
//    task asked about and kept, two tasks asked in turn, a task already
//    cancelling waited for, finished and uncancellable items passed over);
//  - closing the window with and without "quitOnMainWindowClose";
//  - the dividers' limits and the list's layout when the window shrinks,
//    and the info pane's title bar as the source column's grip;
//  - the screenshot of the cancel question shown when quitting.
//
// Everything is in this file's namespace: the suite is built in batches with
// the other main-window tests.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Shell/ContentPaneTestSupport.h"

#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Catalogue/VLDuplicateLibraryListItem.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Shell/VLContentViewProtocols.h"
#include "Varnel/Source/Shell/VLInfoPaneController.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Shell/VLMainWindow.h"
#include "Varnel/Source/Shell/VLSimpleOperationViewController.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/MenuDelegate.h"
#include "Platform/UI/SplitView.h"
#include "Platform/UI/ToolbarItem.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace vlmainwindowbehaviourtest {

using contentpanetest::Patience;
using contentpanetest::TestTask;
using platform::ModalAnswer;
using platform::ModalTestHook;

// ---- task rows whose cancelling the tests drive

// canCancel() as a task item answers it: while its task has not finished,
// or, for an item like the duplicate-library one, always.
class QuitTestItem : public VLListItem
{
    PLATFORM_OBJECT(QuitTestItem, VLListItem)

public:
    bool canCancel() const override { return cancellable && (alwaysCancellable || listItemState() != 2); }

    bool cancellable = true;
    bool alwaysCancellable = false;
};

const platform::Class& QuitTestItem::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<QuitTestItem>(QStringLiteral("MainWindowBehaviourTestItem")));
    return cls;
}

// ---- a pane whose minimum width the test sets

double& paneMinimumWidth()
{
    static double width = 0;
    return width;
}

class WidePaneItem : public VLListItem
{
    PLATFORM_OBJECT(WidePaneItem, VLListItem)

public:
    WidePaneItem() { setGroupIdentifier(QStringLiteral("Operations")); }
};

const platform::Class& WidePaneItem::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<WidePaneItem>(QStringLiteral("MainWindowBehaviourWideItem")));
    return cls;
}

class WideTabPane : public ZRViewController, public VLMinimumSize
{
public:
    using ZRViewController::ZRViewController;
    QString viewNibName() const override { return QString(); }
    QSizeF minimumSize() const override { return QSizeF(paneMinimumWidth(), 200); }
};

class WideContentPane : public VLContentViewController
{
    PLATFORM_OBJECT_WITH_CLASS(WideContentPane, VLContentViewController, VLContentViewControllerClass)

public:
    using VLContentViewController::VLContentViewController;
    QString viewNibName() const override { return QString(); }

protected:
    void zr_viewDidLoad() override
    {
        VLContentViewController::zr_viewDidLoad();
        auto tab = ZRTabViewItem::create<WideTabPane>(QStringLiteral("wide"));
        addTabItem(tab);
        setSelectedTabItem(tab);
    }
};

const VLContentViewControllerClass& WideContentPane::staticClass()
{
    static const VLContentViewControllerClassOf<WideContentPane> cls(
        platform::ClassBuilder<WideContentPane>(QStringLiteral("MainWindowBehaviourWidePane")));
    return cls;
}

// ---- the window

class MainWindowBehaviour : public readertest::ReaderTest
{
public:
    static void SetUpTestSuite()
    {
        VLApplicationStartUp();
        VLContentViewController::setViewControllerClass(WideContentPane::staticClass(), WidePaneItem::staticClass());
        // Not the general task pane, which shows a task's end (here its
        // cancellation) as a sheet of its own when the task ends before the
        // row's own completion has marked it finished: the questions these
        // tests count are the window's.
        VLContentViewController::setViewControllerClass(WideContentPane::staticClass(), QuitTestItem::staticClass());
    }

    void SetUp() override
    {
        ReaderTest::SetUp();
        m_user = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
        paneMinimumWidth() = 0;
        m_manager = std::make_shared<VLLibraryManager>();
        m_manager->setAutosave(false);
        platform::Application::shared().setTerminatorForTesting([this] { ++m_quits; });
    }

    void TearDown() override
    {
        closeWindow();
        m_manager.reset();
        platform::Application::shared().replyToApplicationShouldTerminate(false);
        platform::Application::shared().setTerminatorForTesting(nullptr);
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(VLMainWindowController::quitOnMainWindowCloseKey());
        m_user.reset();
        ReaderTest::TearDown();
    }

    // Lets the tasks go and closes the window; questions that come up are
    // answered with their default button.
    void closeWindow()
    {
        ModalTestHook answering;
        for (const auto& task : m_tasks) {
            task->release();
            EXPECT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience));
        }
        settle();
        m_controller.reset();
        settle();
        m_tasks.clear();
    }

    void openWindow(int width = 1000, int height = 640)
    {
        m_controller = std::make_shared<VLMainWindowController>();
        m_controller->setLibraryManager(m_manager);
        QWidget* window = m_controller->window();
        window->resize(width, height);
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

    // A task row whose task runs until released or cancelled; once the task
    // has ended the row is finished (state 2), as task rows do.
    std::shared_ptr<QuitTestItem> runningTask(const QString& noun)
    {
        auto task = std::make_shared<TestTask>();
        auto item = std::make_shared<QuitTestItem>();
        item->setName(noun);
        item->setGroupIdentifier(QStringLiteral("Operations"));
        item->setLocalizedActionNoun(noun);
        const std::weak_ptr<QuitTestItem> weakItem = item;
        task->setCompletionBlock([weakItem] {
            platform::MainQueue::async([weakItem] {
                if (const auto finished = weakItem.lock())
                    finished->setListItemState(2);
            });
        });
        item->setOperation(task);
        m_controller->addListItem(item, false);
        task->startInBackground();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return task->isWaiting(); }, Patience));
        m_tasks.push_back(task);
        return item;
    }

    static std::shared_ptr<TestTask> taskOf(const std::shared_ptr<VLListItem>& item)
    {
        return std::dynamic_pointer_cast<TestTask>(item->operation());
    }

    // Asks for the readiness; the later answers land in `answers`.
    int askToQuit(std::vector<int>& answers)
    {
        return m_controller->determineTerminationReadinessWithCompletionHandler(
            [&answers](int readiness) { answers.push_back(readiness); });
    }

    static void setQuitOnClose(bool on)
    {
        platform::UserDefaults::standardUserDefaults()->setBool(on, VLMainWindowController::quitOnMainWindowCloseKey());
    }

    QString inTestFolder(const QString& name) const { return m_folder.filePath(name); }

    // "Family", an empty library, iPhoto's current one, in the catalogue.
    std::shared_ptr<VLLibrary> addFamily()
    {
        fixtures::LibraryDescription family;
        family.name = QStringLiteral("Family");
        family.extension = QStringLiteral("photolibrary");
        const QString where = m_folder.filePath(QStringLiteral("Libraries"));
        QDir().mkpath(where);
        const QString path = fixtures::LibraryBuilder::build(family, where).path;
        fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml,
                                 {{"RootDirectory", platform::Value(path)}});
        auto library = VLLibrary::create(path);
        m_manager->addLibrary(library);
        return library;
    }

    std::unique_ptr<fixtures::ScopedUserFolders> m_user;
    std::shared_ptr<VLLibraryManager> m_manager;
    std::shared_ptr<VLMainWindowController> m_controller;
    std::vector<std::shared_ptr<TestTask>> m_tasks;
    int m_quits = 0;
};

// Whether the application may quit, one window per row. Each row makes its
// rows of the list, answers the questions it expects in order, and checks
// the immediate answer, the later ones, the questions asked and the tasks.
TEST_F(MainWindowBehaviour, quittingAsksAboutRunningTasks)
{
    struct Row {
        const char* what;
        std::function<void(MainWindowBehaviour&, std::vector<std::shared_ptr<QuitTestItem>>&)> make;
        std::vector<QString> buttons;  // the answers, in order
        int immediate;
        std::vector<int> later;
        std::vector<QString> questions;  // the questions' texts, in order
        std::vector<bool> cancelled;     // per item made
    };
    const auto running = [](std::vector<QString> nouns) {
        return [nouns](MainWindowBehaviour& test, std::vector<std::shared_ptr<QuitTestItem>>& items) {
            for (const QString& noun : nouns)
                items.push_back(test.runningTask(noun));
        };
    };
    const std::vector<Row> rows = {
        {"no task: quit at once", [](auto&, auto&) {}, {}, 1, {}, {}, {}},
        {"a running task is asked about; keeping it keeps the application",
         running({QStringLiteral("photo copy")}), {QStringLiteral("Continue Photo Copy")}, 2, {0},
         {QStringLiteral("Cancel photo copy")}, {false}},
        {"two running tasks are asked about in turn; quit once both are cancelled",
         running({QStringLiteral("photo copy"), QStringLiteral("library merge")}),
         {QStringLiteral("Cancel Photo Copy"), QStringLiteral("Cancel Library Merge")}, 2, {1},
         {QStringLiteral("Cancel photo copy"), QStringLiteral("Cancel library merge")}, {true, true}},
        {"cancelling the first and keeping the second keeps the application",
         running({QStringLiteral("photo copy"), QStringLiteral("library merge")}),
         {QStringLiteral("Cancel Photo Copy"), QStringLiteral("Continue Library Merge")}, 2, {0},
         {QStringLiteral("Cancel photo copy"), QStringLiteral("Cancel library merge")}, {true, false}},
        {"a task already cancelling is waited for without a question",
         [](MainWindowBehaviour& test, auto& items) {
             items.push_back(test.runningTask(QStringLiteral("photo copy")));
             // Its end reaches the row from the loop, after the question below.
             items.back()->cancelWithUserConfirmation(false);
             ASSERT_EQ(items.back()->listItemState(), 1);
         },
         {}, 2, {1}, {}, {true}},
        {"finished rows are passed over, also ones that always answer they can cancel",
         [](MainWindowBehaviour& test, auto& items) {
             for (const bool always : {false, true}) {
                 auto item = std::make_shared<QuitTestItem>();
                 item->setName(QStringLiteral("Finished"));
                 item->alwaysCancellable = always;
                 item->setListItemState(2);
                 test.m_controller->addListItem(item, false);
                 items.push_back(item);
             }
             // A finished copy of a library still answers that it can cancel.
             const auto copy = VLDuplicateLibraryListItem::create(test.addFamily(),
                                                                  test.inTestFolder(QStringLiteral("Copy")));
             copy->setListItemState(2);
             ASSERT_TRUE(copy->canCancel());
             test.m_controller->addListItem(copy, false);
         },
         {}, 1, {}, {}, {false, false}},
        {"a task that cannot be cancelled does not hold quitting up",
         [](MainWindowBehaviour& test, auto& items) {
             items.push_back(test.runningTask(QStringLiteral("photo copy")));
             items.back()->cancellable = false;
         },
         {}, 1, {}, {}, {false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        openWindow();
        std::vector<std::shared_ptr<QuitTestItem>> items;
        row.make(*this, items);
        ASSERT_FALSE(HasFatalFailure());
        ModalTestHook hook;
        for (const QString& button : row.buttons)
            hook.enqueue(ModalAnswer::button(button));
        std::vector<int> answers;
        EXPECT_EQ(askToQuit(answers), row.immediate);
        if (row.immediate == 2) {
            // The first question is asked about the first row that can be
            // cancelled, selected for the user to see.
            if (!row.questions.empty()) {
                EXPECT_EQ(m_controller->selectedListItem(), items.front());
            }
            EXPECT_TRUE(platform::runMainLoopUntil([&] { return !answers.empty(); }, Patience));
        }
        settle();
        EXPECT_EQ(answers, row.later);
        std::vector<QString> questions;
        for (const platform::ModalRecord& record : hook.records())
            questions.push_back(record.messageText);
        EXPECT_EQ(questions, row.questions);
        for (std::size_t i = 0; i < items.size() && i < row.cancelled.size(); ++i) {
            const auto task = taskOf(items[i]);
            EXPECT_EQ(task && task->isCancelled(), row.cancelled[i]) << "row " << i;
            if (task && !row.cancelled[i]) {
                EXPECT_FALSE(task->isFinished()) << "row " << i << " keeps running";
            }
        }
        closeWindow();
    }
}

// Closing the window: without "quitOnMainWindowClose" it closes and the
// application stays; with it, a running task is asked about first, the
// window stays open while the task is cancelled and closes once it has
// ended, and the application is asked to quit.
TEST_F(MainWindowBehaviour, closingTheWindow)
{
    struct Row {
        const char* what;
        bool quitOnClose;
        bool withTask;
        std::optional<QString> answer;
        bool closesAtOnce;
        bool closesLater;
        int quits;
        int closes = 1;  // how often the user closes before answering
    };
    const std::vector<Row> rows = {
        {"off: the window closes, the application stays", false, true, std::nullopt, true, true, 0},
        {"on, no task: the window closes and the application quits", true, false, std::nullopt, true, true, 1},
        {"on, a running task cancelled: closes once it has ended, then quits", true, true,
         QStringLiteral("Cancel Photo Copy"), false, true, 1},
        {"on, a running task kept: the window stays open", true, true, QStringLiteral("Continue Photo Copy"), false,
         false, 0},
        {"on, closed twice while the question is open: asked once, quits once", true, true,
         QStringLiteral("Cancel Photo Copy"), false, true, 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_quits = 0;
        setQuitOnClose(row.quitOnClose);
        openWindow();
        std::shared_ptr<QuitTestItem> item;
        if (row.withTask)
            item = runningTask(QStringLiteral("photo copy"));
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        if (row.answer)
            hook.enqueue(ModalAnswer::button(*row.answer));
        QWidget* window = m_controller->window();
        for (int i = 0; i < row.closes; ++i) {
            EXPECT_EQ(window->close(), row.closesAtOnce);
            EXPECT_EQ(window->isVisible(), !row.closesAtOnce);
        }
        if (row.answer) {
            EXPECT_TRUE(platform::runMainLoopUntil([&] { return hook.records().size() == 1 && hook.records()[0].returnCode; },
                                                   Patience));
            if (row.closesLater) {
                EXPECT_TRUE(platform::runMainLoopUntil([&] { return !window->isVisible(); }, Patience));
                EXPECT_EQ(item->listItemState(), 2) << "closed only after the task ended";
            }
        }
        settle();
        EXPECT_EQ(window->isVisible(), !row.closesLater);
        EXPECT_EQ(m_quits, row.quits);
        EXPECT_EQ(hook.records().size(), row.answer ? 1u : 0u);
        closeWindow();
    }
}

// The list's divider stays between 200 and 400 points and leaves the pane
// its minimum width; the source column's divider keeps the list 250 points
// high and stays 150 points above the bottom; a shrinking window narrows the
// list before the pane.
TEST_F(MainWindowBehaviour, theDividersKeepTheirLimits)
{
    openWindow(1000, 640);
    platform::SplitView* main = m_controller->mainSplitView();
    platform::SplitView* source = m_controller->sourceSplitView();
    const int width = m_controller->mainWindow()->centralWidget()->width();
    ASSERT_EQ(main->width(), width);
    auto wide = std::make_shared<WidePaneItem>();
    wide->setName(QStringLiteral("Wide"));

    struct Row {
        const char* what;
        platform::SplitView* splitView;
        double paneMinimum;
        int proposed;
        int expected;
    };
    const std::vector<Row> rows = {
        {"the list is 200 points wide at least", main, 0, 120, 200},
        {"and 400 at most", main, 0, 650, 400},
        {"in between the divider goes where it is dragged", main, 0, 310, 310},
        {"a pane that needs width stops the divider earlier", main, width - 300.0, 390, 300},
        {"the list keeps 250 points of height", source, 0, 100, 250},
        {"the divider stays 150 points above the bottom", source, 0, source->height() - 20, source->height() - 150},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        paneMinimumWidth() = row.paneMinimum;
        if (row.paneMinimum > 0 && m_controller->selectedListItem() != wide) {
            m_controller->addListItem(wide, true);
            settle();
        }
        EXPECT_EQ(row.splitView->constrainedPositionOfDividerAtIndex(row.proposed, 0), row.expected);
        row.splitView->setPositionOfDividerAtIndex(row.proposed, 0);
        settle();
        EXPECT_EQ(row.splitView->positionOfDividerAtIndex(0), row.expected);
    }

    // Shrinking below the pane's minimum: the list gives up the width.
    paneMinimumWidth() = 500;
    m_controller->recalculateMinimumWindowSize();
    main->setPositionOfDividerAtIndex(300, 0);
    settle();
    ASSERT_EQ(main->positionOfDividerAtIndex(0), 300);
    QWidget* window = m_controller->window();
    const int frameExtra = window->width() - width;
    window->resize(760 + frameExtra, window->height());
    settle();
    ASSERT_EQ(main->width(), 760);
    EXPECT_EQ(main->widget(1)->width(), 500) << "the pane keeps its minimum";
    EXPECT_EQ(main->widget(0)->width(), 760 - 500 - main->dividerThickness()) << "the list is narrower";

    // Growing again gives the room to the pane; the list keeps its width.
    window->resize(1000 + frameExtra, window->height());
    settle();
    EXPECT_EQ(main->widget(0)->width(), 760 - 500 - main->dividerThickness());
    EXPECT_EQ(main->widget(1)->width(), 1000 - main->widget(0)->width() - main->dividerThickness());
}

// The info pane's title bar is a grip of the divider above it: its rectangle
// in the source column, and dragging it moves the divider.
TEST_F(MainWindowBehaviour, theInfoPanesTitleBarDragsTheDivider)
{
    openWindow(1000, 700);
    platform::SplitView* source = m_controller->sourceSplitView();
    const auto info = m_controller->infoController();
    QLabel* title = info->titleBackgroundView();
    ASSERT_TRUE(title);
    const QRect grip = m_controller->splitViewAdditionalEffectiveRectOfDividerAtIndex(*source, 0);
    EXPECT_EQ(grip, QRect(info->view()->mapTo(source, info->titleRect().topLeft()), info->titleRect().size()));
    EXPECT_TRUE(grip.intersects(QRect(title->mapTo(source, QPoint(0, 0)), title->size())));
    EXPECT_TRUE(m_controller->splitViewAdditionalEffectiveRectOfDividerAtIndex(*m_controller->mainSplitView(), 0).isNull())
        << "the list has no drag handle of its own";

    source->setPositionOfDividerAtIndex(400, 0);
    settle();
    ASSERT_EQ(source->positionOfDividerAtIndex(0), 400);
    // Pressed on the title bar and moved 40 points up.
    const QPoint start = title->rect().center();
    const QPoint global = title->mapToGlobal(start);
    QMouseEvent press(QEvent::MouseButtonPress, start, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &press);
    QMouseEvent move(QEvent::MouseMove, start - QPoint(0, 40), global - QPoint(0, 40), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(title, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, start - QPoint(0, 40), global - QPoint(0, 40), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(title, &release);
    settle();
    EXPECT_EQ(source->positionOfDividerAtIndex(0), 360);
}

// The list's accessors and the pane's request to add a row, and the Sort and
// Show menus following the pane, one row each on one window.
TEST_F(MainWindowBehaviour, theListsAccessors)
{
    const auto family = addFamily();
    openWindow();
    ASSERT_EQ(m_controller->selectedListItem(), family) << "the active library is selected";
    int selectionNotices = 0;
    const platform::ObservationToken watching = platform::observe(
        *m_controller, QStringLiteral("selectedListItem"), platform::ObservingOption::New,
        [&](platform::Object&, const platform::KeyValueChange&) { ++selectionNotices; });
    const auto rowsNamed = [&] {
        QStringList names;
        for (const auto& item : m_controller->allListItems())
            if (!item->isGroup())
                names << item->name();
        return names;
    };
    const auto row = [](const QString& name) {
        auto item = std::make_shared<QuitTestItem>();
        item->setName(name);
        item->setGroupIdentifier(QStringLiteral("Operations"));
        return item;
    };
    auto* menuItem = new QAction(m_controller->window());
    auto& menuValidation = platform::UserInterfaceItem::of(menuItem);
    auto* toolbarItem = new platform::ToolbarItem(QStringLiteral("openLibrary"), m_controller->window());
    toolbarItem->setLabel(QStringLiteral("As it was"));
    auto& toolbarValidation = platform::UserInterfaceItem::of(toolbarItem);

    struct Row {
        const char* what;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"a row added without selecting goes last and leaves the selection",
         [&] {
             m_controller->addListItem(row(QStringLiteral("Copy")), false);
             EXPECT_EQ(rowsNamed(), (QStringList{QStringLiteral("Family"), QStringLiteral("Copy")}));
             EXPECT_EQ(m_controller->selectedListItem(), family);
             EXPECT_EQ(m_controller->selectedLibrary(), family);
             EXPECT_EQ(selectionNotices, 0);
         }},
        {"a row added selected goes last and is the selection; a task is no library",
         [&] {
             const auto merge = row(QStringLiteral("Merge"));
             m_controller->addListItem(merge, true);
             EXPECT_EQ(rowsNamed().back(), QStringLiteral("Merge"));
             EXPECT_EQ(m_controller->selectedListItem(), merge);
             EXPECT_EQ(m_controller->selectedLibrary(), nullptr);
             EXPECT_EQ(selectionNotices, 1);
         }},
        {"the pane's request adds the row, selected when it asks, and answers yes",
         [&] {
             const auto compare = row(QStringLiteral("Compare"));
             EXPECT_TRUE(m_controller->contentViewController(*m_controller->contentController(), compare, true));
             EXPECT_EQ(rowsNamed().back(), QStringLiteral("Compare"));
             EXPECT_EQ(m_controller->selectedListItem(), compare);
             const auto test = row(QStringLiteral("Test"));
             EXPECT_TRUE(m_controller->contentViewController(*m_controller->contentController(), test, false));
             EXPECT_EQ(rowsNamed().back(), QStringLiteral("Test"));
             EXPECT_EQ(m_controller->selectedListItem(), compare);
         }},
        {"selecting a library through the window selects it in the list and tells observers",
         [&] {
             const int before = selectionNotices;
             m_controller->setSelectedListItem(family);
             EXPECT_EQ(m_controller->libraryListController()->selectedListItem(), family);
             EXPECT_EQ(m_controller->selectedLibrary(), family);
             EXPECT_EQ(selectionNotices, before + 1);
         }},
        {"the open command names the library chosen; a toolbar item says \"Open iPhoto\"",
         [&] {
             m_controller->setSelectedListItem(family);
             EXPECT_TRUE(m_controller->validate_openLibrary(&menuValidation));
             EXPECT_EQ(menuItem->text(), QStringLiteral("Open Library “Family”"));
             EXPECT_TRUE(m_controller->validate_openLibrary(&toolbarValidation));
             EXPECT_EQ(toolbarItem->label(), QStringLiteral("Open iPhoto"));
         }},
        {"with a task chosen the menu item says \"Open Library\" and the toolbar item stays as it was",
         [&] {
             m_controller->setSelectedListItem(m_controller->allListItems().back());
             toolbarItem->setLabel(QStringLiteral("As it was"));
             EXPECT_TRUE(m_controller->validate_openLibrary(&menuValidation));
             EXPECT_EQ(menuItem->text(), QStringLiteral("Open Library"));
             EXPECT_TRUE(m_controller->validate_openLibrary(&toolbarValidation));
             EXPECT_EQ(toolbarItem->label(), QStringLiteral("As it was"));
         }},
        {"a new Sort or Show item takes the pane as its submenu's delegate, the old one loses it",
         [&] {
             const auto pane = std::dynamic_pointer_cast<platform::MenuDelegate>(m_controller->contentController());
             ASSERT_TRUE(pane);
             QAction* oldSort = m_controller->sortMenuItem();
             QAction* oldShow = m_controller->showMenuItem();
             ASSERT_TRUE(oldSort && oldShow);
             auto* sortMenu = new QMenu(m_controller->window());
             auto* showMenu = new QMenu(m_controller->window());
             m_controller->setSortMenuItem(sortMenu->menuAction());
             m_controller->setShowMenuItem(showMenu->menuAction());
             EXPECT_EQ(platform::MenuDelegate::of(sortMenu), pane);
             EXPECT_EQ(platform::MenuDelegate::of(showMenu), pane);
             EXPECT_EQ(platform::MenuDelegate::of(oldSort->menu()), nullptr);
             EXPECT_EQ(platform::MenuDelegate::of(oldShow->menu()), nullptr);
             // And the next pane follows on the new items.
             m_controller->setSelectedListItem(family);
             settle();
             const auto next = std::dynamic_pointer_cast<platform::MenuDelegate>(m_controller->contentController());
             EXPECT_NE(next, pane);
             EXPECT_EQ(platform::MenuDelegate::of(sortMenu), next);
             EXPECT_EQ(platform::MenuDelegate::of(showMenu), next);
         }},
    };
    for (const Row& step : rows) {
        SCOPED_TRACE(step.what);
        step.check();
        settle();
    }
}

// The cancel question of a running copy, shown when quitting.
TEST_F(MainWindowBehaviour, screenshotOfTheQuestionWhenQuitting)
{
    const testsupport::ScreenshotLook look;
    // The row shows the general task pane, as a running copy would.
    struct GeneralPane {
        GeneralPane() { setPane(VLSimpleOperationViewController::staticClass()); }
        ~GeneralPane() { setPane(WideContentPane::staticClass()); }
        static void setPane(const VLContentViewControllerClass& pane)
        {
            VLContentViewController::setViewControllerClass(pane, QuitTestItem::staticClass());
        }
    } generalPane;
    addFamily();
    openWindow(1100, 700);
    const auto copy = runningTask(QStringLiteral("photo copy"));
    copy->setName(QStringLiteral("Copying photos to Family"));
    taskOf(copy)->setLocalizedTitle(QStringLiteral("Copying photos to Family"));

    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    std::vector<int> answers;
    ASSERT_EQ(askToQuit(answers), 2);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return hook.records().size() == 1; }, Patience));
    settle();
    QWidget* sheet = platform::Application::shared().attachedSheet(m_controller->window());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(m_controller->selectedListItem(), copy);
    EXPECT_FALSE(testsupport::writeScreenshot(m_controller->window(), QStringLiteral("quit-with-task")).isEmpty());

    QPushButton* keep = nullptr;
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Continue Photo Copy"))
            keep = button;
    ASSERT_TRUE(keep);
    keep->click();
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return !answers.empty(); }, Patience));
    EXPECT_EQ(answers, std::vector<int>{0});
}

} // namespace vlmainwindowbehaviourtest
