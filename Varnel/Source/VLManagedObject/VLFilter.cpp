#include "Varnel/Source/VLManagedObject/VLFilter.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ComparisonPredicate.h"
#include "Platform/Foundation/CompoundPredicate.h"
#include "Platform/Foundation/Decoder.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/ValueConversion.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Varnel/Source/Model/VLKeyMgr.h"
#include "Varnel/Source/Model/VLModelLogging.h"
#include "Varnel/Source/VLManagedObject/VLFilterPredicateDelegate.h"
#include "ZRFoundation/ZRDictionaryAdditions.h"
#include "ZRFoundation/ZRStringAdditions.h"
#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include <algorithm>
#include <array>
#include <mutex>

using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

const QString VLFilterNSArchiverManagedObjectContextKey = QStringLiteral("VLFilterNSArchiverManagedObjectContextKey");

const VLFilterClass& VLFilter::staticClass()
{
    static const VLFilterClass cls(platform::ClassBuilder<VLFilter>(QStringLiteral("VLFilter")),
                                   &platform::makeManagedObject<VLFilter>);
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFilter);

namespace vlfilter {

// Read at the first use and kept; tests may put their own tables in place.
struct ResourceStore {
    std::mutex mutex;
    std::shared_ptr<const VLFilter::Resources> resources;
};

ResourceStore& resourceStore()
{
    static ResourceStore store;
    return store;
}

std::shared_ptr<const VLFilter::Resources> loadedResources()
{
    ResourceStore& store = resourceStore();
    std::lock_guard lock(store.mutex);
    if (!store.resources) {
        auto resources = std::make_shared<VLFilter::Resources>();
        const auto bundle = platform::Bundle::main();
        const auto read = [&](const QString& name) {
            const QString path = bundle->pathForResource(name, QStringLiteral("plist"));
            platform::ErrorPtr error;
            Value value = path.isEmpty() ? Value() : platform::readPropertyListFile(path, nullptr, &error);
            if (!value.hasValue())
                qCWarning(lcVLFilters) << "The resource" << name << "cannot be read"
                                       << (error ? error->localizedDescription() : QString());
            return value;
        };
        resources->filterPredicateInfo = read(QStringLiteral("FilterPredicateInfo")).array();
        resources->queryMapping = read(QStringLiteral("QueryMapping")).dictionary();
        store.resources = std::move(resources);
    }
    return store.resources;
}

ValueDictionary dictionaryEntry(const ValueDictionary& dictionary, const QString& key)
{
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? ValueDictionary() : found->second.dictionary();
}

Value entry(const ValueDictionary& dictionary, const QString& key)
{
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? Value() : found->second;
}

std::optional<std::int32_t> optionalInt(const Value& value)
{
    if (!value.hasValue() || value.isNull())
        return std::nullopt;
    return value.toInt();
}

std::optional<bool> optionalBool(const Value& value)
{
    if (!value.hasValue() || value.isNull())
        return std::nullopt;
    return value.toBool();
}

// The photo application's numbering of the operators, indexed by operation.
constexpr std::array<platform::PredicateOperatorType, 10> OperatorTable = {
    platform::PredicateOperatorType::NotEqualTo,  platform::PredicateOperatorType::EqualTo,
    platform::PredicateOperatorType::LessThan,    platform::PredicateOperatorType::LessThanOrEqualTo,
    platform::PredicateOperatorType::GreaterThan, platform::PredicateOperatorType::GreaterThanOrEqualTo,
    platform::PredicateOperatorType::Contains,    platform::PredicateOperatorType::Contains,
    platform::PredicateOperatorType::EndsWith,    platform::PredicateOperatorType::BeginsWith,
};

} // namespace vlfilter

// ---- resources

VLFilter::Resources VLFilter::resources()
{
    return *vlfilter::loadedResources();
}

VLFilter::Resources VLFilter::replaceResourcesForTesting(Resources resources)
{
    Resources previous = *vlfilter::loadedResources();
    vlfilter::ResourceStore& store = vlfilter::resourceStore();
    std::lock_guard lock(store.mutex);
    store.resources = std::make_shared<const Resources>(std::move(resources));
    return previous;
}

Value VLFilter::predicateInfoForFilterType(std::int32_t filterType)
{
    const auto resources = vlfilter::loadedResources();
    for (const Value& info : resources->filterPredicateInfo) {
        const Value type = info.value(QStringLiteral("filterType"));
        if (type.hasValue() && type == Value(filterType))
            return info;
    }
    return Value();
}

// ---- making conditions

