// Tab panes: the tab switch with real panes, the view state each tab keeps
// while it is not shown, represented objects, geometry and the broken
// contracts the tab pane refuses.

#include "ViewControllerTestPanes.h"

#include "ZRAppKit/ViewControllers/ZRTabViewController.h"
#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRAppKit/ViewControllers/ZRViewController.h"
#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "ZRFoundation/ZRUndoManager.h"

#include "Platform/Foundation/Exception.h"
#include "support/TestSupport.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using platform::Value;
using platform::ValueDictionary;
using vctest::Pane;

namespace zrtabtest {

ValueDictionary zoom(double value)
{
    return {{QStringLiteral("zoomValue"), Value(value)}};
}

// A tab pane of a window controller with the tabs "setup", "progress" and
// "log", none selected; every pane the items make is counted per tab.
struct Tabs
{
    std::shared_ptr<ZRWindowController> windowController = std::make_shared<ZRWindowController>();
    std::shared_ptr<ZRTabViewController> tabPane = std::make_shared<ZRTabViewController>(windowController);
    std::map<QString, int> loads;

    Tabs()
    {
        for (const char* name : {"setup", "progress", "log"})
            tabPane->addTabItem(item(QString::fromLatin1(name)));
    }

    std::shared_ptr<ZRTabViewItem> item(const QString& identifier)
    {
        auto made = ZRTabViewItem::create<Pane>(identifier);
        made->setViewControllerDidLoadBlock([this](ZRTabViewItem& loaded) { ++loads[loaded.identifier()]; });
        return made;
    }
    std::shared_ptr<ZRTabViewItem> operator[](const char* identifier) const
    {
        return tabPane->tabItemForIdentifier(QString::fromLatin1(identifier));
    }
    std::shared_ptr<Pane> select(const char* identifier)
    {
        tabPane->setSelectedTabItem((*this)[identifier]);
        return std::dynamic_pointer_cast<Pane>(tabPane->selectedViewController());
    }
    // The pane views placed in the tab pane's view.
    QList<QWidget*> placedViews() const
    {
        return tabPane->view()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    }
};

TEST(ZRTabViewController, edgeCasesOfTheTabSwitch)
{
    const struct
    {
        const char* name;
        std::function<void()> check;
    } rows[] = {
        {"selecting the selected item changes nothing: no state saved, no pane made",
         [] {
             Tabs tabs;
             const auto pane = tabs.select("setup");
             pane->setZoomValue(2);
             const ValueDictionary savedBefore = tabs.tabPane->savedViewState();
             tabs.select("setup");
             EXPECT_EQ(tabs.tabPane->selectedViewController(), pane);
             EXPECT_EQ(tabs.loads["setup"], 1);
             EXPECT_EQ(tabs.tabPane->savedViewState(), savedBefore);
             EXPECT_TRUE(tabs["setup"]->savedViewState().empty());
             EXPECT_EQ(tabs.placedViews(), QList<QWidget*>{pane->view()});
         }},
        {"selecting nil saves the tab's state, frees its pane and leaves the tab pane empty",
         [] {
             Tabs tabs;
             std::weak_ptr<Pane> pane = tabs.select("progress");
             pane.lock()->setZoomValue(3);
             tabs.tabPane->setSelectedTabItem(nullptr);
             EXPECT_TRUE(pane.expired());
             EXPECT_EQ(tabs.tabPane->selectedTabItem(), nullptr);
             EXPECT_EQ(tabs.tabPane->selectedViewController(), nullptr);
             EXPECT_TRUE(tabs.tabPane->subcontrollers().empty());
             EXPECT_TRUE(tabs.placedViews().isEmpty());
             EXPECT_FALSE(tabs["progress"]->isViewControllerLoaded());
             EXPECT_EQ(vctest::propertiesOf(tabs["progress"]->savedViewState())[QStringLiteral("zoomValue")], Value(3.0));
             EXPECT_EQ(vctest::propertiesOf(tabs.tabPane->savedViewState()[QStringLiteral("progress")].dictionary()),
                       vctest::propertiesOf(tabs["progress"]->savedViewState()))
                 << "both places hold the same state";
         }},
        {"removing the selected item deselects it first; removing another leaves the selection alone",
         [] {
             Tabs tabs;
             std::weak_ptr<Pane> pane = tabs.select("log");
             pane.lock()->setZoomValue(4);
             const auto setup = tabs["setup"];
             tabs.tabPane->removeTabItemForIdentifier(QStringLiteral("setup"));
             EXPECT_EQ(tabs.tabPane->selectedTabItem(), tabs["log"]);
             EXPECT_FALSE(pane.expired());
             EXPECT_EQ(setup->tabViewController(), nullptr);

             const auto log = tabs["log"];
             tabs.tabPane->removeTabItemForIdentifier(QStringLiteral("log"));
             EXPECT_TRUE(pane.expired());
             EXPECT_EQ(tabs.tabPane->selectedTabItem(), nullptr);
             EXPECT_EQ(tabs.tabPane->tabItemForIdentifier(QStringLiteral("log")), nullptr);
             EXPECT_EQ(log->tabViewController(), nullptr);
             EXPECT_EQ(vctest::propertiesOf(tabs.tabPane->savedViewState()[QStringLiteral("log")].dictionary())
                           [QStringLiteral("zoomValue")],
                       Value(4.0));
             tabs.tabPane->removeTabItemForIdentifier(QStringLiteral("never there"));
             EXPECT_EQ(tabs.tabPane->tabItems().size(), 1u);
         }},
        {"an item never selected reports the state it was given when it was added",
         [] {
             auto windowController = std::make_shared<ZRWindowController>();
             auto tabPane = std::make_shared<ZRTabViewController>(windowController);
             const ValueDictionary setupState = vctest::stateWithProperties(zoom(5));
             tabPane->setSavedViewState({{QStringLiteral("setup"), Value(setupState)}});
             tabPane->addTabItem(ZRTabViewItem::create<Pane>(QStringLiteral("setup")));
             tabPane->addTabItem(ZRTabViewItem::create<Pane>(QStringLiteral("log")));
             EXPECT_EQ(tabPane->tabItemForIdentifier(QStringLiteral("setup"))->currentViewState(), setupState);
             EXPECT_TRUE(tabPane->tabItemForIdentifier(QStringLiteral("log"))->currentViewState().empty());
             EXPECT_EQ(tabPane->currentViewState(), (ValueDictionary{{QStringLiteral("setup"), Value(setupState)}}))
                 << "no properties, no undo manager, no entry for a tab without state";
         }},
        {"A, B, A: a new pane with A's properties restored and A's undo manager",
         [] {
             Tabs tabs;
             auto undo = std::make_shared<ZRUndoManager>();
             std::weak_ptr<Pane> old;
             {
                 const auto first = tabs.select("setup");
                 first->setUndoManager(undo);
                 first->setZoomValue(6);
                 first->setViewMode(QStringLiteral("list"));
                 old = first;
             }
             tabs.select("progress")->setZoomValue(8);
             EXPECT_TRUE(old.expired()) << "the leaving pane is freed";

             const auto again = tabs.select("setup");
             EXPECT_EQ(tabs.loads["setup"], 2) << "the did-load block runs for each new pane";
             EXPECT_EQ(again->zoomValue(), 6.0);
             EXPECT_EQ(again->viewMode(), QStringLiteral("list"));
             EXPECT_EQ(again->undoManager(), undo);
             EXPECT_EQ(again->keyInSupercontroller(), QStringLiteral("setup"));
             EXPECT_EQ(again->windowController(), tabs.windowController);
             EXPECT_EQ(vctest::propertiesOf(tabs.tabPane->currentViewState()[QStringLiteral("progress")].dictionary())
                           [QStringLiteral("zoomValue")],
                       Value(8.0))
                 << "the hidden tab reports its saved state";
         }},
        {"an item added after the represented object was set has none until the next setRepresentedObject",
         [] {
             Tabs tabs;
             auto family = std::make_shared<platform::Object>();
             tabs.tabPane->setRepresentedObject(Value(family));
             EXPECT_EQ(tabs["setup"]->representedObject(), Value(family));
             tabs.tabPane->addTabItem(tabs.item(QStringLiteral("preview")));
             EXPECT_FALSE(tabs["preview"]->representedObject().hasValue());
             EXPECT_FALSE(tabs.select("preview")->representedObject().hasValue());
             auto archive = std::make_shared<platform::Object>();
             tabs.tabPane->setRepresentedObject(Value(archive));
             EXPECT_EQ(tabs["preview"]->representedObject(), Value(archive));
             EXPECT_EQ(tabs.tabPane->selectedViewController()->representedObject(), Value(archive))
                 << "the loaded pane follows";
         }},
        {"500 x 500 before placement; the tab pane's bounds at selection; the pane's view fills it afterwards",
         [] {
             Tabs tabs;
             EXPECT_EQ(tabs.tabPane->view()->size(), QSize(500, 500));
             tabs.tabPane->view()->resize(640, 380);
             const auto pane = tabs.select("setup");
             EXPECT_EQ(pane->view()->geometry(), QRect(0, 0, 640, 380));
             EXPECT_EQ(pane->view()->parentWidget(), tabs.tabPane->view());
             tabs.tabPane->view()->show();
             tabs.tabPane->view()->resize(700, 400);
             EXPECT_EQ(pane->view()->geometry(), QRect(0, 0, 700, 400));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.check();
    }
}

// The four broken contracts, each refused before anything changes.
TEST(ZRTabViewController, refusesEmptyAndReusedIdentifiersAndForeignItems)
{
    Tabs tabs;
    Tabs others;
    const auto selected = tabs.select("setup");
    const struct
    {
        const char* name;
        std::function<void()> call;
        QString reason;
    } rows[] = {
        {"an empty identifier", [&] { tabs.tabPane->addTabItem(ZRTabViewItem::create<Pane>(QString())); },
         QStringLiteral("Tried to add tab view item with nil identifier")},
        {"an identifier added twice", [&] { tabs.tabPane->addTabItem(ZRTabViewItem::create<Pane>(QStringLiteral("log"))); },
         QStringLiteral("Tried to add two tab view items with identifier log")},
        {"removing with an empty identifier", [&] { tabs.tabPane->removeTabItemForIdentifier(QString()); },
         QStringLiteral("Tried to remove tab view item with nil identifier")},
        {"selecting an item of another tab pane", [&] { tabs.tabPane->setSelectedTabItem(others["log"]); },
         QStringLiteral("Tried to select tab view item belonging to another tab view")},
        {"selecting an item of no tab pane",
         [&] { tabs.tabPane->setSelectedTabItem(ZRTabViewItem::create<Pane>(QStringLiteral("loose"))); },
         QStringLiteral("Tried to select tab view item belonging to another tab view")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            ADD_FAILURE() << "accepted";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), platform::Exception::InternalInconsistency);
            EXPECT_EQ(e.reason(), row.reason);
        }
        EXPECT_EQ(tabs.tabPane->tabItems().size(), 3u);
        EXPECT_EQ(tabs.tabPane->selectedViewController(), selected);
        EXPECT_EQ(tabs["log"]->tabViewController(), tabs.tabPane) << "the first item under the identifier stays";
        EXPECT_EQ(others["log"]->tabViewController(), others.tabPane);
    }
}

// The owner changes the tab pane's object while the arriving pane is being
// made (in the did-load block): the pane ends up showing the new object, as
// does every item.
TEST(ZRTabViewController, aRepresentedObjectChangedDuringTheSwitchReachesTheArrivingPane)
{
    Tabs tabs;
    auto first = std::make_shared<platform::Object>();
    auto second = std::make_shared<platform::Object>();
    tabs.tabPane->setRepresentedObject(Value(first));
    const auto firstPane = tabs.select("setup");
    ZRTabViewController* tabPane = tabs.tabPane.get();
    tabs["log"]->setViewControllerDidLoadBlock([&](ZRTabViewItem& item) {
        EXPECT_EQ(item.viewController()->representedObject(), Value(first)) << "the item's object, before the block";
        tabPane->setRepresentedObject(Value(second));
    });
    const auto pane = tabs.select("log");
    EXPECT_EQ(pane->representedObject(), Value(second));
    EXPECT_EQ(tabs["log"]->representedObject(), Value(second));
    EXPECT_EQ(tabs["setup"]->representedObject(), Value(second));
    EXPECT_EQ(tabs.tabPane->representedObject(), Value(second));
}

TEST(ZRTabViewController, describesItsItemsAndTheSelection)
{
    Tabs tabs;
    tabs.select("progress");
    const ValueDictionary dictionary = tabs.tabPane->debugDictionary();
    EXPECT_EQ(dictionary.at(QStringLiteral("selectedTabItemIdentifier")), Value(QStringLiteral("progress")));
    EXPECT_EQ(dictionary.at(QStringLiteral("tabItems")).dictionary().size(), 3u);
    const ValueDictionary loaded = tabs["progress"]->debugDictionary();
    EXPECT_EQ(loaded.at(QStringLiteral("identifier")), Value(QStringLiteral("progress")));
    EXPECT_EQ(loaded.at(QStringLiteral("viewControllerClass")), Value(QStringLiteral("VCTestPane")));
    EXPECT_TRUE(loaded.contains(QStringLiteral("viewController")));
    EXPECT_FALSE(loaded.contains(QStringLiteral("representedObject")));
    EXPECT_FALSE(tabs["log"]->debugDictionary().contains(QStringLiteral("viewController")));
    EXPECT_FALSE(tabs.tabPane->description().isEmpty());
}

} // namespace zrtabtest
