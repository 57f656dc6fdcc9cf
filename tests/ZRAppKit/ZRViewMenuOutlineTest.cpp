// The view, menu and outline extensions on real widgets offscreen:
// scrolling and frame strings, the zoom effect's window and animation,
// building and tidying menus, and outlines selected by item and restored
// from index paths.

#include "ZRAppKit/ZRMenuAdditions.h"
#include "ZRAppKit/ZROutlineViewAdditions.h"
#include "ZRAppKit/ZRViewAdditions.h"

#include "Platform/UI/TreeController.h"
#include "Platform/UI/TreeModel.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "Platform/Foundation/Class.h"
#include "support/TestSupport.h"
#include "tests/ZRAppKit/OutlineTestAlbum.h"

#include <QtCore/QAbstractAnimation>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QPixmap>
#include <QtTest/qtestspontaneevent.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

namespace zrviewmenuoutlinetest {

using platform::IndexPath;
using platform::TreeController;
using platform::UserInterfaceItem;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

// ---- views

TEST(ZRViewAdditions, scrollingMovesTheScrollAreaThatShowsTheView)
{
    QScrollArea area;
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setFrameShape(QFrame::NoFrame);
    area.resize(200, 100);
    auto* content = new QWidget;
    content->resize(1000, 1000);
    area.setWidget(content);
    area.show();
    const auto origin = [&] {
        return QPoint(area.horizontalScrollBar()->value(), area.verticalScrollBar()->value());
    };

    scrollPointToTopLeft(*content, QPointF(300, 400));
    EXPECT_EQ(origin(), QPoint(300, 400));
    scrollCenteredOnPoint(*content, QPointF(500, 500));
    EXPECT_EQ(origin(), QPoint(400, 450));
    scrollCenteredOnRect(*content, QRectF(600, 700, 40, 20));
    EXPECT_EQ(origin(), QPoint(520, 660));

    QWidget loose;
    loose.resize(50, 50);
    scrollPointToTopLeft(loose, QPointF(10, 10));  // in no scroll area: nothing moves
    EXPECT_EQ(loose.pos(), QPoint(0, 0));
}

TEST(ZRViewAdditions, frameAsStringReadsBack)
{
    QWidget parent;
    auto* view = new QWidget(&parent);
    view->setGeometry(12, 34, 150, 60);
    EXPECT_EQ(frameString(*view), QStringLiteral("{{12, 34}, {150, 60}}"));
    EXPECT_EQ(frameWidth(*view), 150.0f);
    QWidget other(&parent);
    setFrameString(other, frameString(*view));
    EXPECT_EQ(other.geometry(), QRect(12, 34, 150, 60));
    setFrameString(other, QStringLiteral("{{1.4, 2.6}, {10.5, 20}}"));
    EXPECT_EQ(other.geometry(), QRect(1, 3, 11, 20));
}

// Delivers a key event the way input from the window system arrives, so
// that the application's keyboard modifiers follow it.
void pressShift(QWidget* widget, bool down)
{
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                    down ? Qt::ShiftModifier : Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event);
}