VLFilter* VLFilter::insertFilterForEntityName(const QString& entityName, platform::ManagedObjectContext* context)
{
    PLATFORM_ASSERT(context);
    const QString name = entityName.isEmpty() ? VLFilter::entityName() : entityName;
    const platform::EntityDescription* entity = context->managedObjectModel()->entityForName(name);
    if (!entity)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format("The model has no condition entity %@", name));
    auto* filter = dynamic_cast<VLFilter*>(context->insertNewObject(*entity));
    if (!filter)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format("The entity %@ is no condition", name));
    return filter;
}

VLFilter* VLFilter::makeWithFilterType(std::int32_t filterType, platform::ManagedObjectContext* context)
{
    const Value info = predicateInfoForFilterType(filterType);
    if (!info.isDictionary())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format("Could not find predicte info for filter of type %d", filterType));
    return insertFilterForEntityName(info.value(QStringLiteral("class")).toString(), context);
}

void VLFilter::prepareDecoder(platform::Decoder& decoder, platform::ManagedObjectContext* context)
{
    decoder.setClass(QStringLiteral("Filter"), VLFilter::staticClass());
    decoder.setClass(QStringLiteral("KeyMgr"), VLKeyMgr::staticClass());
    // Held for the decoder's life.
    std::shared_ptr<platform::Object> held = context ? context->weak_from_this().lock() : nullptr;
    decoder.setContext(VLFilterNSArchiverManagedObjectContextKey,
                       held ? Value(std::move(held)) : Value::fromObject(context));
}

Value VLFilter::makeWithCoder(platform::Decoder& decoder)
{
    auto context = decoder.context(VLFilterNSArchiverManagedObjectContextKey).objectAs<platform::ManagedObjectContext>();
    if (!context)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("No managed object context found when trying to unarchive an "
                                                  "VLFilter instance"));
    const Value archived = decoder.decodeObject();
    if (decoder.hasFailed())
        return Value();
    if (!archived.isDictionary())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("An archived condition holds no condition dictionary"));
    const ValueDictionary& dictionary = archived.dictionary();
    ValueDictionary coderDict;
    for (const auto& [key, value] : dictionary)
        coderDict[lowercaseFirst(key)] = value;

    const std::int32_t filterType = integerForKey(dictionary, QStringLiteral("Type"));
    VLFilter* filter = makeWithFilterType(filterType, context.get());
    const ValueDictionary info = predicateInfoForFilterType(filterType).dictionary();
    ValueDictionary properties = vlfilter::dictionaryEntry(info, QStringLiteral("properties"));
    // A dictionary without "Operation" or "Type" leaves that property out.
    if (const Value operation = vlfilter::entry(dictionary, QStringLiteral("Operation")); operation.hasValue())
        properties[QStringLiteral("filterOperation")] = operation;
    if (const Value type = vlfilter::entry(dictionary, QStringLiteral("Type")); type.hasValue())
        properties[QStringLiteral("filterType")] = type;
    if (const Value subfilters = vlfilter::entry(info, QStringLiteral("subfilters")); subfilters.hasValue())
        filter->setupFilterFromCoderDict(coderDict, properties, subfilters.array());
    else
        filter->setupFilterFromCoderDict(coderDict, properties);
    return Value::fromObject(filter);
}

void VLFilter::encodeWithCoder(platform::Encoder&) const {}

// ---- setup

Value VLFilter::valueFromFilterDict(const ValueDictionary& filterDict, const ValueDictionary& filterProperties,
                                    const QString& keyPrefix)
{
    const QString keyPath = vlfilter::entry(filterProperties, keyPrefix + QStringLiteral("KeyPath")).toString();
    if (keyPath.isEmpty())
        return Value();
    Value value = platform::valueForKeyPath(Value(filterDict), keyPath);
    const QString transformerName =
        vlfilter::entry(filterProperties, keyPrefix + QStringLiteral("ValueTransformerName")).toString();
    if (!transformerName.isEmpty()) {
        if (const auto transformer = zr_valueTransformerWithDynamicName(transformerName))
            value = transformer->transformedValue(value);
    }
    return value;
}

void VLFilter::setupFilterFromCoderDict(const ValueDictionary& coderDict, const ValueDictionary& properties)
{
    setArg1(valueFromFilterDict(coderDict, properties, QStringLiteral("arg1")));
    setArg2(valueFromFilterDict(coderDict, properties, QStringLiteral("arg2")));
    setFilterOperation(vlfilter::optionalInt(vlfilter::entry(properties, QStringLiteral("filterOperation"))));
    setFilterType(vlfilter::optionalInt(vlfilter::entry(properties, QStringLiteral("filterType"))));
    setCriteriaKeyPath(vlfilter::entry(properties, QStringLiteral("criteriaKeyPath")).toString());
    setIsToMany(vlfilter::optionalBool(vlfilter::entry(properties, QStringLiteral("isToMany"))));
}

