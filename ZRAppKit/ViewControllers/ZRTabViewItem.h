#pragma once

// One tab of a tab pane (ZRTabViewController): an identifier, the pane class
// it shows and, while the tab is selected, the pane itself. Between
// selections the item keeps the pane's last view state, so that the tab pane
// can report it, and the object the pane is to show.
//
//     auto item = ZRTabViewItem::create<VLLoadLibraryPane>(QStringLiteral("loading"));
//     item->setViewControllerDidLoadBlock([](ZRTabViewItem& item) { ... set the pane's delegate ... });
//     tabPane->addTabItem(item);
//     tabPane->setSelectedTabItem(item);
//
// Loading creates the pane for the window controller of the item's tab pane
// and hands it the represented object; the pane's view is not loaded here.
// Held in a std::shared_ptr; the tab pane is referred to weakly. Main
// thread only.

#include "ZRAppKit/ZRDebugDescribing.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class ZRTabViewController;
class ZRViewController;
class ZRWindowController;

namespace platform {
class Class;
} // namespace platform

class ZRTabViewItem : public ZRDebugDescribing<platform::Object>
{
    PLATFORM_OBJECT(ZRTabViewItem, platform::Object)

public:
    // Makes a pane of the item's class for a window controller.
    using ViewControllerFactory =
        std::function<std::shared_ptr<ZRViewController>(const std::shared_ptr<ZRWindowController>& windowController)>;
    using ViewControllerDidLoadBlock = std::function<void(ZRTabViewItem& item)>;

    // `factory` makes panes of `viewControllerClass`. Nothing is created yet.
    ZRTabViewItem(const QString& identifier, const platform::Class& viewControllerClass, ViewControllerFactory factory);
    ~ZRTabViewItem() override;

    // An item whose panes are Panes, made with Pane(windowController).
    template <class Pane>
    static std::shared_ptr<ZRTabViewItem> create(const QString& identifier)
    {
        return std::make_shared<ZRTabViewItem>(identifier, Pane::staticClass(),
                                               [](const std::shared_ptr<ZRWindowController>& windowController) {
                                                   return std::make_shared<Pane>(windowController);
                                               });
    }

    // "__self__", "identifier", "viewControllerClass", "viewController" (the
    // pane's dictionary, while loaded) and "representedObject" (when set).
    platform::ValueDictionary debugDictionary() const override;

    QString identifier() const { return m_identifier; }
    const platform::Class& viewControllerClass() const { return *m_viewControllerClass; }

    bool isViewControllerLoaded() const { return m_viewController != nullptr; }
    // Creates the pane when there is none: for the tab pane's window
    // controller, given the represented object, then the did-load block.
    void loadViewController();
    // Releases the pane.
    void unloadViewController();
    std::shared_ptr<ZRViewController> viewController() const { return m_viewController; }
    // Stores the pane (or none) and gives it the represented object.
    void setViewController(const std::shared_ptr<ZRViewController>& viewController);

    // The tab pane the item belongs to; null while it belongs to none.
    std::shared_ptr<ZRTabViewController> tabViewController() const { return m_tabViewController.lock(); }
    void setTabViewController(const std::shared_ptr<ZRTabViewController>& tabViewController)
    {
        m_tabViewController = tabViewController;
    }

    ViewControllerDidLoadBlock viewControllerDidLoadBlock() const { return m_viewControllerDidLoadBlock; }
    void setViewControllerDidLoadBlock(ViewControllerDidLoadBlock block) { m_viewControllerDidLoadBlock = std::move(block); }

    platform::Value representedObject() const { return m_representedObject; }
    // A different object (by identity) is stored and passed to the pane, if loaded.
    void setRepresentedObject(const platform::Value& object);

    // Empty for none.
    platform::ValueDictionary savedViewState() const { return m_savedViewState; }
    void setSavedViewState(const platform::ValueDictionary& state) { m_savedViewState = state; }

    // The pane's current state while it is loaded, else the saved state.
    platform::ValueDictionary currentViewState() const;

private:
    QString m_identifier;
    const platform::Class* m_viewControllerClass;
    ViewControllerFactory m_factory;
    std::shared_ptr<ZRViewController> m_viewController;
    std::weak_ptr<ZRTabViewController> m_tabViewController;
    ViewControllerDidLoadBlock m_viewControllerDidLoadBlock;
    platform::Value m_representedObject;
    platform::ValueDictionary m_savedViewState;
};
