#include "Varnel/Source/Model/VLManagedObjectContextAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"

namespace vlmanagedobjectcontextadditions {

const platform::EntityDescription& requiredEntity(const platform::ManagedObjectContext& context,
                                                  const QString& entityName)
{
    const platform::EntityDescription* entity = context.managedObjectModel()->entityForName(entityName);
    if (!entity)
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   platform::format("No entity named %@ in the context's model", entityName));
    return *entity;
}

std::optional<std::vector<platform::ManagedObject*>> fetch(platform::ManagedObjectContext& context,
                                                           const platform::FetchRequest& request,
                                                           platform::ErrorPtr* error)
{
    platform::ErrorPtr fetchError;
    auto objects = context.executeFetchRequest(request, &fetchError);
    if (error)
        *error = objects ? nullptr : fetchError;
    return objects;
}

} // namespace vlmanagedobjectcontextadditions

platform::ManagedObject* objectForEntityName(platform::ManagedObjectContext& context, const QString& entityName,
                                             const platform::Value& identifier, platform::ErrorPtr* error)
{
    const platform::EntityDescription& entity = vlmanagedobjectcontextadditions::requiredEntity(context, entityName);
    const platform::Value key = entity.userInfoObjectForKey(QStringLiteral("identifierKey"));
    if (!key.isString() || key.string().isEmpty())
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   platform::format("Entity %@ has no identifier key", entityName));
    return objectForEntityName(context, entityName, identifier, key.string(), error);
}

platform::ManagedObject* objectForEntityName(platform::ManagedObjectContext& context, const QString& entityName,
                                             const platform::Value& identifier, const QString& identifierKey,
                                             platform::ErrorPtr* error)
{
    platform::FetchRequest request(&vlmanagedobjectcontextadditions::requiredEntity(context, entityName));
    request.setIncludesSubentities(false);
    request.setPredicate(platform::predicateWithFormatArguments(
        QStringLiteral("%K == %@"), {platform::Value(identifierKey), identifier}));
    const auto objects = vlmanagedobjectcontextadditions::fetch(context, request, error);
    return objects && !objects->empty() ? objects->front() : nullptr;
}

std::optional<std::vector<platform::ManagedObject*>> fetchAllObjectsForEntityName(
    platform::ManagedObjectContext& context, const QString& entityName,
    const platform::SortDescriptors& sortDescriptors, platform::ErrorPtr* error)
{
    platform::FetchRequest request(&vlmanagedobjectcontextadditions::requiredEntity(context, entityName));
    request.setIncludesSubentities(true);
    request.setSortDescriptors(sortDescriptors);
    return vlmanagedobjectcontextadditions::fetch(context, request, error);
}
