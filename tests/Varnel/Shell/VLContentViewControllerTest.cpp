// The content-pane registry and a content pane passing on what its selected
// tab's pane offers: lookups along the class chain, the forwarded keys and
// their change notices, the view state kept per item, the search filter, the
// Sort and Show menus, and the simple task pane's handling of a task's end.

#include "ContentPaneTestSupport.h"

#include "Varnel/Source/Shell/VLProgressViewController.h"
#include "Varnel/Source/Shell/VLSimpleOperationViewController.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "support/TestSupport.h"

#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace vlcontentviewcontrollertest {

using namespace contentpanetest;
using platform::Value;

// ---- list items of classes of their own

class CopyItem : public VLListItem
{
    PLATFORM_OBJECT(CopyItem, VLListItem)
};
class AlbumCopyItem : public CopyItem
{
    PLATFORM_OBJECT(AlbumCopyItem, CopyItem)
};
class UnregisteredItem : public VLListItem
{
    PLATFORM_OBJECT(UnregisteredItem, VLListItem)
};
class ReplacedItem : public VLListItem
{
    PLATFORM_OBJECT(ReplacedItem, VLListItem)
};

// ---- tab panes

// A stage that takes part in everything: a title, a button, searching,
// sorting, zooming and view modes. Its zoom is part of its view state.
class StagePane : public ZRViewController,
                  public VLHeaderInfo,
                  public VLHeaderRightButtons,
                  public VLSearchable,
                  public VLSortable,
                  public VLZoomable,
                  public VLViewMode,
                  public VLStatusMessage
{
    PLATFORM_OBJECT(StagePane, ZRViewController)

public:
    using ZRViewController::ZRViewController;

    QString headerTitle() const override { return m_title; }
    void setHeaderTitle(const QString& title) { assignObserved(m_title, title, QStringLiteral("headerTitle")); }
    std::vector<std::shared_ptr<platform::BarButtonItem>> rightBarButtonItems() const override
    {
        return {m_merge};
    }
    platform::PredicatePtr filterPredicate() const override { return m_filter; }
    void setFilterPredicate(const platform::PredicatePtr& predicate) override { m_filter = predicate; }
    QStringList availableSortKeys() const override { return sortKeys; }
    QString localizedTitleForKey(const QString& key) const override { return key.toUpper(); }
    float zoomValue() const override { return m_zoom; }
    void setZoomValue(float zoom) override { assignObserved(m_zoom, zoom, QStringLiteral("zoomValue")); }
    std::int32_t viewMode() const override { return 2; }
    void setViewMode(std::int32_t) override {}
    QString statusMessage() const override { return QStringLiteral("3 photos"); }
    QStringList viewStatePropertyKeyPaths() const override { return {QStringLiteral("zoomValue")}; }

    QStringList sortKeys;

private:
    QString m_title = QStringLiteral("Family — Setup");
    std::shared_ptr<platform::BarButtonItem> m_merge =
        platform::BarButtonItem::create(QStringLiteral("Merge"), platform::BarButtonStyle::Plain, nullptr,
                                        QStringLiteral("merge:"));
    platform::PredicatePtr m_filter;
    float m_zoom = 1.0f;
};

// A stage that takes part in nothing.
class PlainPane : public ZRViewController
{
    PLATFORM_OBJECT(PlainPane, ZRViewController)

public:
    using ZRViewController::ZRViewController;
};

// A task pane with two stages, "setup" selected first, as the task panes
// select their first stage in zr_viewDidLoad().
class TwoStagePane : public VLContentViewController
{
    PLATFORM_OBJECT_WITH_CLASS(TwoStagePane, VLContentViewController, VLContentViewControllerClass)

public:
    using VLContentViewController::VLContentViewController;

    std::shared_ptr<StagePane> stage() const { return std::dynamic_pointer_cast<StagePane>(currentViewController()); }
    void select(const char* identifier) { setSelectedTabItem(tabItemForIdentifier(QString::fromLatin1(identifier))); }

protected:
    void zr_viewDidLoad() override
    {
        VLContentViewController::zr_viewDidLoad();
        addTabItem(ZRTabViewItem::create<StagePane>(QStringLiteral("setup")));
        addTabItem(ZRTabViewItem::create<PlainPane>(QStringLiteral("log")));
        select("setup");
    }
};

