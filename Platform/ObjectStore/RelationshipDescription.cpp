#include "Platform/ObjectStore/RelationshipDescription.h"

#include "Platform/Foundation/Class.h"
#include "Platform/ObjectStore/EntityDescription.h"

namespace platform {

QString deleteRuleName(DeleteRule rule)
{
    switch (rule) {
    case DeleteRule::NoAction:
        return QStringLiteral("noAction");
    case DeleteRule::Nullify:
        return QStringLiteral("nullify");
    case DeleteRule::Cascade:
        return QStringLiteral("cascade");
    case DeleteRule::Deny:
        return QStringLiteral("deny");
    }
    return QString();
}

const Class& RelationshipDescription::staticClass()
{
    static const Class cls(
        ClassBuilder<RelationshipDescription>(QStringLiteral("RelationshipDescription"))
            .toOne<&RelationshipDescription::destinationEntity>(QStringLiteral("destinationEntity"))
            .toOne<&RelationshipDescription::inverseRelationship>(QStringLiteral("inverseRelationship"))
            .attribute<&RelationshipDescription::isToMany>(QStringLiteral("isToMany"))
            .attribute<&RelationshipDescription::deleteRule>(QStringLiteral("deleteRule")));
    return cls;
}
PLATFORM_REGISTER_CLASS(RelationshipDescription);

QString RelationshipDescription::versionHashText() const
{
    return QStringLiteral("relationship %1 destination=%2 inverse=%3 toMany=%4 optional=%5 transient=%6 modifier=%7")
        .arg(name(), m_destination ? m_destination->name() : QString(),
             m_inverse ? m_inverse->name() : QString())
        .arg(m_toMany ? 1 : 0)
        .arg(isOptional() ? 1 : 0)
        .arg(isTransient() ? 1 : 0)
        .arg(versionHashModifier());
}

} // namespace platform
