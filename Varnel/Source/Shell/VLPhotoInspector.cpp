#include "Varnel/Source/Shell/VLPhotoInspector.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/UserDefaults.h"

namespace vlphotoinspector {

const QString LibraryNameKey = QStringLiteral("libraryName");

} // namespace vlphotoinspector

const VLInspectorClass& VLPhotoInspector::staticClass()
{
    static const VLInspectorClassOf<VLPhotoInspector> cls(
        platform::ClassBuilder<VLPhotoInspector>(QStringLiteral("VLPhotoInspector")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPhotoInspector);

void VLPhotoInspector::load()
{
    registerInspectorClass(staticClass(), VLPhoto::staticClass());
}

QStringList VLPhotoInspector::displayKeys() const
{
    QStringList keys = keyListBuiltOnce(QStringLiteral("VLPhotoInspector"), [] {
        QStringList built{QStringLiteral("displayName"),    QStringLiteral("rating"),
                          QStringLiteral("date"),           QStringLiteral("localizedKindString"),
                          QStringLiteral("keywordsString"), QStringLiteral("facesString"),
                          QStringLiteral("comment"),        QStringLiteral("placeName"),
                          QStringLiteral("fileSize"),       QStringLiteral("eventName"),
                          QStringLiteral("image.path"),     QStringLiteral("originalImage.path")};
        if (platform::UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("showObjectIDs")))
            built.prepend(QStringLiteral("id"));
        return built;
    });
    const platform::Value item = selectedItem();
    const auto* photo = item.isObject() ? dynamic_cast<const VLPhoto*>(item.object().get()) : nullptr;
    if (photo && photo->originalLibrary())
        keys.prepend(vlphotoinspector::LibraryNameKey);
    return keys;
}

bool VLPhotoInspector::shouldDisplayNilValueForKey(const QString& keyPath) const
{
    static const QStringList hiddenWhenEmpty{QStringLiteral("keywordsString"), QStringLiteral("facesString"),
                                             QStringLiteral("comment"), QStringLiteral("placeName"),
                                             QStringLiteral("originalImage.path")};
    return !hiddenWhenEmpty.contains(keyPath);
}

QString VLPhotoInspector::localizedNameForKey(const QString& keyPath) const
{
    return VLManagedObject::localizedNameForKey(VLPhoto::staticClass(), keyPath);
}

std::shared_ptr<platform::Formatter> VLPhotoInspector::formatterForKey(const QString& keyPath) const
{
    return VLManagedObject::formatterForKey(VLPhoto::staticClass(), keyPath);
}

QString VLPhotoInspector::localizedDataTypeName() const
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoInspector.inspectorTitle"), QStringLiteral("Photo"));
}
