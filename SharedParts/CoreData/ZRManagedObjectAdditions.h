#pragma once

// Copying a managed object, with chosen attributes and relationships, into
// another context. Objects that are ZROrderedManagedObjects choose their own
// keys and may override how they are copied (its copying hooks); other
// managed objects copy every attribute and no relationship.
//
// Copies are made anew each time an object is reached: one reached along two
// paths is copied twice. A copy that leads back to an object still being
// copied (an inverse relationship among the keys, say) is refused with an
// internal-inconsistency exception, and the copies it made are deleted
// from the target context again.

#include <QtCore/QSet>
#include <QtCore/QString>

namespace platform {
class ManagedObject;
class ManagedObjectContext;
} // namespace platform

// The names of every attribute of the object's entity.
QSet<QString> zr_attributeKeysToBeCopied(const platform::ManagedObject& object);
// The object's own choice of keys (its hooks when it is ordered, else every
// attribute and no relationship).
platform::ManagedObject* zr_createCopyInManagedObjectContext(platform::ManagedObject& object,
                                                             platform::ManagedObjectContext* context);
// A new object of the object's entity (looked up by name in the context's
// model) with the values of `attributeKeys` (shared, not copied) and copies
// of the objects of `relationshipKeys`.
platform::ManagedObject* zr_createCopyInManagedObjectContext(platform::ManagedObject& object,
                                                             platform::ManagedObjectContext* context,
                                                             const QSet<QString>& attributeKeys,
                                                             const QSet<QString>& relationshipKeys);
// Sets `target`'s relationship `name` to copies, in `target`'s context, of
// the objects `object` relates to by it (none for an empty to-one).
void zr_copyRelationshipWithName(platform::ManagedObject& object, const QString& name,
                                 platform::ManagedObject* target);
