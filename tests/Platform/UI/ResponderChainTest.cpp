// The responder chain, action sending and validation, with responders made
// the way the program makes them: widgets that are platform objects, panes
// that own their views, a window controller threading its panes, and the
// application's delegate.

#include "Platform/UI/Application.h"
#include "Platform/UI/ResponderChain.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/WindowController.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"
#include "support/TestSupport.h"

#include <QtCore/QThread>
#include <QtGui/QAction>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using platform::Application;
using platform::UserInterfaceItem;
using platform::Value;

namespace responderchaintest {

// Who performed which action, in order.
struct Journal
{
    QStringList entries;
};
Journal journal;

// A list that takes "showInfo:" and "duplicate:" itself; it validates
// "duplicate:" by retitling the item and refusing it.
class LibraryList : public QListWidget, public platform::Object
{
    PLATFORM_OBJECT(LibraryList, platform::Object)

public:
    using QListWidget::QListWidget;
    void showInfo(const Value&) { journal.entries.append(QStringLiteral("list showInfo:")); }
    void duplicate(const Value&) { journal.entries.append(QStringLiteral("list duplicate:")); }
    bool validateMenuItem(UserInterfaceItem* item)
    {
        if (item->action() == QLatin1String("duplicate:")) {
            item->setTitle(QStringLiteral("Duplicate 2 Libraries"));
            return false;
        }
        return true;
    }
};

const platform::Class& LibraryList::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<LibraryList>(QStringLiteral("LibraryList"))
                                         .method<&LibraryList::showInfo>(QStringLiteral("showInfo:"))
                                         .method<&LibraryList::duplicate>(QStringLiteral("duplicate:"))
                                         .method<&LibraryList::validateMenuItem>(QStringLiteral("validateMenuItem:")));
    return cls;
}

// A pane whose view holds a plain line edit; it answers "showInfo:" and
// refuses "rename:" through a validator that throws.
class InfoPane : public platform::ViewController
{
    PLATFORM_OBJECT(InfoPane, platform::ViewController)

public:
    explicit InfoPane(QString name)
        : m_name(std::move(name))
    {
    }
    void showInfo(const Value&) { journal.entries.append(m_name + QStringLiteral(" showInfo:")); }
    void rename(const Value&) { journal.entries.append(m_name + QStringLiteral(" rename:")); }
    bool validateUserInterfaceItem(UserInterfaceItem* item)
    {
        if (item->action() == QLatin1String("rename:"))
            throw std::runtime_error("validator failed");
        return true;
    }
    QLineEdit* field = nullptr;

protected:
    void loadView() override
    {
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        field = new QLineEdit(view);
        layout->addWidget(field);
        setView(view);
    }

private:
    QString m_name;
};

const platform::Class& InfoPane::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<InfoPane>(QStringLiteral("InfoPane"))
            .method<&InfoPane::showInfo>(QStringLiteral("showInfo:"))
            .method<&InfoPane::rename>(QStringLiteral("rename:"))
            .method<&InfoPane::validateUserInterfaceItem>(QStringLiteral("validateUserInterfaceItem:")));
    return cls;
}

// The application delegate: takes "showInfo:" and "newLibrary:".
class AppDelegate : public platform::Object
{
    PLATFORM_OBJECT(AppDelegate, platform::Object)

public:
    void showInfo(const Value&) { journal.entries.append(QStringLiteral("delegate showInfo:")); }
    void newLibrary(const Value& sender)
    {
        journal.entries.append(QStringLiteral("delegate newLibrary:"));
        lastSender = sender;
    }
    Value lastSender;
};

const platform::Class& AppDelegate::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<AppDelegate>(QStringLiteral("AppDelegate"))
                                         .method<&AppDelegate::showInfo>(QStringLiteral("showInfo:"))
                                         .method<&AppDelegate::newLibrary>(QStringLiteral("newLibrary:")));
    return cls;
}

