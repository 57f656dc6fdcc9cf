// Smart-album conditions: the comparison of each operation, the condition
// types of FilterPredicateInfo, and decoding iPhoto 8's archived "Filter"
// objects through the typed-stream reader.

#include "VLFilterTestSupport.h"
#include "ModelTestSupport.h"

#include "Platform/Foundation/CodedClass.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/TypedStreamArchiver.h"
#include "Platform/Foundation/TypedStreamUnarchiver.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Varnel/Source/Model/VLKeyMgr.h"
#include "Varnel/Source/VLManagedObject/VLAnyTextFilter.h"
#include "Varnel/Source/VLManagedObject/VLFaceFilter.h"
#include "Varnel/Source/VLManagedObject/VLMultiFilter.h"
#include "Varnel/Source/VLManagedObject/VLPhotoAttributeFilter.h"
#include "ZRFoundation/ZRValueTransformerAdditions.h"

using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace vlfiltertests {

// ---- the comparison of each operation

struct OperationCase {
    int operation;
    const char* keyPath;
    bool toMany;
    Value value1;
    Value value2;
    std::vector<std::int64_t> expected;
};

class VLFilterOperationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = vlfiltertest::makeContext();
        const platform::Date t0(400'000'000.0);
        const auto add = [&](std::int64_t id, const char* name, std::vector<const char*> keywords,
                             std::optional<double> offset) {
            VLPhoto* photo = vlfiltertest::insertPhoto(context.get(), id);
            if (name)
                photo->setName(QString::fromUtf8(name));
            for (const char* keyword : keywords)
                photo->addKeywordsObject(vlfiltertest::keywordNamed(context.get(), QString::fromUtf8(keyword)));
            if (offset)
                photo->setDate(platform::Date(t0.timeIntervalSinceReferenceDate() + *offset));
            photos.push_back(photo);
        };
        add(1, "Beach Day", {"Sunset"}, 0);
        add(2, "beach", {"Séance"}, 100);
        add(3, nullptr, {}, std::nullopt);
        add(4, "Café Paris", {"beach", "Sun"}, 200);
    }

    std::shared_ptr<platform::ManagedObjectContext> context;
    std::vector<VLPhoto*> photos;
};

TEST_F(VLFilterOperationTest, EachOperationComparesCaseAndDiacriticInsensitively)
{
    const Value t0(platform::Date(400'000'000.0));
    const Value t100(platform::Date(400'000'100.0));
    const std::vector<OperationCase> cases = {
        // direct: "is not" also refuses photos without a value
        {0, "name", false, Value("BEACH"), Value(), {1, 4}},
        {1, "name", false, Value("BEACH"), Value(), {2}},
        {2, "name", false, Value("c"), Value(), {1, 2}},
        {3, "name", false, Value("beach"), Value(), {2}},
        {4, "name", false, Value("beach"), Value(), {1, 4}},
        {5, "name", false, Value("beach"), Value(), {1, 2, 4}},
        {6, "name", false, Value("CAFE"), Value(), {4}},
        {7, "name", false, Value("cafe"), Value(), {1, 2, 3}},
        {8, "name", false, Value("DAY"), Value(), {1}},
        {9, "name", false, Value("café"), Value(), {4}},
        // two values: between, ends included, and its negation
        {6, "date", false, t0, t100, {1, 2}},
        {7, "date", false, t0, t100, {3, 4}},
        // to-many: any element; "is not" holds for photos without elements
        {0, "keywords.name", true, Value("BEACH"), Value(), {1, 2, 3}},
        {1, "keywords.name", true, Value("BEACH"), Value(), {4}},
        {4, "keywords.name", true, Value("sun"), Value(), {1}},
        {6, "keywords.name", true, Value("SUN"), Value(), {1, 4}},
        {7, "keywords.name", true, Value("sun"), Value(), {2, 3}},
        {8, "keywords.name", true, Value("ANCE"), Value(), {2}},
        {9, "keywords.name", true, Value("se"), Value(), {2}},
    };
    for (const OperationCase& c : cases) {
        const auto predicate = VLFilter::predicateWithFilterOperation(c.operation, QString::fromUtf8(c.keyPath),
                                                                      c.value1, c.value2, c.toMany);
        EXPECT_EQ(vlfiltertest::matchingIDs(predicate, photos), c.expected)
            << "operation " << c.operation << " on " << c.keyPath << ": " << predicate->predicateFormat().toStdString();
    }
}

