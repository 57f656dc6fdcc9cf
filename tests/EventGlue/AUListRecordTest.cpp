#include "EventGlue/AUConversions.h"
#include "EventGlue/AUList.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/AURecord.h"
#include "EventGlue/AUString.h"
#include "EventGlue/CUAdditions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::AEDescriptor;
using platform::fourCC;
using platform::Value;
namespace aetype = platform::aetype;

namespace aulistrecordtest {

// Counts how often the registry wraps a descriptor of its type.
class CountedElement : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(CountedElement, AUDescriptor, AUDescriptorClass)
public:
    explicit CountedElement(AEDescriptor descriptor) : AUDescriptor(std::move(descriptor)) { ++wraps; }
    static inline int wraps = 0;
};

const AUDescriptorClass& CountedElement::staticClass()
{
    static const AUDescriptorClassFor<CountedElement> cls(
        platform::ClassBuilder<CountedElement>(QStringLiteral("AUListRecordTestCountedElement")));
    return cls;
}

constexpr platform::FourCharCode CountedType = fourCC("cnt1");

AEDescriptor rawListOfCounted(int count)
{
    AEDescriptor list = AEDescriptor::createList();
    for (int i = 0; i < count; ++i)
        list.putItem(0, AEDescriptor::create(CountedType, &i, sizeof i));
    return list;
}

std::shared_ptr<AUString> text(const QString& string)
{
    return AUString::stringDescWithString(string);
}

} // namespace aulistrecordtest


TEST(AUListTest, ElementsAreWrappedOnFirstReadAndOnlyOnce)
{
    AUDescriptor::registerClass(aulistrecordtest::CountedElement::staticClass(), aulistrecordtest::CountedType);
    aulistrecordtest::CountedElement::wraps = 0;

    const auto list = std::dynamic_pointer_cast<AUList>(AUDescriptor::descriptorWithAEDesc(aulistrecordtest::rawListOfCounted(3)));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->descriptorCount(), 3u);
    EXPECT_EQ(aulistrecordtest::CountedElement::wraps, 0);

    const AUDescriptorPtr second = list->descriptorAtIndex(1);
    EXPECT_EQ(aulistrecordtest::CountedElement::wraps, 1);
    EXPECT_EQ(list->descriptorAtIndex(1), second);
    EXPECT_EQ(aulistrecordtest::CountedElement::wraps, 1);

    const auto all = list->allDescriptors();
    EXPECT_EQ(aulistrecordtest::CountedElement::wraps, 3);
    EXPECT_EQ(all[1], second);
    list->allDescriptors();
    list->objectValue();
    EXPECT_EQ(aulistrecordtest::CountedElement::wraps, 3);

    // A large list costs one count until its elements are read.
    aulistrecordtest::CountedElement::wraps = 0;
    const auto large = std::make_shared<AUList>(aulistrecordtest::rawListOfCounted(10000));
    EXPECT_EQ(large->descriptorCount(), 10000u);
    large->descriptorAtIndex(9999);
    EXPECT_EQ(aulistrecordtest::CountedElement::wraps, 1);

    EXPECT_THROW(list->descriptorAtIndex(3), platform::Exception);
}

TEST(AUListTest, InsertAddRemoveKeepTheRawListAndTheCacheInStep)
{
    auto list = AUList::listWithDescriptors({aulistrecordtest::text("b"), aulistrecordtest::text("c")});
    const auto first = aulistrecordtest::text("a");
    list->insertDescriptor(first, 0);
    ASSERT_EQ(list->descriptorCount(), 3u);
    EXPECT_EQ(list->allDescriptors().front(), first);
    EXPECT_EQ(list->objectValue(), Value(platform::ValueArray{"a", "b", "c"}));
    // The raw list agrees, read afresh.
    const AUList reread(list->descriptor());
    EXPECT_EQ(reread.objectValue(), Value(platform::ValueArray{"a", "b", "c"}));

    list->addDescriptorsFromList(*AUList::listWithDescriptor(AUNumber::numberDescWithInt(4)));
    list->removeDescriptorAtIndex(1);
    EXPECT_EQ(list->objectValue(), Value(platform::ValueArray{"a", "c", 4}));
    EXPECT_EQ(AUList(list->descriptor()).objectValue(), list->objectValue());
    EXPECT_EQ(list->description(), "(\n    a,\n    c,\n    4\n)");

    try {
        list->insertDescriptor(nullptr, 0);
        FAIL() << "inserted nil";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.reason(), "Attempt to insert nil descriptor in list");
    }
    EXPECT_THROW(list->insertDescriptor(aulistrecordtest::text("x"), 4), platform::Exception);
    EXPECT_THROW(list->removeDescriptorAtIndex(3), platform::Exception);
    EXPECT_EQ(list->descriptorCount(), 3u);

    std::vector<AUDescriptorPtr> enumerated;
    platform::Enumerator enumerator = list->objectEnumerator();
    while (const auto value = enumerator.nextObject())
        enumerated.push_back(value->objectAs<AUDescriptor>());
    EXPECT_EQ(enumerated, list->allDescriptors());
}

