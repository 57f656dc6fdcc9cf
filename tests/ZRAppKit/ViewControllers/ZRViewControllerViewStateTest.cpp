// Pane view state and undo: the nested state dictionary, restoring, change
// reports, undo key paths, undo across rebuilt panes, and a stored state
// through the info-dictionary form.

#include "ViewControllerTestPanes.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"
#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"
#include "ZRFoundation/ZRUndoManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "support/TestSupport.h"

#include <QtGui/QAction>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using platform::Value;
using platform::ValueDictionary;
using vctest::Pane;

namespace zrviewstatetest {

ValueDictionary zoom(double value)
{
    return {{QStringLiteral("zoomValue"), Value(value)}};
}

// Ends the event-loop pass's undo group.
void endUndoPass(platform::UndoManager& undo)
{
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return undo.groupingLevel() == 0; }, 5s));
}

// Whether a menu item with the action is enabled by the pane.
bool validates(ZRViewController& pane, const char* action)
{
    std::unique_ptr<QAction> qAction(platform::UserInterfaceItem::makeAction(QStringLiteral("Item"), QString::fromLatin1(action), nullptr));
    return pane.performSelector(QStringLiteral("validateMenuItem:"),
                                {Value::fromObject(&platform::UserInterfaceItem::of(qAction.get()))})
        .toBool();
}

