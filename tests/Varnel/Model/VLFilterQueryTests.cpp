// Conditions from the newer libraries' query dictionaries: how the query
// mapping's tables combine into condition properties, and the single-item
// and multi-item setups. The tables here are the tests' own.

#include "VLFilterTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"

using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace vlfilterquerytests {

ValueDictionary dict(std::initializer_list<std::pair<const char*, Value>> entries)
{
    ValueDictionary result;
    for (const auto& [key, value] : entries)
        result[QString::fromLatin1(key)] = value;
    return result;
}

class VLFilterQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VLFilter::Resources resources;
        resources.filterPredicateInfo = VLFilter::resources().filterPredicateInfo;
        resources.queryMapping = dict({
            {"queryTypes",
             Value(dict({{"1", Value(dict({{"criteriaKeyPath", Value("name")},
                                           {"arg1KeyPath", Value("queryFirstValue")},
                                           {"qualifierMappingName", Value("text")}}))},
                         {"2", Value(dict({{"criteriaKeyPath", Value("comment")},
                                           {"arg1KeyPath", Value("queryFirstValue")},
                                           {"qualifierMappingName", Value("missing")}}))}}))},
            {"queryMatchingDicts",
             Value(ValueArray{
                 Value(dict({{"valuesToMatch", Value(dict({{"queryType", Value("__null__")},
                                                          {"queryPropertyKey", Value("first")}}))},
                             {"properties", Value(dict({{"criteriaKeyPath", Value("filename")}}))}})),
                 Value(dict({{"valuesToMatch", Value(dict({{"queryPropertyKey", Value("first")}}))},
                             {"properties", Value(dict({{"criteriaKeyPath", Value("eventName")}}))}})),
                 Value(dict({{"valuesToMatch", Value(dict({{"queryType", Value(ValueArray{Value(1), Value(3)})}}))},
                             {"properties", Value(dict({{"criteriaKeyPath", Value("cameraModel")}}))}})),
                 Value(dict({{"valuesToMatch", Value(dict({{"queryType", Value(ValueArray{Value(4), Value(5)})}}))},
                             {"properties", Value(dict({{"criteriaKeyPath", Value("cameraMake")}}))}})),
             })},
            {"propertyKeyMappings",
             Value(dict({{"override", Value(dict({{"criteriaKeyPath", Value("placeName")}, {"isToMany", Value(true)}}))}}))},
            {"qualifierMappings",
             Value(dict({{"default", Value(dict({{"1", Value(1)}, {"2", Value(0)}, {"3", Value(6)}}))},
                         {"text", Value(dict({{"1", Value(9)}, {"2", Value(8)}}))}}))},
        });
        previous = VLFilter::replaceResourcesForTesting(std::move(resources));
        context = vlfiltertest::makeContext();
    }
    void TearDown() override { VLFilter::replaceResourcesForTesting(previous); }

    static QString keyPathFor(const ValueDictionary& query)
    {
        return VLFilter::propertiesForQueryDict(query)[QStringLiteral("criteriaKeyPath")].toString();
    }

    VLFilter::Resources previous;
    std::shared_ptr<platform::ManagedObjectContext> context;
};

TEST_F(VLFilterQueryTest, TypesWinOverMatchingEntriesAndPropertyKeysOverBoth)
{
    const struct {
        ValueDictionary query;
        const char* keyPath;
    } cases[] = {
        // queryTypes first, although matching entry 3 matches type 1 too
        {dict({{"queryType", Value(1)}}), "name"},
        // the earlier of two matching entries
        {dict({{"queryPropertyKey", Value("first")}}), "filename"},
        // "__null__" requires the key's absence
        {dict({{"queryType", Value(7)}, {"queryPropertyKey", Value("first")}}), "eventName"},
        // a required array holds for its members only
        {dict({{"queryType", Value(3)}}), "cameraModel"},
        {dict({{"queryType", Value(5)}}), "cameraMake"},
        {dict({{"queryType", Value(6)}}), ""},
        {dict({}), ""},
        // the property-key mapping replaces what the type gave
        {dict({{"queryType", Value(1)}, {"queryPropertyKey", Value("override")}}), "placeName"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyPathFor(c.query), QString::fromLatin1(c.keyPath)) << Value(c.query).description().toStdString();
    const auto merged = VLFilter::propertiesForQueryDict(dict({{"queryType", Value(1)}, {"queryPropertyKey", Value("override")}}));
    EXPECT_EQ(merged.at(QStringLiteral("arg1KeyPath")), Value("queryFirstValue"));
    EXPECT_EQ(merged.at(QStringLiteral("isToMany")), Value(true));
}

TEST_F(VLFilterQueryTest, QualifiersMapThroughTheNamedMappingOrTheDefault)
{
    EXPECT_EQ(VLFilter::filterOperationForQueryQualifier(1, QStringLiteral("text")), 9);
    EXPECT_EQ(VLFilter::filterOperationForQueryQualifier(1, QStringLiteral("missing")), 1);
    EXPECT_EQ(VLFilter::filterOperationForQueryQualifier(3, QString()), 6);
    EXPECT_EQ(VLFilter::filterOperationForQueryQualifier(42, QString()), 0);
}

TEST_F(VLFilterQueryTest, SingleItemQueriesSetTheCondition)
{
    VLFilter* filter = VLFilter::makeWithQueryDict(dict({{"queryClassName", Value("RKSingleItemQuery")},
                                                         {"queryType", Value(1)},
                                                         {"queryQualifier", Value(2)},
                                                         {"queryFirstValue", Value("Sea")}}),
                                                   context.get());
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->criteriaKeyPath(), QStringLiteral("name"));
    EXPECT_EQ(filter->arg1(), Value("Sea"));
    EXPECT_EQ(filter->filterOperationValue(), 8);
    EXPECT_FALSE(filter->filterType());

    // Nothing known of the query: no condition, nothing inserted.
    const auto inserted = context->insertedObjects().size();
    EXPECT_FALSE(VLFilter::makeWithQueryDict(dict({{"queryClassName", Value("RKSingleItemQuery")}}), context.get()));
    EXPECT_EQ(context->insertedObjects().size(), inserted);

}

