#pragma once

// One condition of a smart album: a comparison of a photo key path with one
// or two operands, turned into a predicate over photos.
//
// Conditions come from two kinds of stored smart album, both table-driven
// from bundle resources read once per process:
//   - iPhoto 8's typed-stream archives of "Filter" objects (makeWithCoder, the
//     class object of VLFilter): "FilterPredicateInfo.plist", an array with
//     one entry per condition type ("filterType", "class", "properties",
//     "subfilters");
//   - the newer libraries' query dictionaries (makeWithQueryDict):
//     "QueryMapping.plist" ("queryTypes", "queryMatchingDicts",
//     "propertyKeyMappings", "qualifierMappings").
// Condition properties: "criteriaKeyPath", "isToMany", "arg1KeyPath",
// "arg1ValueTransformerName", "arg2KeyPath", "arg2ValueTransformerName", and
// in the query path "entityName", "qualifierMappingName", "subfilterPrototypes".
//
// Operations (filterOperation): 0 is not, 1 is, 2 <, 3 <=, 4 >, 5 >=,
// 6 contains (between with two operands), 7 does not contain (not between),
// 8 ends with, 9 begins with. Subclasses give some of them other meanings.
//
// Decoding an archive: the decoder maps "Filter" to VLFilter and "KeyMgr" to
// VLKeyMgr and carries the context under VLFilterNSArchiverManagedObjectContextKey:
//
//     platform::TypedStreamUnarchiver unarchiver(filterArrayData);
//     VLFilter::prepareDecoder(unarchiver, context);
//     const platform::Value filters = unarchiver.decodeRootObject(&error);
//
// Conditions belong to their context's thread.

#include "VLFilterBase.h"

#include "Platform/Foundation/CodedClass.h"
#include "Platform/Foundation/Predicate.h"
#include "Platform/ObjectStore/EntityClass.h"

#include <cstdint>
#include <vector>

namespace platform {
class Decoder;
class Encoder;
} // namespace platform

class VLFilterPredicateDelegate;

// The decoder's context key under which the snapshot's context travels.
extern const QString VLFilterNSArchiverManagedObjectContextKey;

class VLFilter;
using VLFilterClass = platform::CodedClass<VLFilter, platform::EntityClass>;

class VLFilter : public VLFilterBase
{
    PLATFORM_OBJECT_WITH_CLASS(VLFilter, VLFilterBase, VLFilterClass)

public:
    // ---- making conditions

    // A new condition of the class that the type's FilterPredicateInfo entry
    // names, inserted into the context, attributes not set. No entry is an
    // internal-inconsistency exception.
    static VLFilter* makeWithFilterType(std::int32_t filterType, platform::ManagedObjectContext* context);
    // A condition from a query dictionary of the newer libraries, inserted
    // into the context and set up; null (nothing inserted) when the mapping
    // gives it no properties. An unknown query class is an invalid-argument
    // exception (the condition then stays inserted).
    static VLFilter* makeWithQueryDict(const platform::ValueDictionary& queryDict,
                                       platform::ManagedObjectContext* context);
    // Decodes one archived "Filter" (a condition dictionary) into the context
    // that the decoder carries; the value refers to the condition.
    static platform::Value makeWithCoder(platform::Decoder& decoder);
    // Writes nothing: smart albums are written back as their stored bytes.
    void encodeWithCoder(platform::Encoder& encoder) const;
    // Maps the archived class names to ours and attaches the context.
    static void prepareDecoder(platform::Decoder& decoder, platform::ManagedObjectContext* context);

    // ---- setup hooks

    // From a query dictionary, with its properties (null: computed from it).
    virtual void setupFilterFromQueryDict(const platform::ValueDictionary& queryDict,
                                          const platform::ValueDictionary* queryProperties);
    // From an archived condition dictionary (keys lower-cased first) and the
    // type's properties with "filterOperation" and "filterType" added.
    virtual void setupFilterFromCoderDict(const platform::ValueDictionary& coderDict,
                                          const platform::ValueDictionary& properties);
    // The same for types with "subfilters"; the base ignores them.
    virtual void setupFilterFromCoderDict(const platform::ValueDictionary& coderDict,
                                          const platform::ValueDictionary& properties,
                                          const platform::ValueArray& subfilters);

    // ---- predicates

    // The condition's own predicate; null when it has none (the album then
    // leaves it out). Operations above 9 are an internal-inconsistency exception.
    virtual platform::PredicatePtr predicateWithManagedObjectContext(platform::ManagedObjectContext* context);
    // The delegate's predicate for this condition when it gives one, else
    // predicateWithManagedObjectContext() with the condition's own context.
    virtual platform::PredicatePtr predicateWithDelegate(VLFilterPredicateDelegate* delegate);

    // Adds `predicate` unless an equal one is there already.
    static void appendDistinctPredicate(std::vector<platform::PredicatePtr>& predicates,
                                        platform::PredicatePtr predicate);

    // "<VLFilter: 0x…> {arg1 = …; …}".
    QString filterDescription() const;

    // ---- the table-driven parts

    // The FilterPredicateInfo entry of a type; None when there is none.
    static platform::Value predicateInfoForFilterType(std::int32_t filterType);
    // One comparison of `criteriaKeyPath` with the operands, as the operation says.
    static platform::PredicatePtr predicateWithFilterOperation(std::int32_t filterOperation,
                                                               const QString& criteriaKeyPath,
                                                               const platform::Value& value1,
                                                               const platform::Value& value2, bool isToMany);
    // The operand that the properties locate under the prefix ("arg1"),
    // through its transformer when they name one; None without a key path.
    static platform::Value valueFromFilterDict(const platform::ValueDictionary& filterDict,
                                               const platform::ValueDictionary& filterProperties,
                                               const QString& keyPrefix);

    // QueryMapping "queryTypes" entry for a type; None when there is none.
    static platform::Value infoForQueryType(std::int64_t queryType);
    // The "properties" of the first "queryMatchingDicts" entry that matches.
    static platform::Value matchingDictForQueryDict(const platform::ValueDictionary& queryDict);
    // QueryMapping "propertyKeyMappings" entry for a key.
    static platform::Value propertyInfoForKey(const QString& key);
    // The operation for a qualifier under the named mapping ("default" when
    // the name is empty or unknown); 0 when the mapping lacks the qualifier.
    static std::int32_t filterOperationForQueryQualifier(std::int64_t queryQualifier,
                                                         const QString& qualifierMappingName);
    // The merged condition properties of a query dictionary (maybe empty).
    static platform::ValueDictionary propertiesForQueryDict(const platform::ValueDictionary& queryDict);

    // The two resources as loaded (FilterPredicateInfo, QueryMapping), and a
    // replacement for tests that set their own tables; returns the previous ones.
    struct Resources {
        platform::ValueArray filterPredicateInfo;
        platform::ValueDictionary queryMapping;
    };
    static Resources resources();
    static Resources replaceResourcesForTesting(Resources resources);

protected:
    // A new condition of `entityName` (VLFilter when empty) in the context.
    static VLFilter* insertFilterForEntityName(const QString& entityName, platform::ManagedObjectContext* context);
    // The integer value of the properties' "filterOperation", 0 without one.
    static std::int32_t filterOperationInProperties(const platform::ValueDictionary& properties);
};
