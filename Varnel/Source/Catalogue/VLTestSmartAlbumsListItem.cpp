#include "Varnel/Source/Catalogue/VLTestSmartAlbumsListItem.h"

#include "Varnel/Source/Catalogue/VLTestSmartAlbumsOperation.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLTestSmartAlbumsListItem::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLTestSmartAlbumsListItem>(QStringLiteral("VLTestSmartAlbumsListItem")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLTestSmartAlbumsListItem);

VLTestSmartAlbumsListItem::VLTestSmartAlbumsListItem() = default;

VLTestSmartAlbumsListItem::~VLTestSmartAlbumsListItem() = default;

QString VLTestSmartAlbumsListItem::localizedCompletionMessage() const
{
    const auto test = std::dynamic_pointer_cast<VLTestSmartAlbumsOperation>(operation());
    const QStringList failed = test ? test->failedAlbumNames().value_or(QStringList()) : QStringList();
    if (!failed.isEmpty()) {
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLTestSmartAlbumsListItem.failedMessage"),
                                                 QStringLiteral("%d smart albums failed (%@)"),
                                                 static_cast<int>(failed.size()), failed.join(QStringLiteral(", ")));
    }
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLTestSmartAlbumsListItem.passedMessage"),
                                             QStringLiteral("All smart albums passed!"));
}
