#pragma once

// The pane in the middle of the main window for the item selected in the
// library list, and the registry that says which pane class shows which
// list-item class.
//
// Registry. Pane classes register for a list-item class from the shell's
// start-up (VLInterfaceStartUp()); a later registration for the same class
// replaces the earlier one. The lookup walks from the item's class up its
// superclasses and answers the first registration; VLListItem itself is
// registered (VLSimpleOperationViewController), so every list item gets a
// pane, and a class outside VLListItem's tree gets none.
//
//     const auto* paneClass = VLContentViewController::viewControllerClassForListItemClass(&item->objectClass());
//     auto pane = paneClass->makeWithWindowController(windowController);
//
// Forwarding. A content pane is a tab pane whose tabs hold the stages of a
// task. It answers "headerTitle", "rightBarButtonItems", "backButtonTitle",
// "minimumSize", "viewMode", "zoomValue" and "statusMessage" from the pane
// of the selected tab when that pane adopts the matching protocol
// (VLContentViewProtocols.h), else nil, zero or nothing; a content pane
// that adopts VLHeaderInfo or VLHeaderRightButtons itself answers the title
// or the buttons for every tab. Observers of those
// keys on the content pane are told before and after every tab change and
// every change the tab's pane reports, including for a tab selected before
// the observations were set up (a pane that selects its first tab in
// zr_viewDidLoad()). The header bar is refreshed on every change of the
// buttons; the search filter is handed to each new searchable tab.
//
// View state lives in the list item (savedViewState), so each item keeps
// the settings of its panes while the user looks at another.
//
// The represented object must be a VLListItem (an assertion otherwise).
// Main thread only.

#include "Varnel/Source/Shell/VLContentViewProtocols.h"

#include "ZRAppKit/ViewControllers/ZRTabViewController.h"

#include "Platform/Foundation/Class.h"
#include "Platform/UI/MenuDelegate.h"

#include <QtCore/QPointer>

#include <map>
#include <memory>

class VLContentViewController;
class VLHeaderView;
class VLListItem;

// The class object of a content pane: makes panes of its class.
class VLContentViewControllerClass : public platform::Class
{
public:
    using Class::Class;
    // A new pane of this class for the window controller; its view is not loaded.
    virtual std::shared_ptr<VLContentViewController> makeWithWindowController(
        const std::shared_ptr<ZRWindowController>& windowController) const;
};

// The class object of the pane class T, made with T(windowController).
template <class T>
class VLContentViewControllerClassOf : public VLContentViewControllerClass
{
public:
    using VLContentViewControllerClass::VLContentViewControllerClass;
    std::shared_ptr<VLContentViewController> makeWithWindowController(
        const std::shared_ptr<ZRWindowController>& windowController) const override
    {
        return std::make_shared<T>(windowController);
    }
};

