#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"

#include "ZRAppKit/ViewControllers/ZRTabViewController.h"
#include "ZRAppKit/ViewControllers/ZRViewController.h"
#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <utility>

namespace zrtabviewitem {

// Objects compare by identity; other values by value.
bool isSameObject(const platform::Value& a, const platform::Value& b)
{
    if (a.isObject() && b.isObject())
        return a.object() == b.object();
    if (a.isObject() != b.isObject())
        return false;
    return a.kind() == b.kind() && a == b;
}

} // namespace zrtabviewitem

const platform::Class& ZRTabViewItem::staticClass()
{
    // "viewController" can be read through key paths ("selectedTabItem.
    // viewController.selectedItems"); its loading and unloading tell no
    // observer, as a tab item unloads its pane while the panes go.
    static const platform::Class cls(
        platform::ClassBuilder<ZRTabViewItem>(QStringLiteral("ZRTabViewItem"))
            .toOne<&ZRTabViewItem::viewController>(QStringLiteral("viewController")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRTabViewItem);

ZRTabViewItem::ZRTabViewItem(const QString& identifier, const platform::Class& viewControllerClass,
                             ViewControllerFactory factory)
    : m_identifier(identifier)
    , m_viewControllerClass(&viewControllerClass)
    , m_factory(std::move(factory))
{
}

ZRTabViewItem::~ZRTabViewItem() = default;

platform::ValueDictionary ZRTabViewItem::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRDebugDescribing::debugDictionary();
    dictionary[QStringLiteral("identifier")] = platform::Value(m_identifier);
    dictionary[QStringLiteral("viewControllerClass")] = platform::Value(m_viewControllerClass->name());
    if (m_viewController)
        dictionary[QStringLiteral("viewController")] = platform::Value(m_viewController->debugDictionary());
    if (m_representedObject.hasValue())
        dictionary[QStringLiteral("representedObject")] = m_representedObject;
    return dictionary;
}

void ZRTabViewItem::loadViewController()
{
    if (m_viewController)
        return;
    const std::shared_ptr<ZRTabViewController> tabPane = tabViewController();
    const std::shared_ptr<ZRWindowController> windowController = tabPane ? tabPane->windowController() : nullptr;
    std::shared_ptr<ZRViewController> pane = m_factory ? m_factory(windowController) : nullptr;
    if (!pane || !pane->isKindOfClass(*m_viewControllerClass))
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tab view item %@ could not create a view controller of class %@"),
                             m_identifier, m_viewControllerClass->name()));
    setViewController(pane);
    pane->setRepresentedObject(m_representedObject);
    if (m_viewControllerDidLoadBlock) {
        // The block may replace itself.
        const ViewControllerDidLoadBlock block = m_viewControllerDidLoadBlock;
        block(*this);
    }
}

void ZRTabViewItem::unloadViewController()
{
    if (m_viewController)
        setViewController(nullptr);
}

void ZRTabViewItem::setViewController(const std::shared_ptr<ZRViewController>& viewController)
{
    m_viewController = viewController;
    if (m_viewController)
        m_viewController->setRepresentedObject(m_representedObject);
}

void ZRTabViewItem::setRepresentedObject(const platform::Value& object)
{
    if (zrtabviewitem::isSameObject(object, m_representedObject))
        return;
    m_representedObject = object;
    if (m_viewController)
        m_viewController->setRepresentedObject(object);
}

platform::ValueDictionary ZRTabViewItem::currentViewState() const
{
    if (m_viewController)
        return m_viewController->currentViewState();
    return m_savedViewState;
}
