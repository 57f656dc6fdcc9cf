#include "Varnel/Source/Shell/VLGroupListItem.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLGroupListItem::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLGroupListItem>(QStringLiteral("VLGroupListItem")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLGroupListItem);

VLGroupListItem::VLGroupListItem(const QString& name)
{
    setName(name);
    setIcon(QIcon());
}

VLGroupListItem::~VLGroupListItem() = default;