// A window with a list and two panes: pane "browser" has its view in the
// window; pane "inspector" has none there and is reached only through the
// window controller's threading (controller -> inspector -> browser).
class ResponderChain : public ::testing::Test
{
protected:
    ResponderChain()
    {
        journal.entries.clear();
        auto* window = new QWidget;
        window->resize(600, 400);
        auto* layout = new QVBoxLayout(window);
        list = new LibraryList(window);
        layout->addWidget(list);
        layout->addWidget(browser->view());
        controller = std::make_shared<platform::WindowController>(window);
        controller->setNextResponder(inspector);
        inspector->setNextResponder(browser);
        delegate = std::make_shared<AppDelegate>();
        Application::shared().setDelegate(delegate);
        window->show();
    }
    ~ResponderChain() override { Application::shared().setDelegate(nullptr); }

    QWidget* window() const { return controller->window(); }

    std::shared_ptr<InfoPane> browser = std::make_shared<InfoPane>(QStringLiteral("browser"));
    std::shared_ptr<InfoPane> inspector = std::make_shared<InfoPane>(QStringLiteral("inspector"));
    std::shared_ptr<platform::WindowController> controller;
    std::shared_ptr<AppDelegate> delegate;
    LibraryList* list = nullptr;
};

// One action from different places: the first responder that answers performs it, once.
TEST_F(ResponderChain, theFirstAnsweringResponderPerformsTheAction)
{
    enum class Focus { List, PaneField, Nowhere };
    const struct
    {
        const char* name;
        Focus focus;
        const char* action;
        bool explicitTarget;
        const char* performed;  // null: nobody
    } rows[] = {
        {"focus in the list", Focus::List, "showInfo:", false, "list showInfo:"},
        {"focus in a pane's field", Focus::PaneField, "showInfo:", false, "browser showInfo:"},
        {"focus nowhere: the threaded panes", Focus::Nowhere, "showInfo:", false, "inspector showInfo:"},
        {"explicit target over the focus", Focus::List, "showInfo:", true, "delegate showInfo:"},
        {"only the delegate answers", Focus::List, "newLibrary:", false, "delegate newLibrary:"},
        {"nobody answers", Focus::List, "frobnicate:", false, nullptr},
        {"an explicit target that does not answer", Focus::List, "duplicate:", true, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        journal.entries.clear();
        switch (row.focus) {
        case Focus::List:
            list->setFocus();
            break;
        case Focus::PaneField:
            browser->field->setFocus();
            break;
        case Focus::Nowhere:
            if (QWidget* focus = window()->focusWidget())
                focus->clearFocus();
            break;
        }
        const QString action = QString::fromLatin1(row.action);
        platform::Object* target = row.explicitTarget ? delegate.get() : nullptr;
        const bool sent = Application::shared().sendAction(action, target, Value(), window());
        EXPECT_EQ(sent, row.performed != nullptr);
        EXPECT_EQ(journal.entries, row.performed ? QStringList{QString::fromLatin1(row.performed)} : QStringList());
        EXPECT_EQ(Application::shared().targetForAction(action, target, window()) != nullptr, row.performed != nullptr);
    }
}

TEST_F(ResponderChain, theChainRunsFromTheFocusToTheDelegateWithoutRepeats)
{
    browser->field->setFocus();
    const platform::ResponderChain chain(window());
    const std::vector<platform::Object*> expected = {browser.get(), controller.get(), inspector.get(),
                                                     &Application::shared(), delegate.get()};
    EXPECT_EQ(chain.responders(), expected)
        << "the browser pane comes once, from its view; the plain field and window name no responder";
}

// Menus validate every item when they open; a validator may retitle while
// the menu is open, refuse, or throw (the item is then disabled).
TEST_F(ResponderChain, aMenuValidatesItsItemsWhenItOpens)
{
    list->setFocus();
    QMenu menu;
    QAction* showInfo = UserInterfaceItem::makeAction(QStringLiteral("Show Info"), QStringLiteral("showInfo:"), &menu);
    QAction* duplicate = UserInterfaceItem::makeAction(QStringLiteral("Duplicate"), QStringLiteral("duplicate:"), &menu);
    QAction* rename = UserInterfaceItem::makeAction(QStringLiteral("Rename"), QStringLiteral("rename:"), &menu);
    QAction* nobody = UserInterfaceItem::makeAction(QStringLiteral("Frobnicate"), QStringLiteral("frobnicate:"), &menu);
    QAction* noAction = UserInterfaceItem::makeAction(QStringLiteral("Nothing"), QString(), &menu);
    for (QAction* action : {showInfo, duplicate, rename, nobody, noAction}) {
        action->setEnabled(!(action == showInfo));
        menu.addAction(action);
    }
    Application::installMenuValidation(&menu, window());

    testsupport::ExpectCaughtExceptions expected;
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return menu.isVisible(); }, 5s));
    EXPECT_TRUE(showInfo->isEnabled());
    EXPECT_FALSE(duplicate->isEnabled()) << "its validator refuses";
    EXPECT_EQ(duplicate->text(), QStringLiteral("Duplicate 2 Libraries")) << "retitled while the menu is open";
    EXPECT_FALSE(rename->isEnabled()) << "its validator threw";
    EXPECT_EQ(expected.count(), 1);
    EXPECT_FALSE(nobody->isEnabled()) << "no responder takes it";
    EXPECT_FALSE(noAction->isEnabled());
    menu.hide();
}

