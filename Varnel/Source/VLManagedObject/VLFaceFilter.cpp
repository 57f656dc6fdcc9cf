#include "Varnel/Source/VLManagedObject/VLFaceFilter.h"

#include "Platform/Foundation/PredicateParser.h"
#include "Varnel/Source/Model/VLKeyMgr.h"
#include "Varnel/Source/Model/VLRidList.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLFaceFilter);

namespace vlfacefilter {

platform::PredicatePtr unnamedFacePredicate(bool has)
{
    static const platform::PredicatePtr yes =
        platform::PredicateParser::parse(QStringLiteral("hasUnnamedFace == YES"), {}, nullptr);
    static const platform::PredicatePtr no =
        platform::PredicateParser::parse(QStringLiteral("hasUnnamedFace == NO"), {}, nullptr);
    return has ? yes : no;
}

} // namespace vlfacefilter

platform::PredicatePtr VLFaceFilter::predicateWithManagedObjectContext(platform::ManagedObjectContext* context)
{
    const std::int32_t operation = filterOperationValue();
    if (operation != 0 && operation != 1)
        return VLFilter::predicateWithManagedObjectContext(context);
    const platform::Value value = arg1();
    if (!value.hasValue())
        return vlfacefilter::unnamedFacePredicate(operation == 1);

    std::optional<std::uint64_t> faceID;
    if (const auto keys = value.objectAs<VLKeyMgr>()) {
        const platform::ValueArray numbers = keys->keyListNumbers();
        faceID = numbers.empty() ? 0 : numbers.front().toUInt64();
    } else if (const auto rows = value.objectAs<VLRidList>()) {
        faceID = rows->rowId();
    }
    if (!faceID)
        return predicateWithFilterOperation(operation, criteriaKeyPath(), value, arg2(), true);
    if (*faceID == 0)
        return vlfacefilter::unnamedFacePredicate(operation == 1);
    return predicateWithFilterOperation(operation, QStringLiteral("faces.namedFace.id"), platform::Value(*faceID),
                                        platform::Value(), true);
}
