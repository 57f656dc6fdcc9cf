#pragma once

// What a toolbar asks its delegate: which items it has by default, which the
// user may place, which show a selected state, and the item for an
// identifier. Main thread.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform {

class Toolbar;
class ToolbarItem;

class ToolbarDelegate
{
public:
    virtual ~ToolbarDelegate() = default;

    virtual QStringList toolbarDefaultItemIdentifiers(Toolbar& toolbar) = 0;
    virtual QStringList toolbarAllowedItemIdentifiers(Toolbar& toolbar) = 0;
    virtual QStringList toolbarSelectableItemIdentifiers(Toolbar&) { return {}; }
    // The item for `identifier`, null when there is none. An item without a
    // parent becomes the toolbar's; one with a parent stays its owner's.
    virtual ToolbarItem* toolbar(Toolbar& toolbar, const QString& itemIdentifier, bool willBeInsertedIntoToolbar) = 0;
};

} // namespace platform
