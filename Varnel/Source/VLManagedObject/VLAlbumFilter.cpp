#include "Varnel/Source/VLManagedObject/VLAlbumFilter.h"

#include "Platform/Foundation/ComparisonPredicate.h"
#include "Platform/Foundation/CompoundPredicate.h"
#include "Platform/Foundation/FourCharCode.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLAlbumFilter);

platform::PredicatePtr VLAlbumFilter::predicateWithManagedObjectContext(platform::ManagedObjectContext* context)
{
    if (arg1() != platform::Value(0))
        return VLFilter::predicateWithManagedObjectContext(context);
    constexpr platform::FourCharCode PlainAlbum("albm");
    platform::PredicatePtr inAnyAlbum = platform::ComparisonPredicate::create(
        platform::Expression::keyPath(QStringLiteral("albums.type")),
        platform::Expression::constant(platform::Value(static_cast<std::int32_t>(PlainAlbum.value()))),
        platform::PredicateOperatorType::EqualTo, platform::ComparisonModifier::Any);
    if (filterOperationValue() == 0)
        return platform::CompoundPredicate::notPredicate(std::move(inAnyAlbum));
    return inAnyAlbum;
}