TEST(ZRViewAdditions, zoomAnimationWindowAndDuration)
{
    QWidget window;
    window.setGeometry(100, 80, 400, 300);
    window.show();
    QPixmap picture(32, 32);
    picture.fill(Qt::red);
    const QIcon icon(picture);

    const struct
    {
        bool shift;
        int duration;
    } cases[] = {{false, 200}, {true, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift);
        pressShift(&window, c.shift);
        const QPointer<QAbstractAnimation> animation =
            performZoomAnimationFromRect(window, QRectF(10, 20, 40, 40), icon, QSizeF(160, 160));
        pressShift(&window, false);
        ASSERT_TRUE(animation);
        EXPECT_EQ(animation->duration(), c.duration);
        EXPECT_EQ(animation->state(), QAbstractAnimation::Running);

        auto* zoom = qobject_cast<QWidget*>(animation->parent());
        ASSERT_TRUE(zoom);
        EXPECT_TRUE(zoom->isWindow());
        EXPECT_TRUE(zoom->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(zoom->isVisible());
        const QPoint start = window.mapToGlobal(QPoint(10, 20));
        EXPECT_EQ(zoom->geometry(), QRect(start, QSize(40, 40)));

        // From the rectangle to 160 x 160 centred on it, fading out from 0.2.
        animation->setCurrentTime(animation->duration());
        EXPECT_EQ(zoom->geometry(), QRect(start - QPoint(60, 60), QSize(160, 160)));
        EXPECT_NEAR(zoom->windowOpacity(), 0.0, 0.01);
        const QPointer<QWidget> gone = zoom;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(gone) << "the window goes away when the animation ends";
    }
}

// ---- menus

// A responder that takes "open:" and "rename:"; it refuses "rename:".
class MenuTarget : public platform::Object
{
    PLATFORM_OBJECT(MenuTarget, platform::Object)

public:
    void open(const Value&) {}
    void rename(const Value&) {}
    bool validateMenuItem(UserInterfaceItem* item) { return item->action() != QLatin1String("rename:"); }
};

const platform::Class& MenuTarget::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<MenuTarget>(QStringLiteral("ZRMenuTestTarget"))
                                         .method<&MenuTarget::open>(QStringLiteral("open:"))
                                         .method<&MenuTarget::rename>(QStringLiteral("rename:"))
                                         .method<&MenuTarget::validateMenuItem>(QStringLiteral("validateMenuItem:")));
    return cls;
}

