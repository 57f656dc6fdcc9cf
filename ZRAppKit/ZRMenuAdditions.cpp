#include "ZRAppKit/ZRMenuAdditions.h"

#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace zrmenuadditions {

void removeItem(QMenu& menu, QAction* action)
{
    menu.removeAction(action);
    if (action->parent() == &menu)
        action->deleteLater();
}

QString titleOf(const platform::Value& object, const QString& titleKey)
{
    const platform::Value title = platform::valueForKey(object, titleKey);
    return title.isString() || title.isNumber() ? title.toString() : QString(QLatin1String(""));
}

} // namespace zrmenuadditions

std::unique_ptr<QMenu> menuWithTarget(platform::Object* target, const QString& action,
                                      const platform::ValueArray& representedObjects, const QString& titleKey)
{
    auto menu = std::make_unique<QMenu>();
    menu->setTitle(QLatin1String(""));
    for (const platform::Value& object : representedObjects) {
        QAction* item = platform::UserInterfaceItem::makeAction(zrmenuadditions::titleOf(object, titleKey), action,
                                                                menu.get());
        auto& uiItem = platform::UserInterfaceItem::of(item);
        uiItem.setRepresentedObject(object);
        uiItem.setTarget(target);
        menu->addAction(item);
    }
    return menu;
}

void zr_removeAllItems(QMenu& menu)
{
    for (auto actions = menu.actions(); !actions.isEmpty(); actions = menu.actions())
        zrmenuadditions::removeItem(menu, actions.last());
}

void removeInvalidItems(QMenu& menu, QWidget* window)
{
    platform::Application::shared().validateMenu(&menu, window ? window : platform::Application::keyWindow());
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && !action->isEnabled())
            zrmenuadditions::removeItem(menu, action);
    }
}

void removeExtraSeparators(QMenu& menu)
{
    for (auto actions = menu.actions(); !actions.isEmpty() && actions.last()->isSeparator(); actions = menu.actions())
        zrmenuadditions::removeItem(menu, actions.last());
    for (auto actions = menu.actions(); !actions.isEmpty() && actions.first()->isSeparator(); actions = menu.actions())
        zrmenuadditions::removeItem(menu, actions.first());
    const QList<QAction*> actions = menu.actions();
    for (qsizetype i = 1; i < actions.size(); ++i) {
        if (actions[i]->isSeparator() && actions[i - 1]->isSeparator())
            zrmenuadditions::removeItem(menu, actions[i]);
    }
}

QAction* parentMenuItem(const QMenu& menu)
{
    QAction* shown = menu.menuAction();
    for (QObject* holder : shown->associatedObjects()) {
        const auto* supermenu = qobject_cast<QMenu*>(holder);
        if (!supermenu)
            continue;
        for (QAction* item : supermenu->actions()) {
            if (item->menu() == &menu)
                return item;
        }
    }
    return nullptr;
}