TEST(AUListTest, SublistsShareTheElementObjects)
{
    const auto list = AUList::listWithDescriptors({aulistrecordtest::text("a"), aulistrecordtest::text("b"), aulistrecordtest::text("c")});
    const auto sublist = list->sublistWithRange({1, 2});
    ASSERT_EQ(sublist->descriptorCount(), 2u);
    EXPECT_EQ(sublist->descriptorAtIndex(0), list->descriptorAtIndex(1));
    EXPECT_EQ(sublist->descriptorAtIndex(1), list->descriptorAtIndex(2));
    EXPECT_EQ(AUList(sublist->descriptor()).objectValue(), Value(platform::ValueArray{"b", "c"}));
    EXPECT_EQ(list->sublistWithRange({3, 0})->descriptorCount(), 0u);

    for (const platform::Range range : {platform::Range{2, 2}, platform::Range{4, 0}, platform::Range{1, SIZE_MAX}}) {
        try {
            list->sublistWithRange(range);
            FAIL() << "no exception";
        } catch (const platform::Exception& exception) {
            EXPECT_EQ(exception.reason(), QStringLiteral("Invalid sublist range {%1, %2}").arg(range.location).arg(range.length));
        }
    }
}

TEST(AUListTest, AListWithAnElementWithoutValueHasNoValue)
{
    const auto list = AUList::listWithDescriptors({aulistrecordtest::text("a"), AUDescriptor::nullDescriptor()});
    EXPECT_TRUE(list->objectValue().isNone());
    EXPECT_EQ(std::make_shared<AUList>()->objectValue(), Value(platform::ValueArray{}));
}

TEST(AURecordTest, ItemsByKeyAreReadOnceAndAbsentKeysCacheNothing)
{
    AUDescriptor::registerClass(aulistrecordtest::CountedElement::staticClass(), aulistrecordtest::CountedType);
    AEDescriptor raw = AEDescriptor::createRecord();
    const int one = 1;
    raw.putKeyedItem(fourCC("pnam"), AEDescriptor::create(aulistrecordtest::CountedType, &one, sizeof one));
    const auto record = std::dynamic_pointer_cast<AURecord>(AUDescriptor::descriptorWithAEDesc(raw));
    ASSERT_NE(record, nullptr);

    aulistrecordtest::CountedElement::wraps = 0;
    const AUDescriptorPtr name = record->descriptorForKey(fourCC("pnam"));
    EXPECT_EQ(record->descriptorForKey(fourCC("pnam")), name);
    EXPECT_EQ(aulistrecordtest::CountedElement::wraps, 1);
    EXPECT_EQ(record->descriptorForKey(fourCC("none")), nullptr);
    EXPECT_EQ(record->descriptorCount(), 1u);

    record->setDescriptor(aulistrecordtest::text("x"), fourCC("pnam"));
    EXPECT_EQ(record->descriptorCount(), 1u);
    EXPECT_EQ(record->objectValue(), Value(platform::ValueDictionary{{AURecord::recordKey(fourCC("pnam")), "x"}}));
}

TEST(AURecordTest, KeysEnumerationAndDescriptionFollowItemOrder)
{
    AURecord record;
    record.setDescriptor(aulistrecordtest::text("b"), fourCC("zzzz"));
    record.setDescriptor(AUNumber::numberDescWithInt(1), fourCC("aaaa"));
    EXPECT_EQ(record.allKeys(), (platform::ValueArray{numberWithOSType(fourCC("zzzz")), numberWithOSType(fourCC("aaaa"))}));
    EXPECT_EQ(record.description(), "{ zzzz = b; aaaa = 1 (type 3)}");

    const auto shared = std::make_shared<AURecord>(record.descriptor());
    AURecordEnumerator enumerator = shared->descriptorEnumerator();
    std::vector<Value> values;
    while (const AUDescriptorPtr value = enumerator.nextObject())
        values.push_back(value->objectValue());
    EXPECT_EQ(values, (std::vector<Value>{"b", 1}));
    EXPECT_EQ(enumerator.nextObject(), nullptr);
    EXPECT_EQ(enumerator.currentIndex(), 2);
}