void VLFilter::setupFilterFromCoderDict(const ValueDictionary& coderDict, const ValueDictionary& properties,
                                        const ValueArray&)
{
    setupFilterFromCoderDict(coderDict, properties);
}

// ---- predicates

platform::PredicatePtr VLFilter::predicateWithFilterOperation(std::int32_t filterOperation,
                                                              const QString& criteriaKeyPath, const Value& value1,
                                                              const Value& value2, bool isToMany)
{
    if (static_cast<std::uint32_t>(filterOperation) > 9)
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format("Smart album filter encountered unknown filter operation %d", filterOperation));
    using platform::ComparisonPredicate;
    using platform::CompoundPredicate;
    using platform::Expression;
    const auto modifier = isToMany ? platform::ComparisonModifier::Any : platform::ComparisonModifier::Direct;
    const platform::ComparisonOptions options =
        platform::ComparisonOption::CaseInsensitive | platform::ComparisonOption::DiacriticInsensitive;
    auto type = vlfilter::OperatorTable[static_cast<std::size_t>(filterOperation)];
    Expression right = Expression::constant(value1);
    if (filterOperation == 0 && isToMany)
        type = platform::PredicateOperatorType::EqualTo;
    if ((filterOperation == 6 || filterOperation == 7) && value2.hasValue()) {
        type = platform::PredicateOperatorType::Between;
        right = Expression::constant(Value(ValueArray{value1, value2}));
    }
    const Expression left = Expression::keyPath(criteriaKeyPath);
    platform::PredicatePtr predicate = ComparisonPredicate::create(left, right, type, modifier, options);
    if (filterOperation == 7 || (filterOperation == 0 && isToMany))
        predicate = CompoundPredicate::notPredicate(predicate);
    if (filterOperation == 0 && !isToMany) {
        auto notNull = ComparisonPredicate::create(left, Expression::constant(Value()),
                                                   platform::PredicateOperatorType::NotEqualTo);
        predicate = CompoundPredicate::andPredicate({std::move(notNull), std::move(predicate)});
    }
    return predicate;
}

platform::PredicatePtr VLFilter::predicateWithManagedObjectContext(platform::ManagedObjectContext*)
{
    return predicateWithFilterOperation(filterOperationValue(), criteriaKeyPath(), arg1(), arg2(), isToManyValue());
}

platform::PredicatePtr VLFilter::predicateWithDelegate(VLFilterPredicateDelegate* delegate)
{
    if (delegate) {
        if (platform::PredicatePtr custom = delegate->customPredicateForFilter(this))
            return custom;
    }
    return predicateWithManagedObjectContext(managedObjectContext());
}

void VLFilter::appendDistinctPredicate(std::vector<platform::PredicatePtr>& predicates,
                                       platform::PredicatePtr predicate)
{
    const bool known = std::any_of(predicates.begin(), predicates.end(), [&](const platform::PredicatePtr& p) {
        return platform::predicatesEqual(p, predicate);
    });
    if (!known)
        predicates.push_back(std::move(predicate));
}

std::int32_t VLFilter::filterOperationInProperties(const ValueDictionary& properties)
{
    return vlfilter::entry(properties, QStringLiteral("filterOperation")).toInt();
}

QString VLFilter::filterDescription() const
{
    ValueDictionary dictionary;
    dictionary[QStringLiteral("arg1")] = arg1();
    dictionary[QStringLiteral("arg2")] = arg2();
    dictionary[QStringLiteral("criteriaKeyPath")] = criteriaKeyPath().isNull() ? Value() : Value(criteriaKeyPath());
    dictionary[QStringLiteral("isToMany")] = platform::toValue(isToMany());
    dictionary[QStringLiteral("filterOperation")] = platform::toValue(filterOperation());
    for (auto it = dictionary.begin(); it != dictionary.end();)
        it = it->second.hasValue() ? std::next(it) : dictionary.erase(it);
    return platform::format("<%@: %p> %@", objectClass().name(), static_cast<const void*>(this), Value(dictionary));
}

// ---- query dictionaries

Value VLFilter::infoForQueryType(std::int64_t queryType)
{
    const auto resources = vlfilter::loadedResources();
    const ValueDictionary types = vlfilter::dictionaryEntry(resources->queryMapping, QStringLiteral("queryTypes"));
    return vlfilter::entry(types, QString::number(queryType));
}

