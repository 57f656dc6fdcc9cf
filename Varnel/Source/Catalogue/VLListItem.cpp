#include "Varnel/Source/Catalogue/VLListItem.h"

#include "Varnel/Source/Model/VLArchive.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLListItem::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLListItem>(QStringLiteral("VLListItem"))
                                         .attribute<&VLListItem::name, &VLListItem::setName>(QStringLiteral("name"))
                                         .toOne<&VLListItem::displayArchive, &VLListItem::setDisplayArchive>(
                                             QStringLiteral("displayArchive"))
                                         .manualNotification(QStringLiteral("name"))
                                         .manualNotification(QStringLiteral("displayArchive")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLListItem);

VLListItem::VLListItem() = default;

VLListItem::~VLListItem() = default;

platform::ValueDictionary VLListItem::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[QStringLiteral("name")] = platform::Value(m_name);
    return dictionary;
}

void VLListItem::setName(const QString& name)
{
    assignObserved(m_name, name, QStringLiteral("name"));
}

void VLListItem::setDisplayArchive(std::shared_ptr<VLArchive> archive)
{
    assignObserved(m_displayArchive, std::move(archive), QStringLiteral("displayArchive"));
}
