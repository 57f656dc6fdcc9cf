#include "Varnel/Source/Shell/VLAlbumInspector.h"

#include "Varnel/Source/VLManagedObject/VLAlbum.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/UserDefaults.h"

const VLInspectorClass& VLAlbumInspector::staticClass()
{
    static const VLInspectorClassOf<VLAlbumInspector> cls(
        platform::ClassBuilder<VLAlbumInspector>(QStringLiteral("VLAlbumInspector")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLAlbumInspector);

void VLAlbumInspector::load()
{
    registerInspectorClass(staticClass(), VLAlbum::staticClass());
}

QStringList VLAlbumInspector::displayKeys() const
{
    return keyListBuiltOnce(QStringLiteral("VLAlbumInspector"), [] {
        QStringList keys{QStringLiteral("name"), QStringLiteral("visiblePhotoCount"), QStringLiteral("totalSize"),
                         QStringLiteral("comment")};
        if (platform::UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("showObjectIDs")))
            keys.prepend(QStringLiteral("id"));
        return keys;
    });
}

QString VLAlbumInspector::localizedNameForKey(const QString& keyPath) const
{
    return VLManagedObject::localizedNameForKey(VLAlbum::staticClass(), keyPath);
}

std::shared_ptr<platform::Formatter> VLAlbumInspector::formatterForKey(const QString& keyPath) const
{
    return VLManagedObject::formatterForKey(VLAlbum::staticClass(), keyPath);
}

QString VLAlbumInspector::localizedDataTypeName() const
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLAlbumInspector.inspectorTitle"), QStringLiteral("Album"));
}
