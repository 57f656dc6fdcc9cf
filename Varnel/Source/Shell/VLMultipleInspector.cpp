#include "Varnel/Source/Shell/VLMultipleInspector.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRStorageSizeFormatter.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/NumberFormatter.h"

#include <cstdint>
#include <unordered_set>

namespace vlmultipleinspector {

const QString CountKey = QStringLiteral("count");
const QString TotalSizeKey = QStringLiteral("totalSize");
const QString VisiblePhotosKey = QStringLiteral("visiblePhotos");

std::shared_ptr<platform::Formatter> countFormatter()
{
    static const std::shared_ptr<platform::Formatter> shared = [] {
        auto formatter = std::make_shared<platform::NumberFormatter>();
        formatter->setFormat(QStringLiteral("#,##0"));
        return formatter;
    }();
    return shared;
}

std::shared_ptr<platform::Formatter> sizeFormatter()
{
    static const std::shared_ptr<platform::Formatter> shared = [] {
        auto formatter = std::make_shared<ZRStorageSizeFormatter>();
        formatter->setFormat(QStringLiteral("#,##0.00"));
        return formatter;
    }();
    return shared;
}

// The summed "totalSize" of the distinct photos of the items' "visiblePhotos".
std::int64_t distinctVisiblePhotosSize(const platform::ValueArray& items)
{
    std::unordered_set<const platform::Object*> seen;
    std::int64_t total = 0;
    for (const platform::Value& item : items) {
        const std::shared_ptr<platform::Object> object = item.isObject() ? item.object() : nullptr;
        if (!object || !object->objectClass().propertyForKey(VisiblePhotosKey))
            continue;
        const platform::Value photos = object->valueForKey(VisiblePhotosKey);
        if (!photos.isArray())
            continue;
        for (const platform::Value& photo : photos.array()) {
            const std::shared_ptr<platform::Object> photoObject = photo.isObject() ? photo.object() : nullptr;
            if (!photoObject || !seen.insert(photoObject.get()).second)
                continue;
            const platform::Value size = photoObject->valueForKey(TotalSizeKey);
            if (size.isNumber())
                total += size.toInt64();
        }
    }
    return total;
}

} // namespace vlmultipleinspector

const VLInspectorClass& VLMultipleInspector::staticClass()
{
    static const VLInspectorClassOf<VLMultipleInspector> cls(
        platform::ClassBuilder<VLMultipleInspector>(QStringLiteral("VLMultipleInspector")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLMultipleInspector);

void VLMultipleInspector::load()
{
    (void)staticClass();
}

QStringList VLMultipleInspector::displayKeys() const
{
    return {vlmultipleinspector::CountKey, vlmultipleinspector::TotalSizeKey};
}

QString VLMultipleInspector::localizedNameForKey(const QString& keyPath) const
{
    using namespace vlmultipleinspector;
    if (keyPath == CountKey)
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLMultipleInspector.localizedName.count"),
                                                 QStringLiteral("# items"));
    if (keyPath == TotalSizeKey)
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLMultipleInspector.localizedName.totalSize"),
                                                 QStringLiteral("size"));
    return VLKeyValueInspector::localizedNameForKey(keyPath);
}

std::shared_ptr<platform::Formatter> VLMultipleInspector::formatterForKey(const QString& keyPath) const
{
    using namespace vlmultipleinspector;
    if (keyPath == CountKey)
        return countFormatter();
    if (keyPath == TotalSizeKey)
        return sizeFormatter();
    return nullptr;
}

platform::Value VLMultipleInspector::selectionValueForKey(const QString& keyPath) const
{
    using namespace vlmultipleinspector;
    if (keyPath == CountKey)
        return platform::Value(static_cast<std::int64_t>(selectedItems().size()));
    if (keyPath == TotalSizeKey)
        return platform::Value(distinctVisiblePhotosSize(selectedItems()));
    return VLKeyValueInspector::selectionValueForKey(keyPath);
}

QString VLMultipleInspector::localizedDataTypeName() const
{
    // Empty, not null: the title reads " Information".
    const QString name = ZRLocalizedStringWithDefaultValue(QStringLiteral("VLMultipleInspector.localizedDataTypeName"),
                                                           QStringLiteral(""));
    return name.isNull() ? QStringLiteral("") : name;
}
