#include "Varnel/Source/Application/VLMainMenu.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/OldStylePropertyList.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace vlmainmenu {

namespace {

QString text(const platform::ValueDictionary& entry, const char* key)
{
    const auto found = entry.find(QString::fromLatin1(key));
    return found != entry.end() && found->second.isString() ? found->second.toString() : QString();
}

void fillMenu(QMenu& menu, const platform::Value& items, QWidget* window, IdentifiedItems& identified)
{
    if (!items.isArray())
        return;
    for (const platform::Value& value : items.array()) {
        if (!value.isDictionary())
            continue;
        const platform::ValueDictionary& entry = value.dictionary();
        if (text(entry, "separator") == QLatin1String("YES")) {
            menu.addSeparator();
            continue;
        }
#ifdef NDEBUG
        if (text(entry, "debugOnly") == QLatin1String("YES"))
            continue;
#endif
        const QString title = text(entry, "title");
        QAction* action = nullptr;
        if (const auto submenu = entry.find(QStringLiteral("submenu")); submenu != entry.end() && submenu->second.isDictionary()) {
            QMenu* child = menu.addMenu(title);
            fillMenu(*child, submenu->second.value(QStringLiteral("items")), window, identified);
            platform::Application::installMenuValidation(child, window);
            action = child->menuAction();
            platform::UserInterfaceItem::of(action).setAction(text(entry, "action"));
        } else {
            action = platform::UserInterfaceItem::makeAction(title, text(entry, "action"), &menu);
            menu.addAction(action);
        }
        auto& item = platform::UserInterfaceItem::of(action);
        if (const QString tag = text(entry, "tag"); !tag.isEmpty())
            item.setTag(tag.toLongLong());
        if (const QString represented = text(entry, "representedObject"); !represented.isEmpty())
            item.setRepresentedObject(platform::Value(represented));
        if (const QString keys = text(entry, "keyEquivalent"); !keys.isEmpty())
            action->setShortcut(QKeySequence(keys, QKeySequence::PortableText));
        if (const QString identifier = text(entry, "identifier"); !identifier.isEmpty())
            identified[identifier] = action;
    }
}

} // namespace

platform::Value readMainMenu(platform::ErrorPtr* error)
{
    const QString path = platform::Bundle::main()->pathForResource(QStringLiteral("MainMenu"), QStringLiteral("plist"));
    if (path.isNull()) {
        platform::setError(error, platform::Error::create(QStringLiteral("NSCocoaErrorDomain"), 260, {}));
        return platform::Value();
    }
    return platform::readAnyPropertyListFile(path, error);
}

IdentifiedItems buildMenuBar(QMenuBar& menuBar, const platform::Value& list, QWidget* window)
{
    IdentifiedItems identified;
    const platform::Value menus = list.value(QStringLiteral("menus"));
    if (!menus.isArray())
        return identified;
    for (const platform::Value& value : menus.array()) {
        if (!value.isDictionary())
            continue;
        QMenu* menu = menuBar.addMenu(text(value.dictionary(), "title"));
        fillMenu(*menu, value.value(QStringLiteral("items")), window, identified);
        platform::Application::installMenuValidation(menu, window);
    }
    return identified;
}

} // namespace vlmainmenu