class VLContentViewController : public ZRTabViewController,
                                public platform::MenuDelegate,
                                public VLViewMode,
                                public VLSearchable,
                                public VLZoomable,
                                public VLStatusMessage,
                                public VLSelection
{
    PLATFORM_OBJECT_WITH_CLASS(VLContentViewController, ZRTabViewController, VLContentViewControllerClass)

public:
    // The identifier under which a tab pane's key is observed.
    static QString currentViewControllerObservationIdentifier()
    {
        return QStringLiteral("kCurrentViewControllerObservationIdentifier");
    }

    explicit VLContentViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLContentViewController() override;

    // ---- registry

    static void setViewControllerClass(const VLContentViewControllerClass& viewControllerClass,
                                       const platform::Class& listItemClass);
    // Null for a null class and for a class with no registration up its chain.
    static const VLContentViewControllerClass* viewControllerClassForListItemClass(const platform::Class* listItemClass);

    // ---- the item

    const platform::Class* representedObjectRequiredClass() const override;
    // Stores the pane's view state into the item it leaves, shows the new
    // item and restores that item's state.
    void setRepresentedObject(const platform::Value& object) override;
    // Taken out of its window: the view state goes into the item first.
    void setWindowController(const std::shared_ptr<ZRWindowController>& windowController) override;
    std::shared_ptr<VLListItem> listItem() const;
    // The selected tab's pane; null when none is selected or loaded.
    std::shared_ptr<ZRViewController> currentViewController() const;

    // ---- what the main window shows, from the tab's pane

    bool canChangeViewMode() const;
    std::int32_t viewMode() const override;
    void setViewMode(std::int32_t viewMode) override;

    bool canSearch() const;
    // False: the search bar offers no search of all libraries.
    virtual bool canMultiSearch() const;
    // The keys as given; panes narrow them.
    virtual QStringList allowedSearchKeys(const QStringList& searchKeys) const;
    platform::PredicatePtr filterPredicate() const override { return m_filterPredicate; }
    // Stored, and given to the tab's pane when it can search.
    void setFilterPredicate(const platform::PredicatePtr& predicate) override;

    bool canZoom() const;
    float zoomValue() const override;
    void setZoomValue(float zoomValue) override;

    QString headerTitle() const;
    std::vector<std::shared_ptr<platform::BarButtonItem>> rightBarButtonItems() const;
    QString backButtonTitle() const;
    QString statusMessage() const override;
    // The zero size unless the tab's pane adopts VLMinimumSize.
    QSizeF minimumSize() const;
    // Empty here; panes that show selectable objects override it.
    platform::ValueArray selectedItems() const override;

    // ---- the header bar

    VLHeaderView* headerView() const;
    // Not owned; the bar is refreshed at once.
    void setHeaderView(VLHeaderView* headerView);
    // Title, right buttons in order and the back button, from the getters above.
    void refreshHeaderView();
    // The back button's action: the click goes to the tab's pane.
    void headerBackButtonClick(const platform::Value& sender);

    // YES: tab changes slide the new tab's view in from the left.
    bool animateSubviews() const { return m_animateSubviews; }
    void setAnimateSubviews(bool animateSubviews);

    // ---- Sort and Show menus

    // The tab pane's sort keys, then Ascending (tag 1) and Descending (tag 0);
    // false, leaving the menu as it was, when there are none.
    bool buildSortMenu(QMenu& menu);
    // The tab pane fills it when it adopts VLShowMenuBuilder; else false.
    bool buildShowMenu(QMenu& menu);
    // Rebuilds the submenu of an item sending "sortSubmenuAction:" or
    // "showSubmenuAction:"; other menus are left alone.
    void menuNeedsUpdate(QMenu& menu) override;

    // ---- delegate (not owned)

    std::shared_ptr<VLContentViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::weak_ptr<VLContentViewDelegate>& delegate) { m_delegate = delegate; }

protected:
    void setupObservations() override;

    using ConformanceTest = bool (*)(const ZRViewController& pane);
    // Forwards `key` of the tab's pane while that pane passes `conforms`.
    void observeCurrentViewControllerKey(const QString& key, ConformanceTest conforms);
    template <class Protocol>
    static bool conformsTo(const ZRViewController& pane)
    {
        return dynamic_cast<const Protocol*>(&pane) != nullptr;
    }

private:
    template <class Protocol>
    Protocol* currentAs() const
    {
        return dynamic_cast<Protocol*>(currentViewController().get());
    }
    void startForwarding(const std::shared_ptr<ZRViewController>& pane, const QString& key);
    void stopForwarding(const QString& key);
    void selectedTabItemDidChange();
    void slideInCurrentView();

    platform::PredicatePtr m_filterPredicate;
    QPointer<VLHeaderView> m_headerView;
    std::weak_ptr<VLContentViewDelegate> m_delegate;
    bool m_animateSubviews = false;
    // The pane each forwarded key is observed on now.
    std::map<QString, std::weak_ptr<ZRViewController>> m_forwardedPanes;
};