class OtherPane : public VLContentViewController
{
    PLATFORM_OBJECT_WITH_CLASS(OtherPane, VLContentViewController, VLContentViewControllerClass)

public:
    using VLContentViewController::VLContentViewController;
};

// Counts the notices of one key of an object, before and after.
struct NoticeCounter
{
    NoticeCounter(platform::Object& object, const QString& key)
        : token(platform::observe(object, key, platform::ObservingOption::Prior,
                                  [this](platform::Object&, const platform::KeyValueChange& change) {
                                      ++(change.isPrior ? before : after);
                                  }))
    {
    }
    int before = 0;
    int after = 0;
    platform::ObservationToken token;
};

Value itemValue(const std::shared_ptr<VLListItem>& item)
{
    return Value(std::static_pointer_cast<platform::Object>(item));
}

} // namespace vlcontentviewcontrollertest

using namespace vlcontentviewcontrollertest;

const platform::Class& vlcontentviewcontrollertest::CopyItem::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CopyItem>(QStringLiteral("TestCopyItem")));
    return cls;
}
const platform::Class& vlcontentviewcontrollertest::AlbumCopyItem::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<AlbumCopyItem>(QStringLiteral("TestAlbumCopyItem")));
    return cls;
}
const platform::Class& vlcontentviewcontrollertest::UnregisteredItem::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<UnregisteredItem>(QStringLiteral("TestUnregisteredItem")));
    return cls;
}
const platform::Class& vlcontentviewcontrollertest::ReplacedItem::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<ReplacedItem>(QStringLiteral("TestReplacedItem")));
    return cls;
}
const platform::Class& vlcontentviewcontrollertest::StagePane::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<StagePane>(QStringLiteral("TestStagePane"))
            .attribute<&StagePane::headerTitle>(QStringLiteral("headerTitle"))
            .attribute<&StagePane::zoomValue, &StagePane::setZoomValue>(QStringLiteral("zoomValue"))
            .manualNotification(QStringLiteral("zoomValue")));
    return cls;
}
const platform::Class& vlcontentviewcontrollertest::PlainPane::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<PlainPane>(QStringLiteral("TestPlainPane")));
    return cls;
}
const VLContentViewControllerClass& vlcontentviewcontrollertest::TwoStagePane::staticClass()
{
    static const VLContentViewControllerClassOf<TwoStagePane> cls(
        platform::ClassBuilder<TwoStagePane>(QStringLiteral("TestTwoStagePane")));
    return cls;
}
const VLContentViewControllerClass& vlcontentviewcontrollertest::OtherPane::staticClass()
{
    static const VLContentViewControllerClassOf<OtherPane> cls(
        platform::ClassBuilder<OtherPane>(QStringLiteral("TestOtherPane")));
    return cls;
}