// The edge cases of view state and undo paths, one row each.
TEST(ZRViewControllerViewState, edgeCasesOfStateReportsAndUndoPaths)
{
    const struct
    {
        const char* name;
        std::function<void()> check;
    } rows[] = {
        {"an unloaded pane answers its saved properties, its undo manager and its present children",
         [] {
             auto pane = std::make_shared<Pane>();
             auto undo = std::make_shared<ZRUndoManager>();
             pane->setUndoManager(undo);
             pane->setSavedViewState(vctest::stateWithProperties(
                 zoom(3), {{QStringLiteral("gone"), Value(vctest::stateWithProperties(zoom(9)))}}));
             auto grid = std::make_shared<Pane>();
             pane->addSubcontroller(grid, QStringLiteral("grid"));
             grid->view();
             grid->setZoomValue(5);
             grid->setViewMode(QStringLiteral("icons"));

             const ValueDictionary state = pane->currentViewState();
             const ValueDictionary expected{
                 {QStringLiteral("ZRViewStateProperties"), Value(zoom(3))},
                 {QStringLiteral("ZRViewStateUndoManager"), Value(undo)},
                 {QStringLiteral("grid"),
                  Value(vctest::stateWithProperties(
                      {{QStringLiteral("zoomValue"), Value(5.0)}, {QStringLiteral("viewMode"), Value(QStringLiteral("icons"))}}))},
             };
             EXPECT_EQ(state, expected) << "the absent child's saved entry is not part of it";
             EXPECT_FALSE(pane->isViewLoaded()) << "asking for the state loads nothing";
         }},
        {"an unloaded pane without saved properties answers none",
         [] {
             auto pane = std::make_shared<Pane>();
             EXPECT_EQ(pane->currentViewState(), ValueDictionary());
         }},
        {"setSavedViewState with nil leaves everyone with an empty state",
         [] {
             auto pane = std::make_shared<Pane>();
             auto grid = std::make_shared<Pane>();
             pane->addSubcontroller(grid, QStringLiteral("grid"));
             pane->setSavedViewState({{QStringLiteral("grid"), Value(vctest::stateWithProperties(zoom(2)))}});
             ASSERT_FALSE(grid->savedViewState().empty());
             pane->setSavedViewState({});
             EXPECT_TRUE(pane->savedViewState().empty());
             EXPECT_TRUE(grid->savedViewState().empty());
         }},
        {"no report during restore; one report afterwards, naming the pane, at each level",
         [] {
             auto owner = std::make_shared<Pane>(nullptr, QStringLiteral("owner"));
             auto browser = std::make_shared<Pane>(nullptr, QStringLiteral("browser"));
             auto grid = std::make_shared<Pane>(nullptr, QStringLiteral("grid"));
             owner->addSubcontroller(browser, QStringLiteral("browser"));
             browser->addSubcontroller(grid, QStringLiteral("grid"));
             browser->view();
             grid->view();
             owner->setSavedViewState({{QStringLiteral("browser"),
                                        Value(vctest::stateWithProperties(
                                            zoom(4), {{QStringLiteral("grid"), Value(vctest::stateWithProperties(zoom(6)))}}))}});
             vctest::journal.clear();
             owner->restoreViewState();
             EXPECT_EQ(browser->zoomValue(), 4.0);
             EXPECT_EQ(grid->zoomValue(), 6.0);
             EXPECT_TRUE(vctest::journal.isEmpty()) << vctest::journal.join(QStringLiteral(", ")).toStdString();
             EXPECT_FALSE(grid->isRestoringViewState());

             grid->setZoomValue(7);
             EXPECT_EQ(vctest::journal, QStringList({"browser heard grid", "owner heard browser"}));
         }},
        {"an enable without a disable leaves the count at zero; pairs nest",
         [] {
             auto owner = std::make_shared<Pane>(nullptr, QStringLiteral("owner"));
             auto grid = std::make_shared<Pane>();
             owner->addSubcontroller(grid, QStringLiteral("grid"));
             grid->view();
             grid->enableViewStateChangeNotifications();
             EXPECT_EQ(grid->viewStateChangeNotificationSuspendCount(), 0);
             grid->disableViewStateChangeNotifications();
             grid->disableViewStateChangeNotifications();
             grid->enableViewStateChangeNotifications();
             grid->setZoomValue(3);
             EXPECT_TRUE(owner->heardReports.isEmpty()) << "still suspended once";
             grid->enableViewStateChangeNotifications();
             grid->setZoomValue(4);
             EXPECT_EQ(owner->heardReports, QStringList({"grid"}));
         }},
        {"an excluded key is neither saved, stored, handed on nor restored, but setSavedViewState hands it",
         [] {
             auto parent = std::make_shared<Pane>();
             parent->excludedKeys.insert(QStringLiteral("inspector"));
             parent->setSavedViewState({{QStringLiteral("inspector"), Value(vctest::stateWithProperties(zoom(9)))}});
             auto inspector = std::make_shared<Pane>();
             parent->addSubcontroller(inspector, QStringLiteral("inspector"));
             EXPECT_TRUE(inspector->savedViewState().empty()) << "not handed on addition";

             inspector->view();
             inspector->setZoomValue(7);
             EXPECT_FALSE(parent->currentViewState().contains(QStringLiteral("inspector"))) << "not saved";

             parent->setSavedViewState({{QStringLiteral("inspector"), Value(vctest::stateWithProperties(zoom(9)))}});
             EXPECT_EQ(vctest::propertiesOf(inspector->savedViewState()), zoom(9)) << "handed by setSavedViewState";
             parent->restoreViewState();
             EXPECT_EQ(inspector->zoomValue(), 7.0) << "not restored by the parent";

             parent->setSavedViewState({});
             parent->removeSubcontrollerForKey(QStringLiteral("inspector"));
             EXPECT_FALSE(parent->savedViewState().contains(QStringLiteral("inspector"))) << "not stored on removal";
         }},
        {"keyPathForUndo is empty at the top, and prepareUndoWithTargetKey self uses \"self\"",
         [] {
             auto top = std::make_shared<Pane>();
             auto undo = std::make_shared<ZRUndoManager>();
             top->setUndoManager(undo);
             EXPECT_EQ(top->keyPathForUndo(), QString());
             EXPECT_FALSE(top->keyPathForUndo().isNull());
             top->setTitle(QStringLiteral("Family"));
             EXPECT_NE(undo->forwardingProxyForKey(QStringLiteral("self"), false), nullptr);
             EXPECT_EQ(undo->forwardingProxyForKey(QStringLiteral(".self"), false), nullptr);
         }},
        {"below a parent, a pane without undo manager answers its own key; with one, the path",
         [] {
             auto top = std::make_shared<Pane>();
             auto browser = std::make_shared<Pane>();
             auto grid = std::make_shared<Pane>();
             top->setUndoManager(std::make_shared<ZRUndoManager>());
             top->addSubcontroller(browser, QStringLiteral("browser"));
             browser->addSubcontroller(grid, QStringLiteral("grid"));
             EXPECT_EQ(browser->keyPathForUndo(), QStringLiteral("browser"));
             EXPECT_EQ(grid->keyPathForUndo(), QStringLiteral("grid"));
             EXPECT_FALSE(grid->prepareUndoWithTargetKey(QStringLiteral("self")).has_value())
                 << "nothing to record with";
             browser->setUndoManager(top->undoManager());
             grid->setUndoManager(top->undoManager());
             EXPECT_EQ(grid->keyPathForUndo(), QStringLiteral("browser.grid"));
         }},
        {"Undo and Redo are disabled without undo manager and follow it with one",
         [] {
             auto pane = std::make_shared<Pane>();
             EXPECT_FALSE(validates(*pane, "undo:"));
             EXPECT_FALSE(validates(*pane, "redo:"));
             EXPECT_TRUE(validates(*pane, "copy:")) << "every other item is enabled";
             pane->undo(Value());  // nothing to undo with: nothing happens

             auto undo = std::make_shared<ZRUndoManager>();
             pane->setUndoManager(undo);
             EXPECT_FALSE(validates(*pane, "undo:"));
             pane->setTitle(QStringLiteral("Family"));
             EXPECT_TRUE(validates(*pane, "undo:"));
             EXPECT_FALSE(validates(*pane, "redo:"));
             pane->performSelector(QStringLiteral("undo:"), {Value()});
             EXPECT_EQ(pane->title(), QString());
             EXPECT_FALSE(validates(*pane, "undo:"));
             EXPECT_TRUE(validates(*pane, "redo:"));
             pane->performSelector(QStringLiteral("redo:"), {Value()});
             EXPECT_EQ(pane->title(), QStringLiteral("Family"));
         }},
        {"a pane freed while it is the undo manager's delegate leaves it without one",
         [] {
             auto undo = std::make_shared<ZRUndoManager>();
             {
                 auto pane = std::make_shared<Pane>();
                 pane->setUndoManager(undo);
                 pane->setTitle(QStringLiteral("Family"));
                 // Another pane taking the manager leaves the delegation with it.
                 auto other = std::make_shared<Pane>();
                 other->setUndoManager(undo);
                 pane->setUndoManager(nullptr);
                 EXPECT_EQ(undo->delegate(), static_cast<ZRUndoManagerDelegate*>(other.get()));
                 pane->setUndoManager(undo);
             }
             // The manager lives on (in stored states); it asks no one.
             EXPECT_EQ(undo->delegate(), nullptr);
             EXPECT_THROW(undo->undo(), platform::Exception) << "no pane holds the key now";
         }},
        {"a stored state sets only the declared properties, skipping what the pane refuses",
         [] {
             auto pane = std::make_shared<Pane>();
             pane->view();
             pane->setTitle(QStringLiteral("Kept"));
             // A state from disk may name anything: old keys, other properties.
             pane->setSavedViewState(vctest::stateWithProperties({
                 {QStringLiteral("title"), Value(QStringLiteral("Injected"))},
                 {QStringLiteral("representedObject"), Value(QStringLiteral("Injected"))},
                 {QStringLiteral("noSuchKey"), Value(1)},
                 {QStringLiteral("zoomValue"), Value(QStringLiteral("not a number"))},
                 {QStringLiteral("viewMode"), Value(QStringLiteral("list"))},
             }));
             pane->restoreViewState();
             EXPECT_EQ(pane->title(), QStringLiteral("Kept"));
             EXPECT_FALSE(pane->representedObject().hasValue());
             EXPECT_EQ(pane->viewMode(), QStringLiteral("list"));
             // A stored undo manager in the dictionary form is no undo manager.
             pane->loadViewState({{QStringLiteral("ZRViewStateUndoManager"),
                                   Value(ValueDictionary{{QStringLiteral("class"), Value(QStringLiteral("ZRUndoManager"))}})}});
             EXPECT_EQ(pane->undoManager(), nullptr);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        vctest::journal.clear();
        row.check();
    }
}

// An owner that fails to store a reported state is reported; the change
// itself stands and later changes are reported again.
TEST(ZRViewControllerViewState, anOwnerThatThrowsOnAReportIsReportedAndReportingGoesOn)
{
    auto owner = std::make_shared<Pane>(nullptr, QStringLiteral("owner"));
    owner->throwOnReport = true;
    auto grid = std::make_shared<Pane>();
    owner->addSubcontroller(grid, QStringLiteral("grid"));
    grid->view();
    {
        testsupport::ExpectCaughtExceptions expected;
        grid->setZoomValue(2);
        grid->setZoomValue(3);
        EXPECT_EQ(expected.count(), 2);
    }
    EXPECT_EQ(grid->zoomValue(), 3.0);
    EXPECT_EQ(owner->heardReports, QStringList({"grid", "grid"}));
}

// A window with a top pane "top", a browser below it and a grid below the
// browser, sharing one undo manager.
struct UndoTree
{
    std::shared_ptr<ZRWindowController> controller = std::make_shared<ZRWindowController>(new QWidget);
    std::shared_ptr<ZRUndoManager> undo = std::make_shared<ZRUndoManager>();
    std::shared_ptr<Pane> top = std::make_shared<Pane>(controller, QStringLiteral("top"));
    std::shared_ptr<Pane> browser = std::make_shared<Pane>(controller, QStringLiteral("browser"));

    UndoTree()
    {
        QWidget* window = controller->window();
        window->resize(400, 300);
        new QVBoxLayout(window);
        window->layout()->addWidget(top->view());
        top->setUndoManager(undo);
        controller->addSubcontroller(top, QStringLiteral("top"));
        top->addSubcontroller(browser, QStringLiteral("browser"));
        browser->setUndoManager(undo);
        window->show();
    }
    bool sendThroughChain(const char* action)
    {
        return platform::Application::shared().sendAction(QString::fromLatin1(action), nullptr, Value(),
                                                          controller->window());
    }
};

// An undo recorded by the grid at "browser.grid" reaches the grid that stands
// there when Undo and Redo run, although the recording grid was freed.
TEST(ZRViewControllerViewState, undoAndRedoReachThePaneRebuiltAtTheSamePlace)
{
    enum class Handover { RestoredState, Direct, None };
    const struct
    {
        const char* name;
        Handover handover;
        bool redoes;
    } rows[] = {
        {"the rebuilt grid takes the manager from its restored state", Handover::RestoredState, true},
        {"the browser hands the manager to the rebuilt grid", Handover::Direct, true},
        // The grid then records nothing, so there is nothing to redo; but the
        // tree still answers the undo manager.
        {"the rebuilt grid is only added", Handover::None, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UndoTree tree;
        auto grid = std::make_shared<Pane>(tree.controller, QStringLiteral("grid"));
        tree.browser->addSubcontroller(grid, QStringLiteral("grid"));
        grid->setUndoManager(tree.undo);
        grid->view();
        grid->setTitle(QStringLiteral("Spring"));
        endUndoPass(*tree.undo);
        grid->setTitle(QStringLiteral("Summer"));
        endUndoPass(*tree.undo);
        ASSERT_NE(tree.undo->forwardingProxyForKey(QStringLiteral("browser.grid.self"), false), nullptr);

        // The grid goes; a new one is built at the same place.
        const std::weak_ptr<Pane> gone = grid;
        tree.browser->removeSubcontrollerForKey(QStringLiteral("grid"));
        grid.reset();
        ASSERT_TRUE(gone.expired());
        auto rebuilt = std::make_shared<Pane>(tree.controller, QStringLiteral("grid 2"));
        rebuilt->takeTitle(QStringLiteral("Summer"));
        tree.browser->addSubcontroller(rebuilt, QStringLiteral("grid"));
        rebuilt->view();
        switch (row.handover) {
        case Handover::RestoredState:
            rebuilt->restoreViewState();
            EXPECT_EQ(rebuilt->undoManager(), tree.undo) << "the manager travelled in the stored state";
            break;
        case Handover::Direct:
            rebuilt->setUndoManager(tree.browser->undoManager());
            break;
        case Handover::None:
            break;
        }

        // Undo arrives through the window's responder chain and is enabled there.
        QAction* undoAction = platform::UserInterfaceItem::makeAction(QStringLiteral("Undo"), QStringLiteral("undo:"),
                                                                      tree.controller->window());
        EXPECT_TRUE(platform::Application::shared().validateItem(platform::UserInterfaceItem::of(undoAction),
                                                                 QStringLiteral("validateMenuItem:"),
                                                                 tree.controller->window()));
        ASSERT_TRUE(tree.sendThroughChain("undo:"));
        EXPECT_EQ(rebuilt->title(), QStringLiteral("Spring"));
        EXPECT_EQ(tree.undo->canRedo(), row.redoes);
        if (row.redoes) {
            ASSERT_TRUE(tree.sendThroughChain("redo:"));
            EXPECT_EQ(rebuilt->title(), QStringLiteral("Summer"));
        }
    }
}

// The state of a three-level tree survives the info-dictionary form (a
// property list on disk) and restores the same properties into new panes;
// the live state keeps its undo manager, which the rebuilt tree takes up.
TEST(ZRViewControllerViewState, aThreeLevelStateSurvivesTheInfoDictionaryForm)
{
    auto undo = std::make_shared<ZRUndoManager>();
    const auto build = [](const std::shared_ptr<ZRWindowController>& controller) {
        std::vector<std::shared_ptr<Pane>> panes{std::make_shared<Pane>(controller, QStringLiteral("library")),
                                                 std::make_shared<Pane>(controller, QStringLiteral("browser")),
                                                 std::make_shared<Pane>(controller, QStringLiteral("grid"))};
        controller->addSubcontroller(panes[0], QStringLiteral("library"));
        panes[0]->addSubcontroller(panes[1], QStringLiteral("browser"));
        panes[1]->addSubcontroller(panes[2], QStringLiteral("grid"));
        return panes;
    };
    auto controller = std::make_shared<ZRWindowController>();
    const auto panes = build(controller);
    const struct
    {
        double zoom;
        const char* mode;  // null: no value
    } settings[] = {{1.5, "split"}, {2.0, nullptr}, {0.25, "icons"}};
    for (std::size_t i = 0; i < panes.size(); ++i) {
        panes[i]->setUndoManager(undo);
        panes[i]->view();
        panes[i]->setZoomValue(settings[i].zoom);
        if (settings[i].mode)
            panes[i]->setViewMode(QString::fromLatin1(settings[i].mode));
    }
    panes[2]->setTitle(QStringLiteral("Summer"));
    endUndoPass(*undo);

    const ValueDictionary live = panes[0]->currentViewState();
    const Value stored = convertToInfoDictionary(Value(live));
    platform::ErrorPtr error;
    const QByteArray bytes = platform::dataFromPropertyList(stored, platform::PropertyListFormat::Xml, &error);
    ASSERT_FALSE(bytes.isEmpty()) << "the stored form is a property list";
    const Value read = platform::propertyListFromData(bytes, nullptr, &error);
    const Value back = convertFromInfoDictionary(read);
    EXPECT_EQ(live.at(QStringLiteral("ZRViewStateUndoManager")).object(), undo) << "the conversion left the live state alone";

    for (const bool fromDisk : {true, false}) {
        SCOPED_TRACE(fromDisk ? "the state read back from its stored form" : "the live state");
        auto again = std::make_shared<ZRWindowController>();
        auto rebuilt = build(again);
        for (const auto& pane : rebuilt)
            pane->view();
        rebuilt[0]->setSavedViewState(fromDisk ? back.dictionary() : live);
        rebuilt[0]->restoreViewState();
        for (std::size_t i = 0; i < rebuilt.size(); ++i) {
            SCOPED_TRACE(rebuilt[i]->name().toStdString());
            EXPECT_EQ(rebuilt[i]->zoomValue(), settings[i].zoom);
            EXPECT_EQ(rebuilt[i]->viewMode(), settings[i].mode ? QString::fromLatin1(settings[i].mode) : QString());
            EXPECT_EQ(rebuilt[i]->undoManager(), fromDisk ? nullptr : undo);
        }
        if (!fromDisk) {
            // The change the old grid recorded is undone on the new one.
            undo->undo();
            EXPECT_EQ(rebuilt[2]->title(), QString());
            EXPECT_EQ(panes[2]->title(), QStringLiteral("Summer"));
            EXPECT_TRUE(undo->canRedo());
        }
    }
}

} // namespace zrviewstatetest
