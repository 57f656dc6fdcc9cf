#include "Varnel/Source/VLManagedObject/VLEventFilter.h"

#include "Varnel/Source/Model/VLModelLogging.h"

#include "Platform/Foundation/ComparisonPredicate.h"
#include "Platform/Foundation/CompoundPredicate.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLEventFilter);

namespace vleventfilter {

bool isRecentEventsOperation(std::int32_t operation)
{
    return operation == 8 || operation == 9;
}
} // namespace vleventfilter

void VLEventFilter::setupFilterFromCoderDict(const platform::ValueDictionary& coderDict,
                                             const platform::ValueDictionary& properties)
{
    const std::int32_t operation = filterOperationInProperties(properties);
    if (!vleventfilter::isRecentEventsOperation(operation)) {
        VLFilter::setupFilterFromCoderDict(coderDict, properties);
        return;
    }
    // The operand is a count of events.
    platform::ValueDictionary counted = properties;
    counted[QStringLiteral("arg1KeyPath")] = platform::Value(QStringLiteral("intArg1"));
    VLFilter::setupFilterFromCoderDict(coderDict, counted);
}

platform::PredicatePtr VLEventFilter::predicateWithManagedObjectContext(platform::ManagedObjectContext* context)
{
    const std::int32_t operation = filterOperationValue();
    if (!vleventfilter::isRecentEventsOperation(operation))
        return VLFilter::predicateWithManagedObjectContext(context);
    if (!context)
        return nullptr;
    platform::FetchRequest request(QStringLiteral("VLEvent"));
    request.setSortDescriptors({platform::SortDescriptor(QStringLiteral("id"), false)});
    request.setFetchLimit(static_cast<std::size_t>(std::max<std::int64_t>(0, arg1().toInt64())));
    platform::ErrorPtr error;
    const auto events = context->executeFetchRequest(request, &error);
    if (!events) {
        qCWarning(lcVLFilters)
            << "The events of a smart-album condition cannot be fetched; the condition is left out:"
            << (error ? error->localizedDescription() : QString());
        return nullptr;
    }
    platform::ValueArray ids;
    ids.reserve(events->size());
    for (platform::ManagedObject* event : *events)
        ids.push_back(event->valueForKey(QStringLiteral("id")));
    platform::PredicatePtr predicate = platform::ComparisonPredicate::create(
        platform::Expression::keyPath(QStringLiteral("event.id")),
        platform::Expression::constant(platform::Value(platform::ValueSet(ids))), platform::PredicateOperatorType::In);
    if (operation == 9)
        predicate = platform::CompoundPredicate::notPredicate(std::move(predicate));
    return predicate;
}