// A triggered item goes through validation first: a refused item never
// reaches its responder, an accepted one arrives with the item as sender.
TEST_F(ResponderChain, triggeringAnItemSendsItsActionOnlyWhenValid)
{
    QAction* newLibrary = UserInterfaceItem::makeAction(QStringLiteral("New Library"), QStringLiteral("newLibrary:"), nullptr);
    std::unique_ptr<QAction> owner(newLibrary);
    UserInterfaceItem& item = UserInterfaceItem::of(newLibrary);
    item.setTag(7);
    item.setTarget(delegate.get());
    newLibrary->trigger();
    ASSERT_EQ(journal.entries, QStringList{QStringLiteral("delegate newLibrary:")});
    const auto* sender = dynamic_cast<UserInterfaceItem*>(delegate->lastSender.object().get());
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->tag(), 7);

    journal.entries.clear();
    QAction* duplicate = UserInterfaceItem::makeAction(QStringLiteral("Duplicate"), QStringLiteral("duplicate:"), nullptr);
    std::unique_ptr<QAction> duplicateOwner(duplicate);
    UserInterfaceItem::of(duplicate).setTarget(list);
    // The list refuses "duplicate:" through validateMenuItem:, but triggering
    // asks validateUserInterfaceItem:, which it lacks: accepted.
    duplicate->trigger();
    EXPECT_EQ(journal.entries, QStringList{QStringLiteral("list duplicate:")});

    journal.entries.clear();
    delegate.reset();
    newLibrary->trigger();
    EXPECT_TRUE(journal.entries.isEmpty()) << "a target that went away takes nothing";
}

TEST(ViewControllers, aViewNamesItsPaneUntilThePaneGoes)
{
    QPointer<QWidget> view;
    {
        auto pane = std::make_shared<platform::ViewController>();
        view = pane->view();
        EXPECT_EQ(platform::responderOfWidget(view), pane.get());
        EXPECT_EQ(pane->window(), nullptr) << "an unplaced view is in no window";
        QWidget window;
        view->setParent(&window);
        EXPECT_EQ(pane->window(), &window);
        view->setParent(nullptr);
    }
    EXPECT_TRUE(view.isNull()) << "the pane deletes its view";
}

// A pane let go of last on a worker (one that held it while telling its
// observers of a change) leaves its view to the main thread: the view names
// no pane from then on and is deleted there, with whatever it owns.
TEST(ViewControllers, aPaneReleasedOnAWorkerHasItsViewDeletedOnTheMainThread)
{
    auto pane = std::make_shared<platform::ViewController>();
    QPointer<QWidget> view = pane->view();
    QWidget window;
    view->setParent(&window);
    std::atomic<QThread*> deletedOn{nullptr};
    QObject::connect(view.data(), &QObject::destroyed, [&deletedOn] { deletedOn = QThread::currentThread(); });

    std::thread worker([held = std::move(pane)]() mutable { held.reset(); });
    worker.join();
    EXPECT_FALSE(view.isNull()) << "nothing of the view went on the worker";
    EXPECT_EQ(platform::responderOfWidget(view), nullptr) << "the view names no pane once its pane is gone";

    EXPECT_TRUE(platform::runMainLoopUntil([&] { return view.isNull(); }, std::chrono::seconds(10)));
    EXPECT_EQ(deletedOn.load(), window.thread());
}

} // namespace responderchaintest