TEST_F(VLFilterQueryTest, MultiItemQueriesTakeTheFirstSubqueryAndSwapEqualityForMatchType16)
{
    const auto subquery = [](int qualifier, const char* text) {
        return Value(dict({{"queryClassName", Value("RKSingleItemQuery")},
                           {"queryType", Value(2)},
                           {"queryQualifier", Value(qualifier)},
                           {"queryFirstValue", Value(text)}}));
    };
    const struct {
        int matchType;
        int qualifier;
        int operation;
    } cases[] = {{16, 1, 0}, {16, 2, 1}, {16, 3, 6}, {0, 1, 1}, {1, 2, 0}};
    for (const auto& c : cases) {
        VLFilter* filter = VLFilter::insertInManagedObjectContext(context.get());
        filter->setupFilterFromQueryDict(
            dict({{"queryClassName", Value("RKMultiItemQuery")},
                  {"queryMatchType", Value(c.matchType)},
                  {"querySubqueries", Value(ValueArray{subquery(c.qualifier, "first"), subquery(2, "second")})}}),
            nullptr);
        EXPECT_EQ(filter->filterOperationValue(), c.operation) << c.matchType << "/" << c.qualifier;
        EXPECT_EQ(filter->criteriaKeyPath(), QStringLiteral("comment"));
        EXPECT_EQ(filter->arg1(), Value("first"));
    }
}

TEST_F(VLFilterQueryTest, UnknownQueryClassesRaise)
{
    VLFilter* filter = VLFilter::insertInManagedObjectContext(context.get());
    try {
        filter->setupFilterFromQueryDict(dict({{"queryClassName", Value("RKOtherQuery")}}), nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::Exception::InvalidArgument);
        EXPECT_EQ(e.reason(), QStringLiteral("Unknown filter query class RKOtherQuery"));
    }
}

// The program's own mapping: every entity and transformer it names exists.
TEST(VLFilterQueryMappingTest, TheResourceNamesConditionEntitiesAndMappings)
{
    const auto model = vlfiltertest::model();
    const ValueDictionary mapping = VLFilter::resources().queryMapping;
    ASSERT_FALSE(mapping.empty());
    ValueArray propertySets;
    for (const auto& [type, properties] : mapping.at(QStringLiteral("queryTypes")).dictionary())
        propertySets.push_back(properties);
    for (const Value& entry : mapping.at(QStringLiteral("queryMatchingDicts")).array())
        propertySets.push_back(entry.value(QStringLiteral("properties")));
    for (const auto& [key, properties] : mapping.at(QStringLiteral("propertyKeyMappings")).dictionary())
        propertySets.push_back(properties);
    const ValueDictionary qualifierMappings = mapping.at(QStringLiteral("qualifierMappings")).dictionary();
    EXPECT_TRUE(qualifierMappings.count(QStringLiteral("default")));
    for (const Value& properties : propertySets) {
        ASSERT_TRUE(properties.isDictionary());
        const QString entity = properties.value(QStringLiteral("entityName")).toString();
        if (!entity.isNull()) {
            EXPECT_TRUE(model->entityForName(entity)) << entity.toStdString();
        }
        const QString mappingName = properties.value(QStringLiteral("qualifierMappingName")).toString();
        if (!mappingName.isNull()) {
            EXPECT_TRUE(qualifierMappings.count(mappingName)) << mappingName.toStdString();
        }
    }
}

} // namespace vlfilterquerytests