Value VLFilter::matchingDictForQueryDict(const ValueDictionary& queryDict)
{
    static const QString NullMarker = QStringLiteral("__null__");
    const auto resources = vlfilter::loadedResources();
    const Value matchingDicts = vlfilter::entry(resources->queryMapping, QStringLiteral("queryMatchingDicts"));
    for (const Value& candidate : matchingDicts.array()) {
        bool matches = true;
        for (const auto& [key, required] : candidate.value(QStringLiteral("valuesToMatch")).dictionary()) {
            const Value actual = vlfilter::entry(queryDict, key);
            if (required.isString() && required.string() == NullMarker)
                matches = !actual.hasValue() || actual.isNull();
            else if (required.isArray())
                matches = actual.hasValue() && std::find(required.array().begin(), required.array().end(), actual) !=
                                                   required.array().end();
            else
                matches = actual.hasValue() && actual == required;
            if (!matches)
                break;
        }
        if (matches)
            return candidate.value(QStringLiteral("properties"));
    }
    return Value();
}

Value VLFilter::propertyInfoForKey(const QString& key)
{
    const auto resources = vlfilter::loadedResources();
    return vlfilter::entry(vlfilter::dictionaryEntry(resources->queryMapping, QStringLiteral("propertyKeyMappings")),
                           key);
}

std::int32_t VLFilter::filterOperationForQueryQualifier(std::int64_t queryQualifier,
                                                        const QString& qualifierMappingName)
{
    const auto resources = vlfilter::loadedResources();
    const ValueDictionary mappings =
        vlfilter::dictionaryEntry(resources->queryMapping, QStringLiteral("qualifierMappings"));
    Value mapping = qualifierMappingName.isEmpty() ? Value() : vlfilter::entry(mappings, qualifierMappingName);
    if (!mapping.isDictionary())
        mapping = vlfilter::entry(mappings, QStringLiteral("default"));
    return vlfilter::entry(mapping.dictionary(), QString::number(queryQualifier)).toInt();
}

ValueDictionary VLFilter::propertiesForQueryDict(const ValueDictionary& queryDict)
{
    ValueDictionary properties;
    const auto merge = [&](const Value& more) {
        for (const auto& [key, value] : more.dictionary())
            properties[key] = value;
    };
    const Value typeInfo = infoForQueryType(integerForKey(queryDict, QStringLiteral("queryType")));
    if (typeInfo.isDictionary())
        merge(typeInfo);
    else
        merge(matchingDictForQueryDict(queryDict));
    const QString propertyKey = vlfilter::entry(queryDict, QStringLiteral("queryPropertyKey")).toString();
    if (!propertyKey.isNull())
        merge(propertyInfoForKey(propertyKey));
    return properties;
}

VLFilter* VLFilter::makeWithQueryDict(const ValueDictionary& queryDict, platform::ManagedObjectContext* context)
{
    const ValueDictionary properties = propertiesForQueryDict(queryDict);
    if (properties.empty())
        return nullptr;
    VLFilter* filter =
        insertFilterForEntityName(vlfilter::entry(properties, QStringLiteral("entityName")).toString(), context);
    filter->setupFilterFromQueryDict(queryDict, &properties);
    return filter;
}

void VLFilter::setupFilterFromQueryDict(const ValueDictionary& queryDict, const ValueDictionary* queryProperties)
{
    const ValueDictionary properties = queryProperties ? *queryProperties : propertiesForQueryDict(queryDict);
    const QString className = vlfilter::entry(queryDict, QStringLiteral("queryClassName")).toString();
    if (className == QLatin1String("RKSingleItemQuery")) {
        setArg1(valueFromFilterDict(queryDict, properties, QStringLiteral("arg1")));
        setArg2(valueFromFilterDict(queryDict, properties, QStringLiteral("arg2")));
        setIsToMany(vlfilter::optionalBool(vlfilter::entry(properties, QStringLiteral("isToMany"))));
        setCriteriaKeyPath(vlfilter::entry(properties, QStringLiteral("criteriaKeyPath")).toString());
        setFilterOperationValue(filterOperationForQueryQualifier(
            integerForKey(queryDict, QStringLiteral("queryQualifier")),
            vlfilter::entry(properties, QStringLiteral("qualifierMappingName")).toString()));
    } else if (className == QLatin1String("RKMultiItemQuery")) {
        const std::int32_t matchType = integerForKey(queryDict, QStringLiteral("queryMatchType"));
        const Value subqueries = vlfilter::entry(queryDict, QStringLiteral("querySubqueries"));
        // Only the first subquery is read; a query without one sets nothing.
        if (subqueries.count() > 0 && subqueries.at(0).isDictionary())
            setupFilterFromQueryDict(subqueries.at(0).dictionary(), nullptr);
        if (matchType == 16) {
            const std::int32_t operation = filterOperationValue();
            if (operation == 0 || operation == 1)
                setFilterOperationValue(operation == 0 ? 1 : 0);
        }
    } else {
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   platform::format("Unknown filter query class %@", className));
    }
}
