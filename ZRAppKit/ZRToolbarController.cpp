#include "ZRAppKit/ZRToolbarController.h"

#include "ZRAppKit/ZRToolbarItemAdditions.h"

#include "Platform/UI/Toolbar.h"
#include "Platform/UI/ToolbarItem.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/OldStylePropertyList.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QWidget>

namespace {

Q_LOGGING_CATEGORY(lcZRToolbarController, "varnel.zrappkit.toolbar")

platform::ValueDictionary toolbarDictionaryNamed(const QString& identifier)
{
    const QString path = platform::Bundle::main()->pathForResource(identifier, QStringLiteral("toolbar"));
    if (path.isEmpty()) {
        qCWarning(lcZRToolbarController) << "No toolbar list" << identifier;
        return {};
    }
    const platform::Value list = platform::readAnyPropertyListFile(path, nullptr);
    if (!list.isDictionary()) {
        qCWarning(lcZRToolbarController) << "The toolbar list" << path << "is not a dictionary";
        return {};
    }
    return list.dictionary();
}

QStringList toolbarIdentifierList(const platform::Value& value)
{
    QStringList identifiers;
    if (value.isArray())
        for (const platform::Value& entry : value.array())
            if (entry.isString())
                identifiers.append(entry.toString());
    return identifiers;
}

} // namespace

const platform::Class& ZRToolbarController::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<ZRToolbarController>(QStringLiteral("ZRToolbarController")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRToolbarController);

ZRToolbarController::ZRToolbarController(const QString& toolbarIdentifier, QWidget* window)
    : ZRToolbarController(toolbarIdentifier, window, nullptr)
{
}

ZRToolbarController::ZRToolbarController(const QString& toolbarIdentifier, QWidget* window, platform::Object* target)
    : ZRToolbarController(toolbarIdentifier, window, target, CustomToolbarItems())
{
}

ZRToolbarController::ZRToolbarController(const QString& toolbarIdentifier, QWidget* window, platform::Object* target,
                                         const CustomToolbarItems& customToolbarItems)
    : ZRToolbarController(toolbarIdentifier, toolbarDictionaryNamed(toolbarIdentifier), window, target,
                          customToolbarItems)
{
}

ZRToolbarController::ZRToolbarController(const QString& toolbarIdentifier,
                                         const platform::ValueDictionary& toolbarDictionary, QWidget* window,
                                         platform::Object* target, const CustomToolbarItems& customToolbarItems)
    : m_target(target)
    , m_itemOwner(std::make_unique<QObject>())
{
    const auto value = [&toolbarDictionary](const char* key) {
        const auto found = toolbarDictionary.find(QString::fromLatin1(key));
        return found == toolbarDictionary.end() ? platform::Value() : found->second;
    };
    const platform::Value itemsValue = value("toolbarItems");
    const platform::ValueDictionary itemDictionaries =
        itemsValue.isDictionary() ? itemsValue.dictionary() : platform::ValueDictionary();
    m_defaultItemIdentifiers = toolbarIdentifierList(value("defaultItemIdentifiers"));
    m_allowedItemIdentifiers = toolbarIdentifierList(value("allowedItemIdentifiers"));

    for (const QString& identifier : std::as_const(m_allowedItemIdentifiers)) {
        if (m_toolbarItems.count(identifier))
            continue;
        platform::ToolbarItem* item = nullptr;
        bool selectable = false;
        const auto dictionary = itemDictionaries.find(identifier);
        if (dictionary != itemDictionaries.end() && dictionary->second.isDictionary()) {
            item = makeToolbarItem(identifier, dictionary->second.dictionary(), m_itemOwner.get());
            selectable = dictionary->second.value(QStringLiteral("selectable")).toBool();
        } else if (const auto custom = customToolbarItems.find(identifier);
                   custom != customToolbarItems.end() && custom->second) {
            item = custom->second;
            if (!item->parent())
                item->setParent(m_itemOwner.get());
        } else {
            item = new platform::ToolbarItem(identifier, m_itemOwner.get());
        }
        platform::UserInterfaceItem* userItem = platform::UserInterfaceItem::find(item);
        if (m_target && !(userItem && userItem->target()))
            platform::UserInterfaceItem::of(item).setTarget(m_target);
        m_toolbarItems[identifier] = item;
        if (selectable)
            m_selectableItemIdentifiers.append(identifier);
    }

    m_toolbar = new platform::Toolbar(toolbarIdentifier);
    m_toolbar->setAllowsUserCustomization(true);
    m_toolbar->setAutosavesConfiguration(true);
    m_toolbar->setDelegate(this);
    m_window = window;
    platform::Toolbar::setToolbarOfWindow(window, m_toolbar);
}

ZRToolbarController::~ZRToolbarController()
{
    if (m_toolbar) {
        m_toolbar->setDelegate(nullptr);
        // A toolbar no window shows goes with us; one on a window stays there.
        if (!m_toolbar->parent())
            delete m_toolbar.data();
    }
}

platform::Toolbar* ZRToolbarController::toolbar() const
{
    return m_toolbar.data();
}

QWidget* ZRToolbarController::window() const
{
    return m_window.data();
}

void ZRToolbarController::setWindow(QWidget* window)
{
    if (window == m_window)
        return;
    if (m_window && platform::Toolbar::ofWindow(m_window) == m_toolbar)
        platform::Toolbar::setToolbarOfWindow(m_window, nullptr);
    m_window = window;
    platform::Toolbar::setToolbarOfWindow(window, m_toolbar);
}

platform::ToolbarItem* ZRToolbarController::toolbarItem(const QString& identifier) const
{
    const auto found = m_toolbarItems.find(identifier);
    return found == m_toolbarItems.end() ? nullptr : found->second.data();
}

QStringList ZRToolbarController::toolbarDefaultItemIdentifiers(platform::Toolbar&)
{
    return m_defaultItemIdentifiers;
}

QStringList ZRToolbarController::toolbarAllowedItemIdentifiers(platform::Toolbar&)
{
    return m_allowedItemIdentifiers;
}

QStringList ZRToolbarController::toolbarSelectableItemIdentifiers(platform::Toolbar&)
{
    return m_selectableItemIdentifiers;
}

platform::ToolbarItem* ZRToolbarController::toolbar(platform::Toolbar&, const QString& itemIdentifier, bool)
{
    platform::ToolbarItem* item = toolbarItem(itemIdentifier);
    if (item && item->allowsDuplicatesInToolbar())
        return item->copy();
    return item;
}