TEST(AURecordTest, DictionariesWithCodesAndUserFieldsRoundTrip)
{
    const QString albm = AURecord::recordKey(fourCC("albm"));
    const Value dictionary(platform::ValueDictionary{{albm, "Summer"}, {"rating", 5}});
    const auto record = std::dynamic_pointer_cast<AURecord>(convertToDescriptor(dictionary));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->allKeys(), (platform::ValueArray{numberWithOSType(fourCC("albm")), numberWithOSType(aetype::KeyUserFields)}));
    const auto fields = std::dynamic_pointer_cast<AUList>(record->descriptorForKey(aetype::KeyUserFields));
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->objectValue(), Value(platform::ValueArray{"rating", 5}));
    EXPECT_EQ(record->objectValue(), dictionary);
    EXPECT_EQ(AURecord(record->descriptor()).objectValue(), dictionary);
    EXPECT_EQ(record->propertyListValue(), dictionary);

    // Empty dictionaries make empty records without 'usrf'; empty arrays empty lists.
    const auto empty = std::dynamic_pointer_cast<AURecord>(convertToDescriptor(Value(platform::ValueDictionary{})));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->descriptorCount(), 0u);
    const auto emptyList = std::dynamic_pointer_cast<AUList>(convertToDescriptor(Value(platform::ValueArray{})));
    ASSERT_NE(emptyList, nullptr);
    EXPECT_EQ(emptyList->descriptorCount(), 0u);
}

TEST(AURecordTest, UserFieldListsFromRepliesBecomeNamedEntries)
{
    struct Row {
        const char* reason;
        std::vector<AUDescriptorPtr> items;
        platform::ValueDictionary expected;
    };
    const std::vector<Row> rows = {
        {"two fields", {aulistrecordtest::text("name"), aulistrecordtest::text("A"), aulistrecordtest::text("count"), AUNumber::numberDescWithInt(2)},
         {{"name", "A"}, {"count", 2}}},
        {"an odd last item is ignored", {aulistrecordtest::text("name"), aulistrecordtest::text("A"), aulistrecordtest::text("dangling")}, {{"name", "A"}}},
        {"a field whose value has none is left out", {aulistrecordtest::text("name"), AUDescriptor::descriptorWithType(fourCC("zzzz"), nullptr, 0)}, {}},
        {"a name that is a number coerces to text", {AUNumber::numberDescWithInt(7), aulistrecordtest::text("seven")}, {{"7", "seven"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        AURecord record;
        record.setDescriptor(AUList::listWithDescriptors(row.items), aetype::KeyUserFields);
        EXPECT_EQ(AURecord(record.descriptor()).objectValue(), Value(row.expected));
    }
}

TEST(AUConversionsTest, ArraysAndSetsBecomeListsInOrder)
{
    const Value array(platform::ValueArray{"a", 1, platform::ValueArray{true}});
    const AUDescriptorPtr list = convertToDescriptor(array);
    EXPECT_EQ(list->typeString(), "list");
    EXPECT_EQ(list->objectValue(), array);

    platform::ValueSet set;
    set.insert("x");
    set.insert("y");
    EXPECT_EQ(convertToDescriptor(Value(set))->objectValue(), Value(platform::ValueArray{"x", "y"}));
}

TEST(AUConversionsTest, RecordKeysAreCodesOnlyWhenTheyAreWholeNumbers)
{
    struct Row {
        QString key;
        std::optional<platform::FourCharCode> code;
    };
    const std::vector<Row> rows = {
        {"1634493037", fourCC("albm")}, {"0", platform::FourCharCode(0)}, {"4294967295", platform::FourCharCode(0xFFFFFFFF)},
        {"4294967296", std::nullopt},   {"007", std::nullopt},            {"-1", std::nullopt},
        {"12a", std::nullopt},          {"", std::nullopt},               {"name", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key.toStdString());
        EXPECT_EQ(AURecordCodeForKey(row.key), row.code);
    }
}
