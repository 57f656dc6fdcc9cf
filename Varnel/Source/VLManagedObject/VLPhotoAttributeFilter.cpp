#include "Varnel/Source/VLManagedObject/VLPhotoAttributeFilter.h"

#include "Platform/Foundation/ConstantPredicate.h"
#include "Varnel/Source/Model/VLModelLogging.h"
#include "ZRFoundation/ZRDictionaryAdditions.h"

#include <array>

PLATFORM_DEFINE_ENTITY_CLASS(VLPhotoAttributeFilter);

QString VLPhotoAttributeFilter::attributeKeyPathForIndex(std::int32_t index)
{
    static const std::array<QString, 6> keyPaths = {
        QStringLiteral("isEdited"), QStringLiteral("hidden"), QStringLiteral("isMovie"),
        QStringLiteral("isRAW"),    QStringLiteral("flagged"), QStringLiteral("isTaggedWithGPS"),
    };
    if (index < 0 || index >= static_cast<std::int32_t>(keyPaths.size()))
        return QString();
    return keyPaths[static_cast<std::size_t>(index)];
}

void VLPhotoAttributeFilter::setupFilterFromCoderDict(const platform::ValueDictionary& coderDict,
                                                      const platform::ValueDictionary& properties)
{
    platform::ValueDictionary attributeProperties = properties;
    platform::ValueDictionary attributeDict = coderDict;
    const std::int32_t index = integerForKey(coderDict, QStringLiteral("intArg1"));
    const QString keyPath = attributeKeyPathForIndex(index);
    if (keyPath.isEmpty()) {
        qCWarning(lcVLFilters,
                  "A smart-album condition names the photo attribute %d, which is unknown; it matches no photo",
                  index);
        attributeProperties.erase(QStringLiteral("criteriaKeyPath"));
    } else {
        attributeProperties[QStringLiteral("criteriaKeyPath")] = platform::Value(keyPath);
    }
    attributeDict[QStringLiteral("intArg1")] = platform::Value(true);
    VLFilter::setupFilterFromCoderDict(attributeDict, attributeProperties);
}

platform::PredicatePtr VLPhotoAttributeFilter::predicateWithManagedObjectContext(
    platform::ManagedObjectContext* context)
{
    if (criteriaKeyPath().isEmpty())
        return platform::ConstantPredicate::falsePredicate();
    return VLFilter::predicateWithManagedObjectContext(context);
}
