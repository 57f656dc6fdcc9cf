#pragma once

// A relationship of an entity: to one object or to a set of objects of the
// destination entity (or its subentities), usually with an inverse that the
// context keeps in step, and a rule for what deleting the source does to the
// destination objects.

#include "Platform/ObjectStore/PropertyDescription.h"

namespace platform {

enum class DeleteRule : std::uint8_t {
    NoAction,  // leave the destination objects as they are (they keep pointing at the deleted object)
    Nullify,   // remove the deleted object from the destination objects' inverse
    Cascade,   // delete the destination objects too
    Deny,      // saving fails while the relationship is not empty
};

// The model file's names: "noAction", "nullify", "cascade", "deny".
QString deleteRuleName(DeleteRule rule);

class RelationshipDescription final : public PropertyDescription
{
    PLATFORM_OBJECT(RelationshipDescription, PropertyDescription)
public:
    const EntityDescription* destinationEntity() const { return m_destination; }
    // Null for a relationship without inverse.
    const RelationshipDescription* inverseRelationship() const { return m_inverse; }
    bool isToMany() const { return m_toMany; }
    DeleteRule deleteRule() const { return m_deleteRule; }

    bool isRelationship() const override { return true; }
    QString versionHashText() const override;

private:
    friend class ManagedObjectModel;

    const EntityDescription* m_destination = nullptr;
    const RelationshipDescription* m_inverse = nullptr;
    bool m_toMany = false;
    DeleteRule m_deleteRule = DeleteRule::Nullify;
};

} // namespace platform