TEST_F(VLFilterOperationTest, UnknownOperationsRaise)
{
    for (const int operation : {10, -1}) {
        const QString reason = modeltest::reasonOf([&] {
            VLFilter::predicateWithFilterOperation(operation, QStringLiteral("name"), Value("x"), Value(), false);
        });
        EXPECT_EQ(reason, QStringLiteral("Smart album filter encountered unknown filter operation %1").arg(operation));
    }
}

// ---- the condition types

TEST(VLFilterPredicateInfoTest, EveryTypeNamesAConditionEntityAndKnownTransformers)
{
    const auto model = vlfiltertest::model();
    const auto info = VLFilter::resources().filterPredicateInfo;
    ASSERT_FALSE(info.empty());
    std::set<int> types;
    for (const Value& entry : info) {
        const int type = entry.value(QStringLiteral("filterType")).toInt(-1);
        EXPECT_TRUE(types.insert(type).second) << "type " << type << " twice";
        const QString className = entry.value(QStringLiteral("class")).toString();
        if (!className.isNull()) {
            const auto* entity = model->entityForName(className);
            ASSERT_TRUE(entity) << className.toStdString();
        }
        ValueArray propertySets = {entry.value(QStringLiteral("properties"))};
        for (const Value& subfilter : entry.value(QStringLiteral("subfilters")).array())
            propertySets.push_back(subfilter.value(QStringLiteral("properties")));
        for (const Value& properties : propertySets) {
            ASSERT_TRUE(properties.isDictionary()) << "type " << type;
            for (const char* key : {"arg1ValueTransformerName", "arg2ValueTransformerName"}) {
                const QString name = properties.value(QString::fromLatin1(key)).toString();
                if (!name.isNull()) {
                    EXPECT_TRUE(zr_valueTransformerWithDynamicName(name)) << name.toStdString();
                }
            }
        }
    }
    // The types the program itself creates or searches.
    for (const int type : {1, 2, 3, 4, 5, 9, 17, 20, 25})
        EXPECT_TRUE(types.count(type)) << "type " << type;
    EXPECT_FALSE(VLFilter::predicateInfoForFilterType(9999).hasValue());
}

TEST(VLFilterPredicateInfoTest, ConditionsOfATypeAreOfItsClass)
{
    const auto context = vlfiltertest::makeContext();
    EXPECT_EQ(VLFilter::makeWithFilterType(2, context.get())->objectClass().name(), QStringLiteral("VLFilter"));
    EXPECT_EQ(VLFilter::makeWithFilterType(20, context.get())->objectClass().name(), QStringLiteral("VLFaceFilter"));
    EXPECT_EQ(VLFilter::makeWithFilterType(1, context.get())->objectClass().name(), QStringLiteral("VLAnyTextFilter"));
    EXPECT_EQ(modeltest::reasonOf([&] { VLFilter::makeWithFilterType(9999, context.get()); }),
              QStringLiteral("Could not find predicte info for filter of type 9999"));
}

// ---- archived conditions

// Writes a condition dictionary as iPhoto's "Filter" object does.
class ArchivedFilter : public platform::Object
{
    PLATFORM_OBJECT_WITH_CLASS(ArchivedFilter, platform::Object, platform::CodedClass<ArchivedFilter>)
public:
    ArchivedFilter() = default;
    explicit ArchivedFilter(ValueDictionary dictionary) : m_dictionary(std::move(dictionary)) {}
    static std::shared_ptr<ArchivedFilter> makeWithCoder(platform::Decoder&) { return nullptr; }
    void encodeWithCoder(platform::Encoder& encoder) const { encoder.encodeObject(Value(m_dictionary)); }

private:
    ValueDictionary m_dictionary;
};

