#include "Varnel/Source/VLManagedObject/VLPlace.h"

#include "Varnel/Source/VLManagedObject/VLPlaceName.h"

#include <QtCore/QSet>

#include <cmath>
#include <cstdint>
#include <optional>

const platform::EntityClass& VLPlace::staticClass()
{
    static const platform::EntityClass cls(
        platform::ClassBuilder<VLPlace>(QStringLiteral("VLPlace"))
            .attribute<&VLPlace::adjustedIDValue>(QStringLiteral("adjustedIDValue"))
            .dependentKey(QStringLiteral("adjustedIDValue"), {QStringLiteral("id")}),
        &platform::makeManagedObject<VLPlace>);
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPlace);

namespace vlplace {

bool isCoordinateKey(const QString& key)
{
    static const QSet<QString> keys{QStringLiteral("latitude"),    QStringLiteral("longitude"),
                                    QStringLiteral("maxLatitude"), QStringLiteral("minLatitude"),
                                    QStringLiteral("maxLongitude"), QStringLiteral("minLongitude")};
    return keys.contains(key);
}

bool isLevelKey(const QString& key)
{
    return key == QLatin1String("type") || key == QLatin1String("subtype");
}

// A coordinate as the photo application keeps it: a 32-bit float, 0 when absent.
float coordinateValue(const platform::Value& value)
{
    return value.isNumber() ? static_cast<float>(value.toDouble()) : 0.0f;
}

} // namespace vlplace

platform::ManagedObject* VLPlace::createCopyInManagedObjectContext(platform::ManagedObjectContext* context)
{
    auto* copy = static_cast<VLPlace*>(VLPlaceBase::createCopyInManagedObjectContext(context));
    VLPlaceName* copiedDefault = nullptr;
    if (const VLPlaceName* name = defaultName()) {
        const std::optional<std::int64_t> id = name->id();
        for (VLPlaceName* candidate : copy->placeNames()) {
            if (candidate->id() == id) {
                copiedDefault = candidate;
                break;
            }
        }
    }
    copy->setDefaultName(copiedDefault);
    return copy;
}

std::int64_t VLPlace::adjustedIDValue() const
{
    return idValue() & ~userPlaceIDMarker;
}

bool VLPlace::isAttributeValue(const QString& key, const platform::Value& mine, const platform::Value& theirs) const
{
    if (vlplace::isCoordinateKey(key)) {
        // The difference is taken in the stored precision; NaN is unequal.
        const float difference = vlplace::coordinateValue(mine) - vlplace::coordinateValue(theirs);
        return std::fabs(static_cast<double>(difference)) < 0.01;
    }
    // Only the user's own places have their level compared.
    if (vlplace::isLevelKey(key) && !userDefinedValue())
        return true;
    return VLPlaceBase::isAttributeValue(key, mine, theirs);
}

QString VLPlace::userPlaceKeyForType(std::int32_t type)
{
    switch (static_cast<std::uint32_t>(type)) {
    case 1:
        return QStringLiteral("country");
    case 2:
        return QStringLiteral("province");
    case 4:
        return QStringLiteral("county");
    case 16:
        return QStringLiteral("city");
    case 43:
        return QStringLiteral("neighborhood");
    case 44:
        return QStringLiteral("ocean");
    case 45:
        return QStringLiteral("aoi");
    case 47:
    case 48:
        return QStringLiteral("poi");
    default:
        return QString();
    }
}

const QStringList& VLPlace::allUserPlaceKeys()
{
    static const QStringList keys{QStringLiteral("ocean"),    QStringLiteral("country"),
                                  QStringLiteral("province"), QStringLiteral("county"),
                                  QStringLiteral("city"),     QStringLiteral("neighborhood"),
                                  QStringLiteral("aoi"),      QStringLiteral("poi")};
    return keys;
}
