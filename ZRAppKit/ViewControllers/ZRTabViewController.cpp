#include "ZRAppKit/ViewControllers/ZRTabViewController.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QWidget>

namespace zrtabviewcontroller {

[[noreturn]] void raiseTabInconsistency(const QString& reason)
{
    platform::Exception::raise(platform::Exception::InternalInconsistency, reason);
}

// The tab pane's view: the selected pane's view fills it as it resizes.
class TabView : public QWidget
{
public:
    TabView() { resize(500, 500); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        for (QObject* child : children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && !widget->isWindow())
                widget->setGeometry(rect());
        }
    }
};

} // namespace zrtabviewcontroller

const platform::Class& ZRTabViewController::staticClass()
{
    // "selectedTabItem" is told by the tab switch itself: before the leaving
    // pane goes and after the arriving one is in place.
    static const platform::Class cls(
        platform::ClassBuilder<ZRTabViewController>(QStringLiteral("ZRTabViewController"))
            .toOne<&ZRTabViewController::selectedTabItem, &ZRTabViewController::setSelectedTabItem>(
                QStringLiteral("selectedTabItem"))
            .manualNotification(QStringLiteral("selectedTabItem")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRTabViewController);

ZRTabViewController::ZRTabViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
}

ZRTabViewController::ZRTabViewController(const QString& nibName, const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(nibName, windowController)
{
}

ZRTabViewController::~ZRTabViewController()
{
    for (const auto& entry : m_tabItems)
        entry.second->setTabViewController(nullptr);
}

platform::ValueDictionary ZRTabViewController::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRViewController::debugDictionary();
    platform::ValueDictionary items;
    for (const auto& [identifier, item] : m_tabItems)
        items.emplace(identifier, platform::Value(std::static_pointer_cast<platform::Object>(item)));
    dictionary[QStringLiteral("tabItems")] = platform::Value(std::move(items));
    if (m_selectedTabItem)
        dictionary[QStringLiteral("selectedTabItemIdentifier")] = platform::Value(m_selectedTabItem->identifier());
    return dictionary;
}

void ZRTabViewController::loadView()
{
    setView(new zrtabviewcontroller::TabView);
    finishViewLoading();
}

std::vector<std::shared_ptr<ZRTabViewItem>> ZRTabViewController::tabItems() const
{
    std::vector<std::shared_ptr<ZRTabViewItem>> items;
    items.reserve(m_tabItems.size());
    for (const auto& entry : m_tabItems)
        items.push_back(entry.second);
    return items;
}

std::shared_ptr<ZRTabViewItem> ZRTabViewController::tabItemForIdentifier(const QString& identifier) const
{
    const auto found = m_tabItems.find(identifier);
    return found == m_tabItems.end() ? nullptr : found->second;
}

void ZRTabViewController::addTabItem(const std::shared_ptr<ZRTabViewItem>& item)
{
    PLATFORM_ASSERT(item != nullptr);
    const QString identifier = item->identifier();
    if (identifier.isEmpty())
        zrtabviewcontroller::raiseTabInconsistency(QStringLiteral("Tried to add tab view item with nil identifier"));
    if (m_tabItems.count(identifier) != 0)
        zrtabviewcontroller::raiseTabInconsistency(
            platform::format(QStringLiteral("Tried to add two tab view items with identifier %@"), identifier));
    m_tabItems.emplace(identifier, item);
    const platform::ValueDictionary saved = savedViewState();
    if (const auto entry = saved.find(identifier); entry != saved.end())
        item->setSavedViewState(entry->second.dictionary());
    item->setTabViewController(std::static_pointer_cast<ZRTabViewController>(shared_from_this()));
}

void ZRTabViewController::removeTabItemForIdentifier(const QString& identifier)
{
    if (identifier.isEmpty())
        zrtabviewcontroller::raiseTabInconsistency(QStringLiteral("Tried to remove tab view item with nil identifier"));
    const auto found = m_tabItems.find(identifier);
    if (found == m_tabItems.end())
        return;
    const std::shared_ptr<ZRTabViewItem> item = found->second;
    if (item == m_selectedTabItem)
        setSelectedTabItem(nullptr);
    m_tabItems.erase(identifier);
    item->setTabViewController(nullptr);
}

void ZRTabViewController::setSelectedTabItem(const std::shared_ptr<ZRTabViewItem>& item)
{
    if (item && item->tabViewController().get() != this)
        zrtabviewcontroller::raiseTabInconsistency(
            QStringLiteral("Tried to select tab view item belonging to another tab view"));
    if (item == m_selectedTabItem)
        return;

    platform::KeyValueChangeScope change(*this, QStringLiteral("selectedTabItem"));
    if (const std::shared_ptr<ZRTabViewItem> old = m_selectedTabItem) {
        const QString key = old->identifier();
        if (const std::shared_ptr<ZRViewController> leaving = old->viewController()) {
            removeSubcontrollerForKey(key);
            if (leaving->isViewLoaded())
                leaving->view()->setParent(nullptr);
            if (shouldIncludeViewStateForSubcontrollerKey(key))
                old->setSavedViewState(old->currentViewState());
        }
        old->unloadViewController();
    }

    m_selectedTabItem = item;

    if (item) {
        item->loadViewController();
        const std::shared_ptr<ZRViewController> arriving = item->viewController();
        QWidget* paneView = arriving->view();
        QWidget* tabView = view();
        paneView->setGeometry(tabView ? tabView->rect() : QRect());
        if (tabView) {
            paneView->setParent(tabView);
            paneView->setVisible(true);
        }
        addSubcontroller(arriving, item->identifier());
        arriving->restoreViewState();
    }
}

std::shared_ptr<ZRViewController> ZRTabViewController::selectedViewController() const
{
    return m_selectedTabItem ? m_selectedTabItem->viewController() : nullptr;
}

platform::Value ZRTabViewController::representedObjectForTabItem(const ZRTabViewItem&) const
{
    return representedObject();
}

void ZRTabViewController::setRepresentedObject(const platform::Value& object)
{
    ZRViewController::setRepresentedObject(object);
    for (const std::shared_ptr<ZRTabViewItem>& item : tabItems())
        item->setRepresentedObject(representedObjectForTabItem(*item));
}

platform::ValueDictionary ZRTabViewController::currentViewState() const
{
    platform::ValueDictionary state;
    for (const auto& [identifier, item] : m_tabItems) {
        platform::ValueDictionary itemState = item->currentViewState();
        if (!itemState.empty())
            state.emplace(identifier, platform::Value(std::move(itemState)));
    }
    return state;
}