// The registry's and the content pane's edge cases, one row each.
TEST(VLContentViewController, edgeCases)
{
    startShell();
    VLContentViewController::setViewControllerClass(TwoStagePane::staticClass(), CopyItem::staticClass());

    const struct
    {
        const char* what;
        std::function<void()> check;
    } rows[] = {
        {"an item class without a registration gets its nearest superclass's; a subclass's registration wins",
         [] {
             using R = VLContentViewController;
             EXPECT_EQ(R::viewControllerClassForListItemClass(&UnregisteredItem::staticClass()),
                       &VLSimpleOperationViewController::staticClass());
             EXPECT_EQ(R::viewControllerClassForListItemClass(&AlbumCopyItem::staticClass()),
                       &TwoStagePane::staticClass());
             R::setViewControllerClass(OtherPane::staticClass(), AlbumCopyItem::staticClass());
             EXPECT_EQ(R::viewControllerClassForListItemClass(&AlbumCopyItem::staticClass()),
                       &OtherPane::staticClass());
             EXPECT_EQ(R::viewControllerClassForListItemClass(&CopyItem::staticClass()), &TwoStagePane::staticClass());
             EXPECT_EQ(R::viewControllerClassForListItemClass(&VLOperation::staticClass()), nullptr)
                 << "outside the list items' tree";
             EXPECT_EQ(R::viewControllerClassForListItemClass(nullptr), nullptr);
             // The class object makes panes of its class.
             const auto made = R::viewControllerClassForListItemClass(&CopyItem::staticClass())
                                   ->makeWithWindowController(nullptr);
             EXPECT_NE(std::dynamic_pointer_cast<TwoStagePane>(made), nullptr);
         }},
        {"a second registration for a class replaces the first",
         [] {
             VLContentViewController::setViewControllerClass(TwoStagePane::staticClass(), ReplacedItem::staticClass());
             VLContentViewController::setViewControllerClass(OtherPane::staticClass(), ReplacedItem::staticClass());
             EXPECT_EQ(VLContentViewController::viewControllerClassForListItemClass(&ReplacedItem::staticClass()),
                       &OtherPane::staticClass());
         }},
        {"leaving a titled tab for one without a title clears the title, with a notice, and the bar follows",
         [] {
             PaneWindow window;
             auto pane = std::make_shared<TwoStagePane>(window.windowController);
             window.show(pane, std::make_shared<CopyItem>());
             EXPECT_EQ(pane->headerTitle(), QStringLiteral("Family — Setup"));
             EXPECT_EQ(window.header->headerTitle(), QStringLiteral("Family — Setup"));
             ASSERT_EQ(window.header->rightButtons().size(), 1u);
             NoticeCounter title(*pane, QStringLiteral("headerTitle"));
             std::vector<QString> seenAfter;
             auto reader = platform::observe(*pane, QStringLiteral("headerTitle"), {},
                                             [&](platform::Object&, const platform::KeyValueChange&) {
                                                 seenAfter.push_back(pane->headerTitle());
                                             });
             pane->select("log");
             EXPECT_TRUE(pane->headerTitle().isNull());
             EXPECT_GE(title.before, 1);
             EXPECT_GE(title.after, 1);
             ASSERT_FALSE(seenAfter.empty());
             EXPECT_TRUE(seenAfter.back().isNull()) << "observers read the new tab's title";
             EXPECT_EQ(window.header->headerTitle(), QString());
             EXPECT_TRUE(window.header->rightButtons().empty());
             EXPECT_TRUE(pane->rightBarButtonItems().empty());
             EXPECT_TRUE(pane->statusMessage().isNull());
         }},
        {"another item of the same class keeps the pane; each item keeps its own view state",
         [] {
             PaneWindow window;
             auto pane = std::make_shared<TwoStagePane>(window.windowController);
             const auto first = std::make_shared<CopyItem>();
             const auto second = std::make_shared<CopyItem>();
             window.show(pane, first);
             pane->stage()->setZoomValue(3.0f);
             pane->setRepresentedObject(itemValue(second));
             EXPECT_FALSE(first->savedViewState().empty()) << "the first item got its state";
             pane->setZoomValue(5.0f);
             pane->setRepresentedObject(itemValue(first));
             EXPECT_EQ(pane->zoomValue(), 3.0f);
             // A stage not on screen keeps the item's state too.
             pane->select("log");
             pane->setRepresentedObject(itemValue(second));
             pane->select("setup");
             EXPECT_EQ(pane->zoomValue(), 5.0f);
             EXPECT_EQ(pane->listItem(), second);
         }},
        {"with a filter set, a searchable tab selected later receives it",
         [] {
             PaneWindow window;
             auto pane = std::make_shared<TwoStagePane>(window.windowController);
             window.show(pane, std::make_shared<CopyItem>());
             pane->select("log");
             EXPECT_FALSE(pane->canSearch());
             const platform::PredicatePtr filter = platform::predicateWithFormat(QStringLiteral("name CONTAINS 'Rome'"));
             pane->setFilterPredicate(filter);
             pane->select("setup");
             EXPECT_TRUE(pane->canSearch());
             ASSERT_NE(pane->stage(), nullptr);
             EXPECT_EQ(pane->stage()->filterPredicate(), filter);
             pane->setFilterPredicate(nullptr);
             EXPECT_EQ(pane->stage()->filterPredicate(), nullptr) << "a searchable tab on screen gets it at once";
         }},
        {"a tab without sort keys leaves the Sort menu as it was",
         [] {
             PaneWindow window;
             auto pane = std::make_shared<TwoStagePane>(window.windowController);
             window.show(pane, std::make_shared<CopyItem>());
             QMenu menu;
             menu.addAction(QStringLiteral("Name"));
             EXPECT_FALSE(pane->buildSortMenu(menu));
             ASSERT_EQ(menu.actions().size(), 1);
             EXPECT_EQ(menu.actions().front()->text(), QStringLiteral("Name"));
             pane->select("log");
             EXPECT_FALSE(pane->buildSortMenu(menu));
             EXPECT_EQ(menu.actions().size(), 1);
         }},
        {"view mode and zoom are 0 while the tab offers neither, and setting them does nothing",
         [] {
             PaneWindow window;
             auto pane = std::make_shared<TwoStagePane>(window.windowController);
             window.show(pane, std::make_shared<CopyItem>());
             pane->select("log");
             EXPECT_FALSE(pane->canZoom());
             EXPECT_FALSE(pane->canChangeViewMode());
             EXPECT_EQ(pane->zoomValue(), 0.0f);
             EXPECT_EQ(pane->viewMode(), 0);
             EXPECT_EQ(pane->minimumSize(), QSizeF(0, 0));
             pane->setZoomValue(4.0f);
             pane->setViewMode(1);
             pane->select("setup");
             EXPECT_EQ(pane->zoomValue(), 1.0f) << "the zoom set meanwhile went nowhere";
             EXPECT_EQ(pane->viewMode(), 2);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.check();
    }
}

// Changes inside the tab's pane reach observers of the content pane, also for
// the tab that the pane selected while its view loaded.
TEST(VLContentViewController, changesInsideTheFirstTabAreForwarded)
{
    PaneWindow window;
    auto pane = std::make_shared<TwoStagePane>(window.windowController);
    window.show(pane, std::make_shared<CopyItem>());
    NoticeCounter title(*pane, QStringLiteral("headerTitle"));
    NoticeCounter zoom(*pane, QStringLiteral("zoomValue"));
    pane->stage()->setHeaderTitle(QStringLiteral("Family — Preview"));
    pane->stage()->setZoomValue(2.0f);
    EXPECT_EQ(title.before, 1);
    EXPECT_EQ(title.after, 1);
    EXPECT_EQ(zoom.after, 1);

    // After a round trip the new pane is forwarded, the old one no longer.
    const std::weak_ptr<StagePane> old = pane->stage();
    pane->select("log");
    pane->select("setup");
    EXPECT_TRUE(old.expired());
    const int before = title.after;
    pane->stage()->setHeaderTitle(QStringLiteral("Family — Log"));
    EXPECT_EQ(title.after, before + 1);
    EXPECT_EQ(window.header->headerTitle(), QStringLiteral("Family — Log")) << "the window follows the notice";
}

// The Sort menu from the tab's keys, rebuilt through the menu delegate when
// the submenu opens; the Show menu only from a pane that builds it.
TEST(VLContentViewController, sortAndShowMenus)
{
    PaneWindow window;
    auto pane = std::make_shared<TwoStagePane>(window.windowController);
    window.show(pane, std::make_shared<CopyItem>());
    pane->stage()->sortKeys = {QStringLiteral("name"), QStringLiteral("date")};

    QMenu viewMenu;
    QMenu sortMenu;
    sortMenu.addAction(QStringLiteral("stale"));
    QAction* sortItem = platform::UserInterfaceItem::makeAction(QStringLiteral("Sort By"),
                                                                QStringLiteral("sortSubmenuAction:"), &viewMenu);
    sortItem->setMenu(&sortMenu);
    viewMenu.addAction(sortItem);
    platform::MenuDelegate::attach(&sortMenu, pane);
    emit sortMenu.aboutToShow();

    const QList<QAction*> items = sortMenu.actions();
    ASSERT_EQ(items.size(), 5);
    const struct
    {
        QString title;
        QString action;
        Value represented;
        std::int64_t tag;
    } expected[] = {
        {QStringLiteral("NAME"), QStringLiteral("changeSortKey:"), Value(QStringLiteral("name")), 0},
        {QStringLiteral("DATE"), QStringLiteral("changeSortKey:"), Value(QStringLiteral("date")), 0},
        {QString(), QString(), Value(), 0},
        {QStringLiteral("Ascending"), QStringLiteral("changeSortAscending:"), Value(), 1},
        {QStringLiteral("Descending"), QStringLiteral("changeSortAscending:"), Value(), 0},
    };
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        if (expected[i].action.isEmpty()) {
            EXPECT_TRUE(items[i]->isSeparator());
            continue;
        }
        const auto* item = platform::UserInterfaceItem::find(items[i]);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(items[i]->text(), expected[i].title);
        EXPECT_EQ(item->action(), expected[i].action);
        EXPECT_EQ(item->representedObject(), expected[i].represented);
        EXPECT_EQ(item->tag(), expected[i].tag);
        EXPECT_EQ(item->target(), nullptr) << "the first responder takes it";
        EXPECT_FALSE(items[i]->isChecked());
        EXPECT_TRUE(items[i]->shortcut().isEmpty());
    }

    // A Show submenu: the tab pane builds none, so it stays as it is.
    QMenu showMenu;
    showMenu.addAction(QStringLiteral("Keywords"));
    QAction* showItem = platform::UserInterfaceItem::makeAction(QStringLiteral("Show"),
                                                                QStringLiteral("showSubmenuAction:"), &viewMenu);
    showItem->setMenu(&showMenu);
    platform::MenuDelegate::attach(&showMenu, pane);
    emit showMenu.aboutToShow();
    EXPECT_EQ(showMenu.actions().size(), 1);
    EXPECT_FALSE(pane->buildShowMenu(showMenu));
}

// With animateSubviews on, the new tab's view slides in from the left;
// turning it off stops the slide with the view in place.
TEST(VLContentViewController, animatedTabChangesSlideInFromTheLeft)
{
    PaneWindow window;
    auto pane = std::make_shared<TwoStagePane>(window.windowController);
    window.show(pane, std::make_shared<CopyItem>());
    EXPECT_FALSE(pane->animateSubviews());
    pane->select("log");
    EXPECT_TRUE(pane->view()->findChildren<QPropertyAnimation*>().isEmpty()) << "off when the pane is made";

    pane->setAnimateSubviews(true);
    pane->select("setup");
    const auto slides = pane->view()->findChildren<QPropertyAnimation*>();
    ASSERT_EQ(slides.size(), 1);
    EXPECT_EQ(slides.front()->targetObject(), pane->stage()->view());
    EXPECT_EQ(slides.front()->propertyName(), QByteArray("pos"));
    EXPECT_EQ(slides.front()->startValue().toPoint(), QPoint(-pane->view()->width(), 0));
    EXPECT_EQ(slides.front()->endValue().toPoint(), QPoint(0, 0));
    EXPECT_EQ(slides.front()->state(), QAbstractAnimation::Running);

    pane->setAnimateSubviews(false);
    EXPECT_EQ(pane->stage()->view()->pos(), QPoint(0, 0));
    EXPECT_TRUE(pane->view()->findChildren<QPropertyAnimation*>().isEmpty());
}

// A represented object of another class fails the pane's assertion and
// leaves the pane as it was.
TEST(VLContentViewController, refusesAnObjectThatIsNoListItem)
{
    PaneWindow window;
    auto pane = std::make_shared<TwoStagePane>(window.windowController);
    const auto item = std::make_shared<CopyItem>();
    window.show(pane, item);
    auto task = std::make_shared<TestTask>();
    EXPECT_THROW(pane->setRepresentedObject(Value(std::static_pointer_cast<platform::Object>(task))),
                 platform::Exception);
    EXPECT_EQ(pane->listItem(), item);
}

// ---- the simple task pane

namespace vlcontentviewcontrollertest {

// A plain task item of the shell: it handles its task's end itself, as task
// items do (state 2, then the completion message), on the main thread.
void completeLikeATaskItem(const std::shared_ptr<VLListItem>& item, const std::shared_ptr<TestTask>& task)
{
    const std::weak_ptr<VLListItem> weakItem = item;
    task->setMainThreadCompletionBlock([weakItem, task] {
        const auto owner = weakItem.lock();
        if (!owner || owner->listItemState() == 2)
            return;
        owner->setListItemState(2);
        owner->displayError(owner->createCompletionErrorWithError(task->operationError()), nullptr);
    });
}

std::shared_ptr<VLListItem> copyPhotosItem(const std::shared_ptr<TestTask>& task,
                                           const std::shared_ptr<VLListItemDelegate>& delegate)
{
    auto item = std::make_shared<VLListItem>();
    item->setName(QStringLiteral("Copy Photos"));
    item->setLocalizedActionNoun(QStringLiteral("photo copy"));
    item->setDelegate(delegate);
    task->setLocalizedTitle(QStringLiteral("Copying photos to Family"));
    item->setOperation(task);
    return item;
}

} // namespace vlcontentviewcontrollertest

// The task's new title, set on its worker thread while it runs, reaches
// observers of the content pane's headerTitle.
TEST(VLSimpleOperationViewController, aRunningTasksNewTitleReachesTheContentPane)
{
    startShell();
    platform::ModalTestHook hook;
    PaneWindow window;
    auto list = std::make_shared<SheetListDelegate>(window.window);
    auto task = std::make_shared<TestTask>([](TestTask& self) {
        self.setLocalizedTitle(QStringLiteral("Copying 30 photos to Family"));
        return platform::ErrorPtr();
    });
    auto item = copyPhotosItem(task, list);
    auto pane = std::make_shared<VLSimpleOperationViewController>(window.windowController);
    window.show(pane, item);
    pump();
    EXPECT_EQ(pane->headerTitle(), QStringLiteral("Copying photos to Family"));
    EXPECT_EQ(window.header->headerTitle(), QStringLiteral("Copying photos to Family"));

    std::vector<QString> heard;
    auto reader = platform::observe(*pane, QStringLiteral("headerTitle"), {},
                                    [&](platform::Object&, const platform::KeyValueChange&) {
                                        EXPECT_TRUE(platform::MainQueue::isMainThread());
                                        heard.push_back(pane->headerTitle());
                                    });
    task->startInBackground();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !heard.empty(); }, Patience));
    EXPECT_EQ(heard.back(), QStringLiteral("Copying 30 photos to Family"));
    task->release();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, Patience));
    pump();
}

