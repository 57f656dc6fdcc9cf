#include "Varnel/Source/Shell/VLEventInspector.h"

#include "Varnel/Source/VLManagedObject/VLEvent.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/UserDefaults.h"

const VLInspectorClass& VLEventInspector::staticClass()
{
    static const VLInspectorClassOf<VLEventInspector> cls(
        platform::ClassBuilder<VLEventInspector>(QStringLiteral("VLEventInspector")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLEventInspector);

void VLEventInspector::load()
{
    registerInspectorClass(staticClass(), VLEvent::staticClass());
}

QStringList VLEventInspector::displayKeys() const
{
    return keyListBuiltOnce(QStringLiteral("VLEventInspector"), [] {
        QStringList keys{QStringLiteral("displayName"), QStringLiteral("visiblePhotoCount"),
                         QStringLiteral("totalSize"),   QStringLiteral("date"),
                         QStringLiteral("placeName"),   QStringLiteral("comment")};
        if (platform::UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("showObjectIDs")))
            keys.prepend(QStringLiteral("id"));
        return keys;
    });
}

bool VLEventInspector::shouldDisplayNilValueForKey(const QString& keyPath) const
{
    return keyPath != QStringLiteral("placeName");
}

QString VLEventInspector::localizedNameForKey(const QString& keyPath) const
{
    return VLManagedObject::localizedNameForKey(VLEvent::staticClass(), keyPath);
}

std::shared_ptr<platform::Formatter> VLEventInspector::formatterForKey(const QString& keyPath) const
{
    return VLManagedObject::formatterForKey(VLEvent::staticClass(), keyPath);
}

QString VLEventInspector::localizedDataTypeName() const
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLEventInspector.inspectorTitle"), QStringLiteral("Event"));
}
