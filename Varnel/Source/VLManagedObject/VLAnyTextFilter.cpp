#include "Varnel/Source/VLManagedObject/VLAnyTextFilter.h"

#include "Platform/Foundation/ComparisonPredicate.h"
#include "Platform/Foundation/CompoundPredicate.h"
#include "Platform/Foundation/ConstantPredicate.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"

#include <array>
#include <unordered_set>

PLATFORM_DEFINE_ENTITY_CLASS(VLAnyTextFilter);

namespace vlanytextfilter {

// The text fields an any-text condition searches, by condition type.
constexpr std::array<std::int32_t, 5> TextFilterTypes = {2, 3, 4, 5, 20};

} // namespace vlanytextfilter

bool VLAnyTextFilter::isNegated() const
{
    const std::int32_t operation = filterOperationValue();
    return operation == 0 || operation == 7;
}

void VLAnyTextFilter::setFilterOperation(std::optional<std::int32_t> value)
{
    VLAnyTextFilterBase::setFilterOperation(value);
    for (VLFilter* filter : textFilters().toVector())
        filter->setFilterOperation(value);
}

void VLAnyTextFilter::setupFilterFromCoderDict(const platform::ValueDictionary& coderDict,
                                               const platform::ValueDictionary& properties)
{
    VLFilter::setupFilterFromCoderDict(coderDict, properties);
    const auto operation = coderDict.find(QStringLiteral("operation"));
    for (const std::int32_t type : vlanytextfilter::TextFilterTypes) {
        VLFilter* filter = makeWithFilterType(type, managedObjectContext());
        platform::ValueDictionary subproperties =
            predicateInfoForFilterType(type).value(QStringLiteral("properties")).dictionary();
        subproperties[QStringLiteral("filterType")] = platform::Value(type);
        if (operation != coderDict.end())
            subproperties[QStringLiteral("filterOperation")] = operation->second;
        else
            subproperties.erase(QStringLiteral("filterOperation"));
        filter->setupFilterFromCoderDict(coderDict, subproperties);
        addTextFiltersObject(filter);
    }
}

void VLAnyTextFilter::setupFilterFromQueryDict(const platform::ValueDictionary& queryDict,
                                               const platform::ValueDictionary* queryProperties)
{
    VLFilter::setupFilterFromQueryDict(queryDict, queryProperties);
    if (!queryProperties)
        return;
    // Sub-conditions are made for the negated operations too, so that "does
    // not contain" requires the text's absence from every field.
    const auto prototypes = queryProperties->find(QStringLiteral("subfilterPrototypes"));
    if (prototypes == queryProperties->end())
        return;
    for (const platform::Value& prototype : prototypes->second.array()) {
        platform::ValueDictionary subquery = prototype.dictionary();
        for (const QString& key : {QStringLiteral("queryFirstValue"), QStringLiteral("queryQualifier")}) {
            const auto found = queryDict.find(key);
            if (found != queryDict.end())
                subquery[key] = found->second;
            else
                subquery.erase(key);
        }
        if (VLFilter* filter = makeWithQueryDict(subquery, managedObjectContext()))
            addTextFiltersObject(filter);
    }
}

QString VLAnyTextFilter::rkFilterQueryString()
{
    return QStringLiteral(
        "SELECT versionId FROM RKExifStringProperty INNER JOIN RKUniqueString ON RKExifStringProperty.stringId = "
        "RKUniqueString.modelId WHERE RKUniqueString.stringProperty LIKE ?1 ESCAPE '\\' UNION SELECT versionId FROM "
        "RKIptcProperty INNER JOIN RKUniqueString ON RKIptcProperty.stringId = RKUniqueString.modelId WHERE "
        "RKUniqueString.stringProperty LIKE ?1 ESCAPE '\\' UNION SELECT versionId FROM RKOtherProperty INNER JOIN "
        "RKUniqueString ON RKOtherProperty.stringId = RKUniqueString.modelId WHERE RKUniqueString.stringProperty "
        "LIKE ?1 ESCAPE '\\'");
}

QString VLAnyTextFilter::likePatternForText(const QString& text)
{
    QString pattern;
    pattern.reserve(text.size() + 8);
    pattern += QLatin1Char('%');
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

std::optional<platform::ValueSet> VLAnyTextFilter::rkMatchingPhotoIDsInDatabaseAtPath(const QString& path,
                                                                                      platform::ErrorPtr* error) const
{
    ZRSqliteDatabase database(path);
    platform::ErrorPtr failure;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &failure)) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    return rkMatchingPhotoIDsInDatabase(database, error);
}

std::optional<platform::ValueSet> VLAnyTextFilter::rkMatchingPhotoIDsInDatabase(platform::SqliteDatabase& database,
                                                                                platform::ErrorPtr* error) const
{
    platform::ErrorPtr failure;
    auto results = executeQueryAndReturnError(database, &failure, rkFilterQueryString(),
                                              {platform::Value(likePatternForText(arg1().toString()))});
    if (!results) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    platform::ValueArray ids;
    std::unordered_set<std::int64_t> seen;
    while (results->next(&failure)) {
        const std::int64_t id = results->value(QStringLiteral("versionId")).toInt64();
        if (seen.insert(id).second)
            ids.push_back(platform::Value(id));
    }
    results->close();
    if (error)
        *error = failure;
    return platform::ValueSet::fromDistinctValues(std::move(ids));
}

platform::PredicatePtr VLAnyTextFilter::predicateWithMatchingPhotoIDs(const platform::ValueSet& photoIDs,
                                                                      platform::ManagedObjectContext* context)
{
    platform::PredicatePtr matched = platform::ComparisonPredicate::create(
        platform::Expression::keyPath(QStringLiteral("id")), platform::Expression::constant(platform::Value(photoIDs)),
        platform::PredicateOperatorType::In);
    platform::PredicatePtr own = predicateWithManagedObjectContext(context);
    if (isNegated()) {
        platform::PredicatePtr unmatched = platform::CompoundPredicate::notPredicate(std::move(matched));
        return own ? platform::CompoundPredicate::andPredicate({std::move(unmatched), std::move(own)}) : unmatched;
    }
    return own ? platform::CompoundPredicate::orPredicate({std::move(matched), std::move(own)}) : matched;
}

platform::PredicatePtr VLAnyTextFilter::predicateWithManagedObjectContext(platform::ManagedObjectContext* context)
{
    std::vector<platform::PredicatePtr> predicates;
    for (VLFilter* filter : textFilters().toVector()) {
        if (platform::PredicatePtr predicate = filter->predicateWithManagedObjectContext(context))
            VLFilter::appendDistinctPredicate(predicates, std::move(predicate));
    }
    const bool negated = isNegated();
    if (predicates.empty())
        return negated ? platform::ConstantPredicate::falsePredicate() : platform::ConstantPredicate::truePredicate();
    if (negated)
        return platform::CompoundPredicate::andPredicate(std::move(predicates));
    return platform::CompoundPredicate::orPredicate(std::move(predicates));
}
