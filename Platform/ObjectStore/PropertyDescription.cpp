#include "Platform/ObjectStore/PropertyDescription.h"

#include "Platform/Foundation/Class.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/RelationshipDescription.h"

namespace platform {

PropertyDescription::~PropertyDescription() = default;

const Class& PropertyDescription::staticClass()
{
    static const Class cls(ClassBuilder<PropertyDescription>(QStringLiteral("PropertyDescription"))
                               .attribute<&PropertyDescription::name>(QStringLiteral("name"))
                               .attribute<&PropertyDescription::userInfo>(QStringLiteral("userInfo"))
                               .attribute<&PropertyDescription::isOptional>(QStringLiteral("isOptional"))
                               .attribute<&PropertyDescription::isTransient>(QStringLiteral("isTransient"))
                               .attribute<&PropertyDescription::isIndexed>(QStringLiteral("isIndexed"))
                               .toOne<&PropertyDescription::entity>(QStringLiteral("entity")));
    return cls;
}
PLATFORM_REGISTER_CLASS(PropertyDescription);

const AttributeDescription* PropertyDescription::asAttribute() const
{
    return isAttribute() ? static_cast<const AttributeDescription*>(this) : nullptr;
}

const RelationshipDescription* PropertyDescription::asRelationship() const
{
    return isRelationship() ? static_cast<const RelationshipDescription*>(this) : nullptr;
}

} // namespace platform
