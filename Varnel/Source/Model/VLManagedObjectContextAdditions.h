#pragma once

// Finding snapshot objects in a context: by the identifier the photo
// application knows them by, and all objects of an entity.
//
// Entities are looked up by name in the context's model (the model of its
// coordinator). An unknown entity name is a program error and throws, as
// fetching does. When `error` is given it receives the fetch's error, and
// null when the fetch succeeded. On the context's thread.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace platform {
class ManagedObject;
class ManagedObjectContext;
} // namespace platform

// The first object of the entity (subentities not included) whose attribute
// named by the entity's "identifierKey" (inherited) equals `identifier`;
// null when there is none or the fetch fails.
platform::ManagedObject* objectForEntityName(platform::ManagedObjectContext& context, const QString& entityName,
                                             const platform::Value& identifier, platform::ErrorPtr* error = nullptr);
// The same with the identifier's key given: the first object of a fetch with
// the predicate "%K == %@", no order, no limit.
platform::ManagedObject* objectForEntityName(platform::ManagedObjectContext& context, const QString& entityName,
                                             const platform::Value& identifier, const QString& identifierKey,
                                             platform::ErrorPtr* error = nullptr);

// Every object of the entity and its subentities, in the given order (none
// for no descriptors); nothing when the fetch fails.
std::optional<std::vector<platform::ManagedObject*>> fetchAllObjectsForEntityName(
    platform::ManagedObjectContext& context, const QString& entityName,
    const platform::SortDescriptors& sortDescriptors = {}, platform::ErrorPtr* error = nullptr);