const platform::CodedClass<ArchivedFilter>& ArchivedFilter::staticClass()
{
    static const platform::CodedClass<ArchivedFilter> cls(
        platform::ClassBuilder<ArchivedFilter>(QStringLiteral("VLFilterTestsArchivedFilter")).factory());
    return cls;
}

QByteArray archivedFilters(const std::vector<ValueDictionary>& dictionaries)
{
    ValueArray filters;
    for (const ValueDictionary& dictionary : dictionaries)
        filters.push_back(Value(std::make_shared<ArchivedFilter>(dictionary)));
    platform::TypedStreamArchiver archiver;
    archiver.setClassName(QStringLiteral("Filter"), ArchivedFilter::staticClass());
    archiver.setClassName(QStringLiteral("KeyMgr"), VLKeyMgr::staticClass());
    archiver.encodeObject(Value(std::move(filters)));
    platform::ErrorPtr error;
    const QByteArray bytes = archiver.encodedData(&error);
    EXPECT_FALSE(error) << error->localizedDescription().toStdString();
    return bytes;
}

std::vector<VLFilter*> decodedFilters(const QByteArray& bytes, platform::ManagedObjectContext* context,
                                      platform::ErrorPtr* error)
{
    platform::TypedStreamUnarchiver unarchiver(bytes);
    VLFilter::prepareDecoder(unarchiver, context);
    const Value root = unarchiver.decodeRootObject(error);
    std::vector<VLFilter*> filters;
    for (const Value& value : root.array())
        filters.push_back(dynamic_cast<VLFilter*>(value.object().get()));
    return filters;
}

ValueDictionary condition(int type, int operation, std::initializer_list<std::pair<const char*, Value>> operands)
{
    ValueDictionary dictionary = {{QStringLiteral("Type"), Value(type)}, {QStringLiteral("Operation"), Value(operation)}};
    for (const auto& [key, value] : operands)
        dictionary[QString::fromLatin1(key)] = value;
    return dictionary;
}

TEST(VLFilterArchiveTest, ConditionsDecodeIntoTheContextAsTheirTypesSay)
{
    const auto context = vlfiltertest::makeContext();
    const QByteArray keys = QByteArray::fromHex("000000010000004a");
    const QByteArray bytes = archivedFilters({
        condition(2, 6, {{"Arg1", Value("beach")}}),
        condition(5, 1, {{"Arg1", Value("Vacation\tiPhoto")}}),
        condition(20, 1, {{"Arg1", Value(std::make_shared<VLKeyMgr>(keys))}}),
        condition(18, 7, {{"Arg1", Value("dog")}}),
    });
    platform::ErrorPtr error;
    const auto filters = decodedFilters(bytes, context.get(), &error);
    ASSERT_FALSE(error) << error->localizedDescription().toStdString();
    ASSERT_EQ(filters.size(), 4u);

    VLFilter* title = filters[0];
    EXPECT_EQ(title->objectClass().name(), QStringLiteral("VLFilter"));
    EXPECT_EQ(title->managedObjectContext(), context.get());
    EXPECT_EQ(title->criteriaKeyPath(), QStringLiteral("name"));
    EXPECT_EQ(title->filterOperationValue(), 6);
    EXPECT_EQ(title->filterTypeValue(), 2);
    EXPECT_EQ(title->arg1(), Value("beach"));
    EXPECT_FALSE(title->isToManyValue());

    // The keyword's transformer drops the photo application's suffix.
    EXPECT_EQ(filters[1]->arg1(), Value("Vacation"));
    EXPECT_TRUE(filters[1]->isToManyValue());

    auto* face = dynamic_cast<VLFaceFilter*>(filters[2]);
    ASSERT_TRUE(face);
    const auto keyList = face->arg1().objectAs<VLKeyMgr>();
    ASSERT_TRUE(keyList);
    EXPECT_EQ(keyList->keyListNumbers(), (ValueArray{Value(74u)}));

    // A type with sub-condition prototypes: each sub-condition carries the archived operation.
    auto* compound = dynamic_cast<VLMultiFilter*>(filters[3]);
    ASSERT_TRUE(compound);
    std::set<QString> keyPaths;
    for (VLFilter* sub : compound->subfilters().toVector()) {
        keyPaths.insert(sub->criteriaKeyPath());
        EXPECT_EQ(sub->filterOperationValue(), 7);
        EXPECT_EQ(sub->arg1(), Value("dog"));
        EXPECT_EQ(sub->objectClass().name(), QStringLiteral("VLFilter"));
    }
    EXPECT_EQ(keyPaths, (std::set<QString>{QStringLiteral("comment"), QStringLiteral("name")}));
}

