#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"

#include "Platform/Foundation/CompoundPredicate.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/TypedStreamArchiver.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/Model/VLModelLogging.h"
#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLSmartAlbum);

const platform::PredicatePtr& VLSmartAlbum::showInLibraryPredicate()
{
    static const platform::PredicatePtr predicate =
        platform::PredicateParser::parse(QStringLiteral("showInLibrary == YES"), {}, nullptr);
    return predicate;
}

std::vector<platform::PredicatePtr> VLSmartAlbum::filterPredicates()
{
    std::vector<platform::PredicatePtr> predicates;
    platform::ManagedObjectContext* context = managedObjectContext();
    for (VLFilter* filter : filters().toVector()) {
        if (auto predicate = filter->predicateWithManagedObjectContext(context))
            predicates.push_back(std::move(predicate));
    }
    return predicates;
}

platform::PredicatePtr VLSmartAlbum::predicateWithFilterPredicates(
    const std::vector<platform::PredicatePtr>& predicates) const
{
    if (predicates.empty())
        return nullptr;
    platform::PredicatePtr combined =
        matchAllFiltersValue() ? platform::PredicatePtr(platform::CompoundPredicate::andPredicate(predicates))
                               : platform::PredicatePtr(platform::CompoundPredicate::orPredicate(predicates));
    return platform::CompoundPredicate::andPredicate({std::move(combined), showInLibraryPredicate()});
}

platform::PredicatePtr VLSmartAlbum::predicateWithDelegate(VLFilterPredicateDelegate* delegate)
{
    std::vector<platform::PredicatePtr> predicates;
    for (VLFilter* filter : filters().toVector()) {
        if (platform::PredicatePtr predicate = filter->predicateWithDelegate(delegate))
            VLFilter::appendDistinctPredicate(predicates, std::move(predicate));
    }
    return predicateWithFilterPredicates(predicates);
}

platform::ErrorPtr VLSmartAlbum::refreshFilteredPhotosWithPredicate(const platform::PredicatePtr& predicate)
{
    if (!predicate)
        return nullptr;
    platform::FetchRequest request(VLPhoto::entityName());
    platform::ErrorPtr error;
    const auto photos = managedObjectContext()->executeFetchRequest(request, &error);
    if (!photos) {
        // The album keeps the photos it had rather than losing them all.
        qCWarning(lcVLSmartAlbum) << "The photos of the smart album" << name()
                                  << "cannot be fetched; it keeps its photos:"
                                  << (error ? error->localizedDescription() : QString());
        return error;
    }
    std::vector<VLPhoto*> all;
    all.reserve(photos->size());
    for (platform::ManagedObject* object : *photos)
        all.push_back(static_cast<VLPhoto*>(object));
    refreshFilteredPhotosWithPredicate(predicate, all);
    return nullptr;
}

void VLSmartAlbum::refreshFilteredPhotosWithPredicate(const platform::PredicatePtr& predicate,
                                                      const std::vector<VLPhoto*>& photos)
{
    if (!predicate)
        return;
    std::vector<VLPhoto*> matching;
    for (VLPhoto* photo : photos) {
        if (predicate->evaluateWithObject(platform::Value::fromObject(photo)))
            matching.push_back(photo);
    }
    setOrderedPhotos(matching);
}

platform::ErrorPtr VLSmartAlbum::refreshFilteredPhotos()
{
    return refreshFilteredPhotosWithPredicate(predicateWithFilterPredicates(filterPredicates()));
}

QByteArray VLSmartAlbum::archiverData() const
{
    platform::ErrorPtr error;
    const QByteArray data = archiverData(&error);
    if (error)
        qCWarning(lcVLSmartAlbum) << "The smart album" << name()
                                  << "cannot be described:" << error->localizedDescription();
    return data;
}

QByteArray VLSmartAlbum::archiverData(platform::ErrorPtr* error) const
{
    const QByteArray query = queryData();
    if (!query.isNull())
        return query;
    platform::ValueDictionary description;
    const auto put = [&](const QString& key, std::optional<bool> value) {
        if (value)
            description[key] = platform::Value(*value);
    };
    put(QStringLiteral("matchAllFilters"), matchAllFilters());
    put(QStringLiteral("activeFilterBar"), activeFilterBar());
    put(QStringLiteral("keepRollsTogether"), keepRollsTogether());
    const QByteArray filterArray = filterArrayData();
    if (!filterArray.isNull())
        description[QStringLiteral("filterArrayData")] = platform::Value(filterArray);
    return platform::TypedStreamArchiver::archivedData(platform::Value(std::move(description)), error);
}
