#include "SharedParts/CoreData/ZRManagedObjectAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Value.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "SharedParts/CoreData/ZROrderedManagedObject.h"

#include <algorithm>
#include <vector>

using platform::ManagedObject;
using platform::Value;

namespace zrmanagedobjectadditions {

// The copies under way on this thread: the objects being copied (outermost
// first) and the copies made since the outermost one began.
struct CopyState {
    std::vector<const ManagedObject*> copying;
    std::vector<ManagedObject*> made;
};
thread_local CopyState t_copyState;

ManagedObject* copyOf(ManagedObject* object, platform::ManagedObjectContext* context)
{
    if (!object)
        return nullptr;
    return zr_createCopyInManagedObjectContext(*object, context);
}

} // namespace zrmanagedobjectadditions

QSet<QString> zr_attributeKeysToBeCopied(const ManagedObject& object)
{
    QSet<QString> keys;
    for (const auto& [name, attribute] : object.entity()->attributesByName())
        keys.insert(name);
    return keys;
}

ManagedObject* zr_createCopyInManagedObjectContext(ManagedObject& object, platform::ManagedObjectContext* context)
{
    if (auto* ordered = dynamic_cast<ZROrderedManagedObject*>(&object))
        return ordered->createCopyInManagedObjectContext(context);
    return zr_createCopyInManagedObjectContext(object, context, zr_attributeKeysToBeCopied(object), {});
}

ManagedObject* zr_createCopyInManagedObjectContext(ManagedObject& object, platform::ManagedObjectContext* context,
                                                   const QSet<QString>& attributeKeys,
                                                   const QSet<QString>& relationshipKeys)
{
    PLATFORM_ASSERT(context);
    zrmanagedobjectadditions::CopyState& state = zrmanagedobjectadditions::t_copyState;
    if (std::find(state.copying.begin(), state.copying.end(), &object) != state.copying.end()) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Copying %1 leads back to it: the relationships to be copied "
                                                  "must not form a cycle")
                                       .arg(object.shortDescription()));
    }
    const bool outermost = state.copying.empty();
    state.copying.push_back(&object);
    try {
        const platform::EntityDescription* entity =
            platform::EntityDescription::entityForName(object.entity()->name(), context);
        if (!entity) {
            platform::Exception::raise(platform::Exception::InternalInconsistency,
                                       QStringLiteral("The target context's model has no entity %1")
                                           .arg(object.entity()->name()));
        }
        ManagedObject* copy = context->insertNewObject(*entity);
        state.made.push_back(copy);
        QStringList attributes(attributeKeys.begin(), attributeKeys.end());
        attributes.sort();
        for (const QString& key : attributes)
            copy->setValue(object.valueForKey(key), key);
        QStringList relationships(relationshipKeys.begin(), relationshipKeys.end());
        relationships.sort();
        for (const QString& key : relationships)
            zr_copyRelationshipWithName(object, key, copy);
        state.copying.pop_back();
        if (outermost)
            state.made.clear();
        return copy;
    } catch (...) {
        state.copying.pop_back();
        if (outermost) {
            // Nothing of a refused copy stays behind in the target context.
            std::vector<ManagedObject*> made;
            made.swap(state.made);
            for (ManagedObject* copy : made) {
                if (!copy->isDeleted())
                    context->deleteObject(copy);
            }
            context->processPendingChanges();
        }
        throw;
    }
}

void zr_copyRelationshipWithName(ManagedObject& object, const QString& name, ManagedObject* target)
{
    PLATFORM_ASSERT(target);
    const platform::RelationshipDescription* relationship = object.entity()->relationshipForName(name);
    if (!relationship) {
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   QStringLiteral("%1 has no relationship \"%2\"").arg(object.entity()->name(), name));
    }
    platform::ManagedObjectContext* context = target->managedObjectContext();
    const Value value = object.valueForKey(name);
    if (relationship->isToMany()) {
        platform::ValueSet copies;
        for (const Value& member : value.set()) {
            auto* related = dynamic_cast<ManagedObject*>(member.object().get());
            if (ManagedObject* copy = zrmanagedobjectadditions::copyOf(related, context))
                copies.insert(Value::fromObject(copy));
        }
        target->setValue(Value(copies), name);
    } else {
        auto* related = dynamic_cast<ManagedObject*>(value.object().get());
        ManagedObject* copy = zrmanagedobjectadditions::copyOf(related, context);
        target->setValue(copy ? Value::fromObject(copy) : Value(), name);
    }
}
