#pragma once

// A pane that shows one of several panes at a time, each described by a
// ZRTabViewItem. There is no tab bar: the owner selects a tab in code. Only
// the selected tab's pane exists, its view filling the tab pane's view.
//
// Tab switch (setSelectedTabItem()): the leaving pane is removed as the child
// under its identifier (its state goes to the tab pane's saved state), its
// view is taken out, its item keeps its current state and releases it; then
// the arriving item creates its pane, the pane's view is given the tab pane's
// bounds and placed, the pane becomes the child under the identifier (taking
// the saved state kept there) and restores its view state. So leaving a tab
// and coming back gives a new pane that starts where the old one left off,
// with the same undo manager.
//
// The tab pane's view state has one entry per item (identifier -> that
// item's current state) and nothing else. Items added take their saved state
// from the tab pane's saved state; they get their represented object from
// setRepresentedObject() (representedObjectForTabItem()) or from the owner.
//
// An empty identifier, an identifier added twice and an item of another tab
// pane fail assertions (internal-inconsistency exceptions); nothing changes
// then. Main thread only.

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include <QtCore/QString>

#include <map>
#include <memory>
#include <vector>

class ZRTabViewItem;

class ZRTabViewController : public ZRViewController
{
    PLATFORM_OBJECT(ZRTabViewController, ZRViewController)

public:
    explicit ZRTabViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ZRTabViewController(const QString& nibName, const std::shared_ptr<ZRWindowController>& windowController);
    ~ZRTabViewController() override;

    // The pane's entries, "tabItems" (the items by identifier) and
    // "selectedTabItemIdentifier".
    platform::ValueDictionary debugDictionary() const override;

    // In no particular order.
    std::vector<std::shared_ptr<ZRTabViewItem>> tabItems() const;
    std::shared_ptr<ZRTabViewItem> tabItemForIdentifier(const QString& identifier) const;
    void addTabItem(const std::shared_ptr<ZRTabViewItem>& item);
    // Deselects the item first when it is the selected one; an unknown
    // identifier changes nothing.
    void removeTabItemForIdentifier(const QString& identifier);

    std::shared_ptr<ZRTabViewItem> selectedTabItem() const { return m_selectedTabItem; }
    // The tab switch; null deselects (the tab pane is then empty). Observable
    // ("selectedTabItem"), with prior notices sent before the leaving pane goes.
    void setSelectedTabItem(const std::shared_ptr<ZRTabViewItem>& item);
    std::shared_ptr<ZRViewController> selectedViewController() const;

    // The object the item's pane is to show: the tab pane's own represented
    // object. Tab panes whose tabs show other objects override it.
    virtual platform::Value representedObjectForTabItem(const ZRTabViewItem& item) const;
    // The checks and storage of every pane, then each item gets its object.
    void setRepresentedObject(const platform::Value& object) override;

    platform::ValueDictionary currentViewState() const override;

protected:
    // A plain 500 x 500 view; the selected pane's view fills it as it resizes.
    void loadView() override;

private:
    std::map<QString, std::shared_ptr<ZRTabViewItem>> m_tabItems;
    std::shared_ptr<ZRTabViewItem> m_selectedTabItem;
};
