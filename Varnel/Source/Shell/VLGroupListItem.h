#pragma once

// A group header of the library list ("iPhoto Libraries", "Operations"): a
// row with a name and no icon that cannot be selected. The list makes its
// headers afresh each time it rebuilds its rows; they never enter its item
// list. Main thread.

#include "Varnel/Source/Catalogue/VLListItem.h"

class VLGroupListItem : public VLListItem
{
    PLATFORM_OBJECT(VLGroupListItem, VLListItem)

public:
    explicit VLGroupListItem(const QString& name = QString());
    ~VLGroupListItem() override;

    bool isGroup() const override { return true; }
};