// Wherever the user is when a plain task ends, its item reaches state 2 once
// and its completion message is shown once.
TEST(VLSimpleOperationViewController, aTaskEndingIsHandledOnceWhereverTheUserIs)
{
    startShell();
    const struct
    {
        const char* what;
        bool shownWhileEnding;
        bool itemCompletesItself;
    } rows[] = {
        {"ends while its pane is shown, the item completing itself too", true, true},
        {"ends while its pane is shown, only the pane completing it", true, false},
        {"ends while another item is shown, the item completing itself", false, true},
        {"ends while another item is shown, shown later", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        platform::ModalTestHook hook;  // OK on every message
        PaneWindow window;
        auto list = std::make_shared<SheetListDelegate>(window.window);
        auto task = std::make_shared<TestTask>();
        auto item = copyPhotosItem(task, list);
        if (row.itemCompletesItself)
            completeLikeATaskItem(item, task);
        int settings = 0;
        auto stateWatch = platform::observe(*item, QStringLiteral("listItemState"), {},
                                            [&](platform::Object&, const platform::KeyValueChange&) {
                                                settings += item->listItemState() == 2 ? 1 : 0;
                                            });
        auto other = std::make_shared<VLListItem>();
        auto pane = std::make_shared<VLSimpleOperationViewController>(window.windowController);
        window.show(pane, row.shownWhileEnding ? item : other);

        task->startInBackground();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isWaiting(); }, Patience));
        task->release();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience));
        pump();
        pump();
        if (!row.shownWhileEnding) {
            if (row.itemCompletesItself) {
                // The item's completion block runs once the task has finished.
                EXPECT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, Patience));
            } else {
                EXPECT_EQ(item->listItemState(), 0) << "nobody handled it yet";
            }
            pane->setRepresentedObject(itemValue(item));
        }
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, Patience));
        pump();
        pump();
        EXPECT_EQ(settings, 1) << "state 2 once";
        EXPECT_EQ(list->count(0), 1) << "one completion message";
        ASSERT_FALSE(list->shown.empty());
        EXPECT_EQ(list->shown.front()->localizedDescription(), QStringLiteral("Photo Copy complete"));

        // Showing the item again changes nothing.
        pane->setRepresentedObject(itemValue(other));
        pane->setRepresentedObject(itemValue(item));
        pump();
        EXPECT_EQ(list->count(0), 1);
    }
}
