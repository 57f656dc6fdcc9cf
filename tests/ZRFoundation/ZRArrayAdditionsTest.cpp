#include "ZRFoundation/ZRArrayAdditions.h"

#include "CollectionTestModel.h"
#include "Platform/Foundation/BlockPredicate.h"
#include "Platform/Foundation/Enumerator.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using ctest::Node;
using platform::ComparisonResult;
using platform::Enumerator;
using platform::NotFound;
using platform::SortDescriptor;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;
using platform::ValueSet;

namespace {

Value record(const QString& name, const Value& count)
{
    ValueDictionary d{{"name", name}};
    if (count.hasValue())
        d["count"] = count;
    return Value(std::move(d));
}

ValueArray numbers(std::initializer_list<int> values)
{
    return ValueArray(values.begin(), values.end());
}

// ---- matching

TEST(ArrayMatching, selectorAndEqualityTests)
{
    const ValueArray items{record("one", 1), record("two", 2), record("twin", 2)};

    EXPECT_EQ(zr_indexOfObjectMatchingValue(items, 2, "count"), 1u);
    EXPECT_EQ(zr_objectMatchingValue(items, 2, "count"), items[1]);
    EXPECT_EQ(zr_arrayByMatchingValue(items, 2, "count"), (ValueArray{items[1], items[2]}));
    EXPECT_EQ(zr_setByMatchingValue(items, 2, "count"), (ValueSet{items[1], items[2]}));
    EXPECT_EQ(zr_indexOfObjectMatchingValue(items, 3, "count"), NotFound);
    EXPECT_TRUE(zr_objectMatchingValue(items, 3, "count").isNone());
    // Numbers match across kinds, as their equality says.
    EXPECT_EQ(zr_indexOfObjectMatchingValue(items, 2.0, "count"), 1u);
}

TEST(ArrayMatching, noneWantedValueMatchesOnlyInTheEqualityTest)
{
    const ValueArray items{record("a", 1), record("b", Value()), record("c", Value())};
    // The selector test never matches an element whose value is None...
    EXPECT_TRUE(zr_objectMatchingValue(items, Value(), "count").isNone());
    EXPECT_EQ(zr_indexOfObjectMatchingValue(items, Value(), "count"), NotFound);
    // ...the equality test matches every one of them.
    EXPECT_EQ(zr_arrayByMatchingValue(items, Value(), "count"), (ValueArray{items[1], items[2]}));
}

TEST(ArrayMatching, indexFormSkipsElementsWithoutTheKeyOthersThrow)
{
    // A string and a node have no key "count": looking it up throws the undefined-key exception.
    const ValueArray items{Value("plain"), Value(Node::make("node")), record("counted", 2)};
    EXPECT_EQ(zr_indexOfObjectMatchingValue(items, 2, "count"), 2u);
    EXPECT_THROW(zr_objectMatchingValue(items, 2, "count"), platform::Exception);
}

TEST(ArrayMatching, givenSelector)
{
    const ValueArray items{record("xab", 0), record("abc", 1), record("abd", 2)};
    EXPECT_EQ(zr_objectMatchingValueForKeyPathUsingSelector(items, "ab", "name", "hasPrefix:"), items[1]);
    EXPECT_EQ(zr_indexOfObjectMatchingValue(items, "d", "name", "hasSuffix:"), 2u);

    // Objects answer through their own method table.
    const ValueArray nodes{Value(Node::make("a", 1)), Value(Node::make("b", 2))};
    EXPECT_EQ(zr_indexOfObjectMatchingValue(nodes, "b!", "self", "isEqual:"), NotFound);
    EXPECT_EQ(zr_indexOfObjectMatchingValue(nodes, nodes[1], "self"), 1u);
}

// ---- sorting

TEST(ArraySorting, byComparatorAndByKeyPath)
{
    const ValueArray items{record("c", 3), record("a", 1), record("b", 2)};
    EXPECT_EQ(zr_sortedArrayUsingKeyPath(items, "name"), (ValueArray{items[1], items[2], items[0]}));
    EXPECT_EQ(zr_sortedArrayUsingComparator(numbers({2, 3, 1}),
                                            [](const Value& a, const Value& b) { return platform::compareValues(b, a); }),
              numbers({3, 2, 1}));
    EXPECT_EQ(items[0], record("c", 3));  // the receiver is unchanged

    ValueArray sorted = items;
    sortByKey(sorted, "count");
    EXPECT_EQ(sorted, (ValueArray{items[1], items[2], items[0]}));
}

// ---- sorted arrays

TEST(SortedInsertion, insertionIndexGoesBeforeEqualElements)
{
    const struct {
        ValueArray array;
        int object;
        std::size_t expected;
    } cases[] = {
        {numbers({1, 3, 3, 5}), 2, 1}, {numbers({1, 3, 3, 5}), 3, 1}, {numbers({1, 3, 3, 5}), 6, 4},
        {numbers({1, 3, 3, 5}), 0, 0}, {numbers({1, 3, 3, 5}), 5, 3}, {numbers({}), 4, 0},
        {numbers({2}), 2, 0},          {numbers({2}), 3, 1},          {numbers({2, 2, 2, 2}), 2, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(insertionIndexForObjectSortedUsingSelector(c.array, c.object, "compare:"), c.expected) << c.object;
        EXPECT_EQ(insertionIndexForObjectSortedUsingSortDescriptors(c.array, c.object, {SortDescriptor("")}), c.expected)
            << c.object;
    }
}

TEST(SortedInsertion, descendingByKeyPath)
{
    ValueArray items{record("five", 5), record("three", 3), record("one", 1)};
    const Value three = record("new", 3);
    EXPECT_EQ(insertionIndexForObject(items, three, "count", false), 1u);
    insertObjectSortedUsingKeyPathAscending(items, three, "count", false);
    EXPECT_EQ(items[1], three);
    insertObjectSortedUsingKeyPathAscending(items, record("zero", 0), "count", false);
    EXPECT_EQ(items.back(), record("zero", 0));
    insertObjectSortedUsingKeyPathAscending(items, record("nine", 9), "count", false);
    EXPECT_EQ(items.front(), record("nine", 9));
}

TEST(SortedInsertion, repeatedInsertionsKeepTheArraySorted)
{
    std::mt19937 random(7);
    ValueArray bySelector;
    ValueArray byDescriptors;
    std::vector<int> expected;
    const std::vector<SortDescriptor> descriptors{SortDescriptor("count"), SortDescriptor("name", false)};
    for (int i = 0; i < 200; ++i) {
        const int n = static_cast<int>(random() % 20);
        insertObjectSortedBySelector(bySelector, n, "compare:");
        insertObjectSortedUsingSortDescriptors(byDescriptors, record(QString::number(i), n), descriptors);
        expected.push_back(n);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bySelector, ValueArray(expected.begin(), expected.end()));
    for (std::size_t i = 1; i < byDescriptors.size(); ++i)
        ASSERT_NE(platform::compareWithSortDescriptors(byDescriptors[i - 1], byDescriptors[i], descriptors),
                  ComparisonResult::OrderedDescending)
            << i;
}

TEST(SortedSearch, findsEveryElementAndNothingBetween)
{
    for (int n = 0; n <= 17; ++n) {
        ValueArray array;
        for (int i = 0; i < n; ++i)
            array.push_back(2 * i);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(indexOfObject(array, 2 * i, "compare:"), static_cast<std::size_t>(i)) << n;
            ASSERT_EQ(indexOfObject(array, 2 * i + 1, "compare:"), NotFound) << n;
        }
        ASSERT_EQ(indexOfObject(array, -1, "compare:"), NotFound) << n;
    }
}

TEST(SortedSearch, tiesAndObjects)
{
    const std::size_t found = indexOfObject(numbers({1, 2, 2, 2, 3}), 2, "compare:");
    EXPECT_TRUE(found >= 1 && found <= 3) << found;

    // By the objects' own comparison; the very object is found even among equals.
    const auto a = Node::make("a", 1);
    const auto b1 = Node::make("b1", 2);
    const auto b2 = Node::make("b2", 2);
    const ValueArray nodes{Value(a), Value(b1), Value(b2)};
    EXPECT_EQ(indexOfObject(nodes, Value(a), "compareRank:"), 0u);
    const std::size_t rankTwo = indexOfObject(nodes, Value(Node::make("x", 2)), "compareRank:");
    EXPECT_TRUE(rankTwo == 1 || rankTwo == 2);
    EXPECT_EQ(indexOfObject(nodes, Value(Node::make("x", 3)), "compareRank:"), NotFound);
    EXPECT_EQ(insertionIndexForObjectSortedUsingSelector(nodes, Value(Node::make("x", 2)), "compareRank:"), 1u);
}

// ---- new arrays

TEST(ArrayPerformingSelector, placeholderOrNothing)
{
    const ValueArray items{Value(Node::make("a")), Value(Node::make("")), Value(Node::make("c"))};
    const auto withPlaceholder = arrayByPerformingSelector(items, "nameWithSuffix:", "!", Value::null());
    ASSERT_TRUE(withPlaceholder);
    EXPECT_EQ(*withPlaceholder, (ValueArray{"a!", Value::null(), "c!"}));
    EXPECT_FALSE(arrayByPerformingSelectorObject(items, "nameWithSuffix:", "!"));
    EXPECT_EQ(arrayByPerformingSelectorObject({items[0], items[2]}, "nameWithSuffix:", "?"), (ValueArray{"a?", "c?"}));
    EXPECT_EQ(arrayByPerformingSelector(ValueArray{"ab", "c"}, "uppercaseString"), (ValueArray{"AB", "C"}));
}

TEST(ArrayFiltering, bySelectorAnswer)
{
    const ValueArray words{"apple", "banana", "apricot"};
    EXPECT_EQ(arrayByFilteringWithSelector(words, "hasPrefix:", "ap"), (ValueArray{"apple", "apricot"}));
    EXPECT_EQ(arrayByFilteringWithSelector(words, "hasPrefix:", "ap", false), (ValueArray{"banana"}));

    ValueArray mixed{"", "a", "", "bc"};
    filterObjectsWithSelector(mixed, "length");
    EXPECT_EQ(mixed, (ValueArray{"a", "bc"}));
    ValueArray empties{"", "a", "", "bc"};
    filterObjectsWithSelector(empties, "length", Value(), false);
    EXPECT_EQ(empties, (ValueArray{"", ""}));
}

TEST(ArrayCopies, smallOperations)
{
    EXPECT_EQ(arrayWithObject("x", 3), (ValueArray{"x", "x", "x"}));
    EXPECT_TRUE(arrayWithObject("x", 0).empty());
    EXPECT_TRUE(arrayWithObject("x", -2).empty());
    EXPECT_EQ(firstObject(numbers({4, 5})), Value(4));
    EXPECT_TRUE(firstObject({}).isNone());
    EXPECT_EQ(reversedArray(numbers({1, 2, 3})), numbers({3, 2, 1}));
    EXPECT_EQ(arrayByInsertingObject(numbers({1, 3}), 2, 1), numbers({1, 2, 3}));
    EXPECT_EQ(arrayByInsertingObject(numbers({1}), 2, 1), numbers({1, 2}));
    EXPECT_THROW(arrayByInsertingObject(numbers({1}), 2, 2), platform::Exception);
    EXPECT_EQ(arrayByRemovingObject(numbers({1, 2, 1, 3}), 1), numbers({2, 3}));
    EXPECT_EQ(arrayByRemovingObjectsInArray(numbers({1, 2, 3, 2, 4}), numbers({2, 4})), numbers({1, 3}));
    EXPECT_EQ(allObjects(numbers({1, 2})), numbers({1, 2}));
    for (const auto& [array, expected] : std::vector<std::pair<ValueArray, ValueArray>>{
             {numbers({}), numbers({})}, {numbers({1}), numbers({})}, {numbers({1, 2}), numbers({1})},
             {numbers({1, 2, 3}), numbers({1, 2})}}) {
        EXPECT_EQ(arrayByRemovingLastObject(array), expected) << array.size();
    }
}

TEST(ArrayContainsFromEnumerator, stopsJustPastTheFirstMissingValue)
{
    const ValueArray array{"a", "b"};
    Enumerator empty;
    EXPECT_TRUE(containsObjectsFromEnumerator(array, empty));
    Enumerator all = Enumerator::overArray({"b", "a", "b"});
    EXPECT_TRUE(containsObjectsFromEnumerator(array, all));
    Enumerator some = Enumerator::overArray({"a", "x", "b"});
    EXPECT_FALSE(containsObjectsFromEnumerator(array, some));
    EXPECT_EQ(some.nextObject(), Value("b"));
}

// ---- blocks and predicates

TEST(ArrayBlocks, stopFlagEndsTheWalkAfterTheElement)
{
    const ValueArray array = numbers({1, 2, 3, 4, 5});
    std::vector<std::size_t> seen;
    EXPECT_EQ(objectPassingTest(array, [&](const Value& v, std::size_t i, bool&) {
                  seen.push_back(i);
                  return v.toInt() > 2;
              }),
              Value(3));
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(objectPassingTest(array, [](const Value&, std::size_t i, bool& stop) {
                    stop = i == 1;
                    return false;
                }).isNone());

    EXPECT_EQ(filteredArrayByPassingTest(array,
                                         [](const Value& v, std::size_t, bool& stop) {
                                             stop = v.toInt() == 3;
                                             return v.toInt() % 2 == 1;
                                         }),
              numbers({1, 3}));
    EXPECT_EQ(zr_arrayByApplyingBlockToObjects(array,
                                               [](const Value& v, std::size_t, bool& stop) {
                                                   stop = v.toInt() == 4;
                                                   return v.toInt() == 2 ? Value() : Value(v.toInt() * 10);
                                               }),
              numbers({10, 30, 40}));
    EXPECT_EQ(setByApplyingBlockToObjects(array,
                                          [](const Value& v, bool& stop) {
                                              stop = v.toInt() == 3;
                                              return Value(v.toInt() % 2);
                                          }),
              (ValueSet{1, 0}));
}

TEST(ArrayBlocks, objectMatchingPredicate)
{
    const ValueArray array = numbers({1, 4, 6});
    const auto even = platform::BlockPredicate::create([](const Value& v) { return v.toInt() % 2 == 0; });
    EXPECT_EQ(objectMatchingPredicate(array, *even), Value(4));
    EXPECT_TRUE(objectMatchingPredicate(numbers({1, 3}), *even).isNone());
}

// ---- key-value coding

TEST(ArrayKeyValues, setValueExcludingNulls)
{
    const auto node = Node::make("old");
    ValueArray array{Value(node), Value::null(), record("r", 1)};
    setValueExcludingNulls(array, "new", "name");
    EXPECT_EQ(node->name(), "new");
    EXPECT_TRUE(array[1].isNull());
    EXPECT_EQ(array[2].value("name"), Value("new"));
}

TEST(ArrayKeyValues, dictionaryWithKeyPathForKeys)
{
    const ValueArray array{
        Value(ValueDictionary{{"id", 1}, {"name", "first"}}),
        Value(ValueDictionary{{"name", "no id"}}),
        Value(ValueDictionary{{"id", "x"}}),
        Value(ValueDictionary{{"id", 1}, {"name", "replaced"}}),
    };
    EXPECT_EQ(dictionaryWithKeyPathForKeys(array, "id", "name"),
              (ValueDictionary{{"1", "replaced"}, {"x", Value::null()}}));
    EXPECT_THROW(dictionaryWithKeyPathForKeys({Value(ValueDictionary{{"id", ValueArray{}}})}, "id", "name"),
                 platform::Exception);
}

// ---- changing arrays

TEST(ArrayChanges, reverseOrder)
{
    for (int n : {0, 1, 2, 5}) {
        ValueArray array;
        for (int i = 0; i < n; ++i)
            array.push_back(i);
        ValueArray expected(array.rbegin(), array.rend());
        reverseOrder(array);
        EXPECT_EQ(array, expected) << n;
    }
}

TEST(ArrayChanges, removeObjectsAtIndicesCountsPositionsBeforeTheRemoval)
{
    ValueArray array{"a", "b", "c", "d"};
    removeObjectsAtIndices(array, numbers({0, 2}));
    EXPECT_EQ(array, (ValueArray{"b", "d"}));

    ValueArray unchanged{"a", "b"};
    EXPECT_THROW(removeObjectsAtIndices(unchanged, numbers({0, 2})), platform::Exception);
    EXPECT_THROW(removeObjectsAtIndices(unchanged, numbers({-1})), platform::Exception);
    EXPECT_THROW(removeObjectsAtIndices(unchanged, numbers({1, 1})), platform::Exception);
    EXPECT_EQ(unchanged, (ValueArray{"a", "b"}));
}

TEST(ArrayChanges, insertAndAppend)
{
    ValueArray array = numbers({1, 5});
    insertObjects(array, numbers({2, 3}), 1);
    EXPECT_EQ(array, numbers({1, 2, 3, 5}));
    insertObjects(array, ValueSet{9}, 4);
    EXPECT_EQ(array, numbers({1, 2, 3, 5, 9}));
    EXPECT_THROW(insertObjects(array, numbers({0}), 6), platform::Exception);

    Enumerator rest = Enumerator::overArray(numbers({7, 8}));
    addObjectsFromEnumerator(array, rest);
    EXPECT_EQ(array, numbers({1, 2, 3, 5, 9, 7, 8}));
    EXPECT_FALSE(rest.nextObject());
}

} // namespace
