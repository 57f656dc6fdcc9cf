#pragma once

// Builds a window's toolbar from a toolbar list instead of from code, and
// answers as the toolbar's delegate.
//
// The list is the main bundle's resource "<identifier>.toolbar" (XML, binary
// or old-style text), a dictionary:
//
//   "toolbarItems"            identifier -> item dictionary (ZRToolbarItemAdditions.h,
//                             plus "selectable": the item shows a selected state)
//   "defaultItemIdentifiers"  the default toolbar, in order
//   "allowedItemIdentifiers"  what the user may place, in the dialog's order
//
// Each allowed identifier gets an item: from its dictionary, else the custom
// item the owner passed for it (a search field, a segmented control), else a
// plain item (the standard separator and spaces). Items without a target get
// the controller's. A default identifier that is not allowed gets no item and
// is left out. A missing or malformed list gives an empty toolbar.
//
// The toolbar lets the user customise it and saves its configuration under
// its identifier. The window is not owned (its window controller owns it);
// the target is not owned. Teardown leaves the toolbar on its window. Main
// thread.

#include "Platform/UI/ToolbarDelegate.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <memory>

class QObject;
class QWidget;

namespace platform {
class Toolbar;
class ToolbarItem;
} // namespace platform

class ZRToolbarController : public platform::Object, public platform::ToolbarDelegate
{
    PLATFORM_OBJECT(ZRToolbarController, platform::Object)

public:
    using CustomToolbarItems = std::map<QString, platform::ToolbarItem*>;

    ZRToolbarController(const QString& toolbarIdentifier, QWidget* window);
    ZRToolbarController(const QString& toolbarIdentifier, QWidget* window, platform::Object* target);
    // Custom items without a parent become the controller's.
    ZRToolbarController(const QString& toolbarIdentifier, QWidget* window, platform::Object* target,
                        const CustomToolbarItems& customToolbarItems);
    ZRToolbarController(const QString& toolbarIdentifier, const platform::ValueDictionary& toolbarDictionary,
                        QWidget* window, platform::Object* target, const CustomToolbarItems& customToolbarItems);
    ~ZRToolbarController() override;

    platform::Toolbar* toolbar() const;
    QWidget* window() const;
    platform::Object* target() const { return m_target; }
    // Moves the toolbar to `window`; the old window loses it only while it
    // still shows this toolbar.
    void setWindow(QWidget* window);

    // The prepared item for an identifier; null when none.
    platform::ToolbarItem* toolbarItem(const QString& identifier) const;

    // ---- ToolbarDelegate
    QStringList toolbarDefaultItemIdentifiers(platform::Toolbar& toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(platform::Toolbar& toolbar) override;
    QStringList toolbarSelectableItemIdentifiers(platform::Toolbar& toolbar) override;
    platform::ToolbarItem* toolbar(platform::Toolbar& toolbar, const QString& itemIdentifier,
                                   bool willBeInsertedIntoToolbar) override;

private:
    QPointer<platform::Toolbar> m_toolbar;
    QPointer<QWidget> m_window;
    std::map<QString, QPointer<platform::ToolbarItem>> m_toolbarItems;
    QStringList m_defaultItemIdentifiers;
    QStringList m_allowedItemIdentifiers;
    QStringList m_selectableItemIdentifiers;
    platform::Object* m_target = nullptr;
    // Parent of the prepared items.
    std::unique_ptr<QObject> m_itemOwner;
};
