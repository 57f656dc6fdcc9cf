#include "Varnel/Source/VLManagedObject/VLMultiFilter.h"

#include "Platform/Foundation/CompoundPredicate.h"
#include "ZRFoundation/ZRDictionaryAdditions.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLMultiFilter);

namespace vlmultifilter {

platform::PredicatePtr combined(const std::vector<platform::PredicatePtr>& predicates, bool matchAll)
{
    return matchAll ? platform::PredicatePtr(platform::CompoundPredicate::andPredicate(predicates))
                    : platform::PredicatePtr(platform::CompoundPredicate::orPredicate(predicates));
}

} // namespace vlmultifilter

void VLMultiFilter::setupFilterFromQueryDict(const platform::ValueDictionary& queryDict,
                                             const platform::ValueDictionary* queryProperties)
{
    const auto subqueries = queryDict.find(QStringLiteral("querySubqueries"));
    if (subqueries != queryDict.end()) {
        for (const platform::Value& subquery : subqueries->second.array()) {
            if (!subquery.isDictionary() || !boolForKey(subquery.dictionary(), QStringLiteral("queryIsEnabled")))
                continue;
            if (VLFilter* filter = VLFilter::makeWithQueryDict(subquery.dictionary(), managedObjectContext()))
                addSubfiltersObject(filter);
        }
        setMatchAllSubfiltersValue(boolForKey(queryDict, QStringLiteral("queryMatchType")));
        return;
    }
    const platform::ValueDictionary properties = queryProperties ? *queryProperties : propertiesForQueryDict(queryDict);
    const auto keyPaths = properties.find(QStringLiteral("criteriaKeyPath"));
    if (keyPaths == properties.end() || !keyPaths->second.isArray())
        return;
    // One condition over several fields: a negative one must hold for every
    // field, a positive one for any.
    const std::int32_t operation =
        filterOperationForQueryQualifier(integerForKey(queryDict, QStringLiteral("queryQualifier")), QString());
    for (const platform::Value& keyPath : keyPaths->second.array()) {
        platform::ValueDictionary fieldQuery = queryDict;
        fieldQuery[QStringLiteral("queryType")] = platform::Value(10);
        platform::ValueDictionary fieldProperties = properties;
        fieldProperties[QStringLiteral("criteriaKeyPath")] = keyPath;
        VLFilter* filter = insertFilterForEntityName(VLFilter::entityName(), managedObjectContext());
        filter->setupFilterFromQueryDict(fieldQuery, &fieldProperties);
        addSubfiltersObject(filter);
    }
    setMatchAllSubfiltersValue(operation == 0 || operation == 7);
}

void VLMultiFilter::setupFilterFromCoderDict(const platform::ValueDictionary& coderDict,
                                             const platform::ValueDictionary& properties,
                                             const platform::ValueArray& subfilters)
{
    const auto operation = properties.find(QStringLiteral("filterOperation"));
    std::vector<VLFilter*> made;
    for (const platform::Value& prototype : subfilters) {
        platform::ValueDictionary subproperties = prototype.value(QStringLiteral("properties")).dictionary();
        VLFilter* filter = insertFilterForEntityName(VLFilter::entityName(), managedObjectContext());
        // Every sub-condition carries the archived operation.
        if (operation != properties.end())
            subproperties[QStringLiteral("filterOperation")] = operation->second;
        else
            subproperties.erase(QStringLiteral("filterOperation"));
        filter->setupFilterFromCoderDict(coderDict, subproperties);
        made.push_back(filter);
    }
    setSubfilters(made);
}

platform::PredicatePtr VLMultiFilter::predicateWithManagedObjectContext(platform::ManagedObjectContext* context)
{
    std::vector<platform::PredicatePtr> predicates;
    for (VLFilter* filter : subfilters().toVector()) {
        if (auto predicate = filter->predicateWithManagedObjectContext(context))
            predicates.push_back(std::move(predicate));
    }
    return vlmultifilter::combined(predicates, matchAllSubfiltersValue());
}

platform::PredicatePtr VLMultiFilter::predicateWithDelegate(VLFilterPredicateDelegate* delegate)
{
    std::vector<platform::PredicatePtr> predicates;
    for (VLFilter* filter : subfilters().toVector()) {
        if (auto predicate = filter->predicateWithDelegate(delegate))
            predicates.push_back(std::move(predicate));
    }
    return vlmultifilter::combined(predicates, matchAllSubfiltersValue());
}