TEST(VLFilterArchiveTest, DecodingFailsWithoutAContextOrForAnUnknownType)
{
    const QByteArray good = archivedFilters({condition(2, 1, {{"Arg1", Value("x")}})});
    platform::ErrorPtr error;
    EXPECT_TRUE(decodedFilters(good, nullptr, &error).empty());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(
        QStringLiteral("No managed object context found when trying to unarchive an VLFilter instance")))
        << error->localizedDescription().toStdString();

    const auto context = vlfiltertest::makeContext();
    error.reset();
    EXPECT_TRUE(decodedFilters(archivedFilters({condition(9999, 1, {})}), context.get(), &error).empty());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("Could not find predicte info")));
}

TEST(VLFilterArchiveTest, ArchivedOperandsOfTheSpecialisedConditions)
{
    const auto context = vlfiltertest::makeContext();
    const QByteArray bytes = archivedFilters({
        condition(9, 8, {{"IntArg1", Value(2)}, {"IntArg2", Value(7)}}),
        condition(9, 1, {{"Arg1", Value(100.0)}}),
        condition(7, 8, {{"IntArg1", Value(3)}}),
        condition(17, 1, {{"IntArg1", Value(4)}}),
        condition(1, 6, {{"Arg1", Value("sea")}}),
    });
    platform::ErrorPtr error;
    const auto filters = decodedFilters(bytes, context.get(), &error);
    ASSERT_FALSE(error) << error->localizedDescription().toStdString();
    ASSERT_EQ(filters.size(), 5u);

    // Date in the last span: count and unit as they are.
    EXPECT_EQ(filters[0]->objectClass().name(), QStringLiteral("VLDateFilter"));
    EXPECT_EQ(filters[0]->arg1(), Value(2));
    EXPECT_EQ(filters[0]->arg2(), Value(7));
    // Other date operations: days since 2000 through the transformer.
    EXPECT_TRUE(filters[1]->arg1().isDate());
    // Event in the last events: a count.
    EXPECT_EQ(filters[2]->objectClass().name(), QStringLiteral("VLEventFilter"));
    EXPECT_EQ(filters[2]->arg1(), Value(3));
    // Photo attribute 4: flagged compared with YES.
    EXPECT_EQ(filters[3]->criteriaKeyPath(), QStringLiteral("flagged"));
    EXPECT_EQ(filters[3]->arg1(), Value(true));
    // Any text: five text sub-conditions with the archived operation.
    auto* anyText = dynamic_cast<VLAnyTextFilter*>(filters[4]);
    ASSERT_TRUE(anyText);
    std::set<int> types;
    for (VLFilter* sub : anyText->textFilters().toVector()) {
        types.insert(sub->filterTypeValue());
        EXPECT_EQ(sub->filterOperationValue(), 6);
        EXPECT_EQ(sub->arg1(), Value("sea"));
    }
    EXPECT_EQ(types, (std::set<int>{2, 3, 4, 5, 20}));
}

} // namespace vlfiltertests