// The items as text: titles, "-" for separators.
QStringList itemsOf(const QMenu& menu)
{
    QStringList items;
    for (const QAction* action : menu.actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

void fill(QMenu& menu, const QStringList& items)
{
    for (const QString& item : items) {
        if (item == QLatin1String("-"))
            menu.addSeparator();
        else
            menu.addAction(item);
    }
}

TEST(ZRMenuAdditions, extraSeparatorsGo)
{
    const struct
    {
        QStringList before;
        QStringList after;
    } cases[] = {
        {{"-", "A", "-", "-", "B", "-"}, {"A", "-", "B"}},
        {{"A", "-", "-", "-", "B", "-", "C"}, {"A", "-", "B", "-", "C"}},
        {{"-", "-", "-"}, {}},
        {{"A", "B"}, {"A", "B"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        QMenu menu;
        fill(menu, c.before);
        removeExtraSeparators(menu);
        EXPECT_EQ(itemsOf(menu), c.after) << c.before.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(ZRMenuAdditions, invalidItemsGoAndTheRestKeepTheirOrder)
{
    QWidget window;
    auto target = std::make_shared<MenuTarget>();
    QMenu menu;
    const auto add = [&](const QString& title, const QString& action) {
        QAction* item = UserInterfaceItem::makeAction(title, action, &menu);
        UserInterfaceItem::of(item).setTarget(target.get());
        menu.addAction(item);
        return item;
    };
    add("Open", "open:");
    menu.addSeparator();
    const QPointer<QAction> rename = add("Rename", "rename:");
    add("Nobody Takes This", "noSuchAction:");
    menu.addSeparator();
    add("Open Again", "open:");

    removeInvalidItems(menu, &window);
    EXPECT_EQ(itemsOf(menu), (QStringList{"Open", "-", "-", "Open Again"}));
    removeExtraSeparators(menu);
    EXPECT_EQ(itemsOf(menu), (QStringList{"Open", "-", "Open Again"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(rename) << "removed items the menu owned are deleted";
}

TEST(ZRMenuAdditions, builtFromObjectsAndEmptied)
{
    auto target = std::make_shared<MenuTarget>();
    const ValueArray objects = {
        Value(ValueDictionary{{"name", Value("Rome")}}),
        Value(ValueDictionary{}),                      // no title: empty
        Value(ValueDictionary{{"name", Value::null()}}),
        Value(ValueDictionary{{"name", Value("Paris")}}),
    };
    const std::unique_ptr<QMenu> menu = menuWithTarget(target.get(), "open:", objects, "name");
    EXPECT_TRUE(menu->title().isEmpty());
    EXPECT_EQ(itemsOf(*menu), (QStringList{"Rome", "", "", "Paris"}));
    for (int i = 0; i < 4; ++i) {
        QAction* action = menu->actions()[i];
        const auto& item = UserInterfaceItem::of(action);
        EXPECT_EQ(item.action(), QStringLiteral("open:"));
        EXPECT_EQ(item.target(), target.get());
        EXPECT_EQ(item.representedObject(), objects[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(action->shortcut().isEmpty());
    }

    // Shared items are taken out of the menu, not deleted.
    QAction shared(QStringLiteral("Shared"));
    menu->addAction(&shared);
    const QPointer<QAction> owned = menu->actions().first();
    zr_removeAllItems(*menu);
    EXPECT_TRUE(menu->actions().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(owned);
    EXPECT_EQ(shared.text(), QStringLiteral("Shared"));
}

TEST(ZRMenuAdditions, parentItemIsTheSupermenusItemShowingIt)
{
    QMenu top;
    top.addAction(QStringLiteral("First"));
    QMenu sort(QStringLiteral("Sort By"));
    QAction* shown = top.addMenu(&sort);
    EXPECT_EQ(parentMenuItem(sort), shown);
    EXPECT_EQ(parentMenuItem(top), nullptr);
    QMenu loose;
    EXPECT_EQ(parentMenuItem(loose), nullptr);
}

// ---- outlines

using Album = zrappkittest::OutlineTestAlbum;

// A (A1, A2 (A2a)), B (B1 (B1a)), C in an outline over the tree controller's
// model; A, A2 and B expanded, as the album list leaves them.
class ZROutlineTest : public ::testing::Test
{
protected:
    ZROutlineTest()
    {
        controller->setContent({Value(Album::make("A", {Album::make("A1"), Album::make("A2", {Album::make("A2a")})})),
                                Value(Album::make("B", {Album::make("B1", {Album::make("B1a")})})),
                                Value(Album::make("C"))});
        model = std::make_unique<platform::TreeModel>(controller, std::vector<platform::TableColumn>{{"Name", "name"}});
        outline.setModel(model.get());
        outline.setSelectionMode(QAbstractItemView::ExtendedSelection);
        outline.resize(300, 400);
        outline.show();
        expand("A");
        expand("A/A2");
        expand("B");
    }

    // The item at a path of names ("A/A2").
    QModelIndex item(const QString& path) const
    {
        QModelIndex parent;
        for (const QString& name : path.split(QLatin1Char('/'))) {
            const auto matches = model->match(model->index(0, 0, parent), Qt::DisplayRole, name, 1, Qt::MatchExactly);
            if (matches.isEmpty())
                return {};
            parent = matches.first();
        }
        return parent;
    }
    void expand(const QString& path) { outline.expand(item(path)); }

    QStringList names(const QModelIndexList& items) const
    {
        QStringList result;
        for (const QModelIndex& index : items)
            result << index.data().toString();
        return result;
    }
    QStringList shown() const { return names(allItems(outline)); }
    QStringList selected() const { return names(selectedItems(outline)); }

    std::shared_ptr<TreeController> controller = std::make_shared<TreeController>();
    std::unique_ptr<platform::TreeModel> model;
    QTreeView outline;
};

TEST_F(ZROutlineTest, expandedPathsListTheDeepestExpandedRowsAndRestoreThem)
{
    ASSERT_EQ(shown(), (QStringList{"A", "A1", "A2", "A2a", "B", "B1", "C"}));
    const std::vector<IndexPath> saved = expandedIndexPaths(outline);
    EXPECT_EQ(saved, (std::vector<IndexPath>{IndexPath{0, 1}, IndexPath{1}}));

    std::size_t end = 0;
    EXPECT_EQ(expandedIndexPathsWithStartRow(outline, 1, &end, 1), (std::vector<IndexPath>{IndexPath{1}}));
    EXPECT_EQ(end, 3u) << "the last row below A";

    outline.collapseAll();
    ASSERT_EQ(shown(), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(expandedIndexPaths(outline).empty());
    expandIndexPaths(outline, saved);
    EXPECT_EQ(shown(), (QStringList{"A", "A1", "A2", "A2a", "B", "B1", "C"}));
    EXPECT_EQ(expandedIndexPaths(outline), saved);
}

TEST_F(ZROutlineTest, pathsThatLeadNowhereExpandNothingElse)
{
    const struct
    {
        const char* what;
        bool bExpanded;  // B expanded beforehand
        IndexPath path;
        QStringList shown;
    } cases[] = {
        {"past the last top-level row", false, IndexPath{5}, {"A", "B", "C"}},
        // A has two children; counting on into B's would expand B1.
        {"past the last child", true, IndexPath{0, 2}, {"A", "A1", "A2", "B", "B1", "C"}},
        // A1 has no children; the rest of the path must not be counted
        // among A1's siblings, which would expand A2.
        {"below a row without children", false, IndexPath{0, 0, 0}, {"A", "A1", "A2", "B", "C"}},
        {"empty", false, IndexPath(), {"A", "B", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        outline.collapseAll();
        if (c.bExpanded)
            expand("B");
        expandIndexPath(outline, c.path);
        EXPECT_EQ(shown(), c.shown);
    }
}

TEST_F(ZROutlineTest, selectedPathsSelectTheSameRowsAgain)
{
    selectItem(outline, item("B"));
    EXPECT_EQ(selectedIndexPaths(outline), (std::vector<IndexPath>{IndexPath{1}}));
    selectItems(outline, {item("A/A2/A2a"), item("C"), item("A")});
    EXPECT_EQ(selectedIndexPaths(outline), (std::vector<IndexPath>{IndexPath{0}, IndexPath{0, 1, 0}, IndexPath{2}}));

    // With only A expanded, (1) is B again, and paths into collapsed rows or
    // past the last sibling select nothing; the old selection goes.
    outline.collapseAll();
    expand("A");
    selectIndexPaths(outline, {IndexPath{1}, IndexPath{0, 1, 0}, IndexPath{7}, IndexPath{0, 5}});
    EXPECT_EQ(selected(), QStringList{"B"});
    EXPECT_EQ(names({selectedItem(outline)}), QStringList{"B"});
    selectIndexPaths(outline, {});
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_FALSE(selectedItem(outline).isValid());
}

TEST_F(ZROutlineTest, selectingItems)
{
    selectItems(outline, {item("B"), item("C")});
    EXPECT_EQ(selected(), (QStringList{"B", "C"}));
    selectItem(outline, QModelIndex());
    EXPECT_TRUE(selected().isEmpty()) << "nil deselects all";

    selectItem(outline, item("C"));
    selectItem(outline, item("B/B1/B1a"));  // inside collapsed B1
    EXPECT_TRUE(selected().isEmpty()) << "an item without a row clears the selection";

    selectItems(outline, {item("B/B1/B1a"), item("A/A1"), item("C")});
    EXPECT_EQ(selected(), (QStringList{"A1", "C"}));
    EXPECT_EQ(names(itemsForRowIndexes(outline, platform::IndexSet{0, 2, 99})), (QStringList{"A", "A2"}));
    EXPECT_EQ(names(itemsForRows(outline, {Value(2), Value(0), Value(99), Value(-1)})), (QStringList{"A2", "A"}));
    scrollItemToVisible(outline, item("B/B1/B1a"));  // nothing to scroll to
    scrollItemToVisible(outline, item("C"));
}

} // namespace zrviewmenuoutlinetest
