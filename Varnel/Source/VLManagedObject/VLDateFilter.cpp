#include "Varnel/Source/VLManagedObject/VLDateFilter.h"

#include <mutex>

PLATFORM_DEFINE_ENTITY_CLASS(VLDateFilter);

namespace vldatefilter {

bool isRecentSpanOperation(std::int32_t operation)
{
    return operation == 8 || operation == 9;
}

struct ClockHolder {
    std::mutex mutex;
    VLDateFilter::Clock clock;
};

ClockHolder& clockHolder()
{
    static ClockHolder holder;
    return holder;
}

} // namespace vldatefilter

void VLDateFilter::setClock(Clock clock)
{
    auto& holder = vldatefilter::clockHolder();
    std::lock_guard lock(holder.mutex);
    holder.clock = std::move(clock);
}

platform::Date VLDateFilter::currentDate()
{
    auto& holder = vldatefilter::clockHolder();
    std::lock_guard lock(holder.mutex);
    return holder.clock ? holder.clock() : platform::Date::now();
}

void VLDateFilter::setupFilterFromCoderDict(const platform::ValueDictionary& coderDict,
                                            const platform::ValueDictionary& properties)
{
    const std::int32_t operation = filterOperationInProperties(properties);
    if (!vldatefilter::isRecentSpanOperation(operation)) {
        VLFilter::setupFilterFromCoderDict(coderDict, properties);
        return;
    }
    // The operands are a count and a unit in days, taken as they are.
    platform::ValueDictionary span = properties;
    span[QStringLiteral("arg1KeyPath")] = platform::Value(QStringLiteral("intArg1"));
    span[QStringLiteral("arg2KeyPath")] = platform::Value(QStringLiteral("intArg2"));
    span.erase(QStringLiteral("arg1ValueTransformerName"));
    span.erase(QStringLiteral("arg2ValueTransformerName"));
    VLFilter::setupFilterFromCoderDict(coderDict, span);
}

platform::PredicatePtr VLDateFilter::predicateWithManagedObjectContext(platform::ManagedObjectContext* context)
{
    const std::int32_t operation = filterOperationValue();
    if (!vldatefilter::isRecentSpanOperation(operation))
        return VLFilter::predicateWithManagedObjectContext(context);
    const std::int64_t seconds = arg2().toInt64() * arg1().toInt64() * 86400;
    const platform::Date cutOff(currentDate().timeIntervalSinceReferenceDate() - static_cast<double>(seconds));
    return predicateWithFilterOperation(operation == 8 ? 4 : 2, QStringLiteral("date"), platform::Value(cutOff),
                                        platform::Value(), false);
}
