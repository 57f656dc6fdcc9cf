#include "ZRFoundation/ZRIndexMap.h"
#include "ZRFoundation/ZRIndexMapAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Value.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QList>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using platform::ComparisonResult;
using platform::IndexSet;
using platform::Value;
using platform::ValueArray;

namespace zrindexmaptest {

using Entries = std::vector<std::uint64_t>;

Entries entries(const ZRIndexMap& map)
{
    return Entries(map.indices().begin(), map.indices().end());
}

ZRIndexMap mapOf(Entries e)
{
    return ZRIndexMap(std::move(e));
}

ValueArray strings(std::initializer_list<const char*> texts)
{
    ValueArray array;
    for (const char* text : texts)
        array.emplace_back(text);
    return array;
}

template <class F>
platform::Exception caught(F&& f)
{
    try {
        f();
    } catch (const platform::Exception& e) {
        return e;
    }
    return platform::Exception(QStringLiteral("none"), QStringLiteral("no exception"));
}

TEST(ZRIndexMapTest, MakingMaps)
{
    const std::uint64_t raw[] = {4, 1, 1};
    EXPECT_EQ(entries(ZRIndexMap(raw, 3)), (Entries{4, 1, 1}));
    EXPECT_EQ(entries(*ZRIndexMap::mapWithIndices(raw, 2)), (Entries{4, 1}));
    EXPECT_EQ(entries(*ZRIndexMap::mapWithIndexArray({Value(3), Value(0u), Value(7.0)})), (Entries{3, 0, 7}));
    EXPECT_EQ(entries(*ZRIndexMap::mapWithIndexSet(IndexSet{9, 2, 3, 4})), (Entries{2, 3, 4, 9}));
    EXPECT_EQ(entries(*ZRIndexMap::identityMapWithCount(4)), (Entries{0, 1, 2, 3}));
    EXPECT_EQ(ZRIndexMap::identityMapWithCount(0)->count(), 0u);

    // Taking the entries over does not copy them.
    Entries owned{5, 6};
    const std::uint64_t* storage = owned.data();
    const ZRIndexMap adopted(std::move(owned));
    EXPECT_EQ(adopted.indices().data(), storage);

    std::uint64_t buffer[3] = {};
    ZRIndexMap(raw, 3).getIndices(buffer);
    EXPECT_EQ(Entries(buffer, buffer + 3), (Entries{4, 1, 1}));
}

TEST(ZRIndexMapTest, DerivedMaps)
{
    struct Case {
        const char* name;
        Entries map;
        Entries other;
        Entries expected;
    };
    const Case inverse[] = {
        {"sort map of b c a", {2, 0, 1}, {}, {1, 2, 0}},
        {"identity", {0, 1, 2}, {}, {0, 1, 2}},
        {"empty", {}, {}, {}},
        {"swap", {1, 0}, {}, {1, 0}},
    };
    for (const Case& c : inverse)
        EXPECT_EQ(entries(*mapOf(c.map).inverseMap()), c.expected) << c.name;

    const Case reverse[] = {
        {"permutation", {2, 0, 1}, {}, {1, 0, 2}},
        {"selection", {5, 5, 1, 9}, {}, {9, 1, 5, 5}},
        {"empty", {}, {}, {}},
    };
    for (const Case& c : reverse)
        EXPECT_EQ(entries(*mapOf(c.map).reverseMap()), c.expected) << c.name;

    const Case composed[] = {
        {"selection with repeats", {2, 0, 1}, {1, 1}, {0, 0}},
        {"with its inverse", {2, 0, 1}, {1, 2, 0}, {0, 1, 2}},
        {"with identity", {3, 1, 2, 0}, {0, 1, 2, 3}, {3, 1, 2, 0}},
        {"with empty", {2, 0, 1}, {}, {}},
    };
    for (const Case& c : composed)
        EXPECT_EQ(entries(*mapOf(c.map).mapByApplyingMap(mapOf(c.other))), c.expected) << c.name;
}

TEST(ZRIndexMapTest, ComposedMapEqualsApplyingBothInTurn)
{
    const ValueArray array = strings({"a", "b", "c", "d"});
    const ZRIndexMap first = mapOf({3, 0, 2, 1});
    const ZRIndexMap second = mapOf({1, 1, 3, 0});
    EXPECT_EQ(arrayByApplyingMap(arrayByApplyingMap(array, first), second),
              arrayByApplyingMap(array, *first.mapByApplyingMap(second)));
}

TEST(ZRIndexMapTest, MapsThatCannotBeInvertedOrComposedRaise)
{
    for (const Entries& map : {Entries{0, 0, 1}, Entries{0, 3, 1}}) {
        const platform::Exception e = caught([&] { mapOf(map).inverseMap(); });
        EXPECT_EQ(e.name(), platform::Exception::InvalidArgument);
    }
    EXPECT_EQ(caught([] { mapOf({2, 0, 1}).mapByApplyingMap(mapOf({0, 3})); }).name(),
              platform::Exception::RangeError);
}

TEST(ZRIndexMapTest, IndexForIndexBeyondCountFailsWithItsMessage)
{
    const ZRIndexMap map = mapOf({7, 8, 9});
    EXPECT_EQ(map.indexForIndex(2), 9u);
    const platform::Exception e = caught([&] { map.indexForIndex(3); });
    EXPECT_EQ(e.name(), platform::Exception::InternalInconsistency);
    EXPECT_EQ(e.reason(), QStringLiteral("ZRIndexMap tried to retrieve value at index 3, beyond count 3"));
    EXPECT_EQ(caught([] { ZRIndexMap().indexForIndex(0); }).reason(),
              QStringLiteral("ZRIndexMap tried to retrieve value at index 0, beyond count 0"));
}

TEST(ZRIndexMapTest, TranslateIndicesLeavesOutNumbersBeyondCount)
{
    const ZRIndexMap map = mapOf({5, 6, 7});
    EXPECT_EQ(map.translateIndices({Value(0), Value(7)}), (ValueArray{Value(5u)}));
    EXPECT_EQ(map.translateIndices({Value(2), Value(3), Value(1), Value(-1)}), (ValueArray{Value(7u), Value(6u)}));
    EXPECT_EQ(map.translateIndices({Value(2)}).front().integerKind(), platform::IntegerKind::UInt32);
    EXPECT_TRUE(ZRIndexMap().translateIndices({Value(0)}).empty());
}

TEST(ZRIndexMapTest, EqualityAndDescription)
{
    const ZRIndexMap map = mapOf({0, 1, 2});
    EXPECT_TRUE(map.isEqual(*ZRIndexMap::identityMapWithCount(3)));
    EXPECT_EQ(map.hash(), ZRIndexMap::identityMapWithCount(3)->hash());
    EXPECT_FALSE(map.isEqual(mapOf({0, 1})));
    EXPECT_FALSE(map.isEqual(mapOf({0, 2, 1})));
    EXPECT_FALSE(map.isEqual(platform::Object()));

    EXPECT_EQ(map.description(), map.shortDescription() + QStringLiteral("0 1 2 "));
    EXPECT_TRUE(map.description().startsWith(QStringLiteral("<ZRIndexMap: 0x")));
    const ZRIndexMap empty;
    EXPECT_EQ(empty.description(), empty.shortDescription());
}

TEST(ZRIndexMapTest, MoveMaps)
{
    struct Case {
        IndexSet moved;
        std::uint64_t toIndex;
        Entries expected;
    };
    const Case cases[] = {
        {{0}, 3, {1, 2, 0, 3, 4}},
        {{3, 4}, 1, {0, 3, 4, 1, 2}},
        {{1}, 1, {0, 1, 2, 3, 4}},
        {{1}, 2, {0, 1, 2, 3, 4}},
        {{4}, 0, {4, 0, 1, 2, 3}},
        {{0, 2}, 5, {1, 3, 4, 0, 2}},
        {{0}, 5, {1, 2, 3, 4, 0}},
        {{}, 2, {0, 1, 2, 3, 4}},
        {{0, 1, 2, 3, 4}, 3, {0, 1, 2, 3, 4}},
        {{1, 3}, 3, {0, 2, 1, 3, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entries(*ZRIndexMap::mapToMoveIndexes(c.moved, c.toIndex, 5)), c.expected)
            << c.moved.description().toStdString() << " to " << c.toIndex;
    }
    EXPECT_EQ(entries(*ZRIndexMap::mapToMoveIndices({Value(4), Value(3)}, 1, 5)), (Entries{0, 3, 4, 1, 2}));

    EXPECT_EQ(caught([] { ZRIndexMap::mapToMoveIndexes({5}, 0, 5); }).name(), platform::Exception::InternalInconsistency);
    EXPECT_EQ(caught([] { ZRIndexMap::mapToMoveIndexes({0}, 6, 5); }).name(), platform::Exception::InternalInconsistency);
    EXPECT_EQ(caught([] { ZRIndexMap::mapToMoveIndices({Value(-1)}, 0, 5); }).name(),
              platform::Exception::InternalInconsistency);
}

TEST(ZRIndexMapTest, MovingElementsOfArrays)
{
    struct Case {
        IndexSet moved;
        std::uint64_t toIndex;
        ValueArray expected;
    };
    const Case cases[] = {
        {{4}, 0, strings({"e", "a", "b", "c", "d"})},
        {{0}, 5, strings({"b", "c", "d", "e", "a"})},
        {{1, 3}, 0, strings({"b", "d", "a", "c", "e"})},
    };
    for (const Case& c : cases) {
        ValueArray array = strings({"a", "b", "c", "d", "e"});
        moveObjectsAtIndexes(array, c.moved, c.toIndex);
        EXPECT_EQ(array, c.expected) << c.moved.description().toStdString() << " to " << c.toIndex;
    }
    QList<int> numbers{10, 20, 30};
    moveObjectsAtIndexes(numbers, IndexSet{2}, 0);
    EXPECT_EQ(numbers, (QList<int>{30, 10, 20}));
}

TEST(ZRIndexMapTest, ApplyingMaps)
{
    const ValueArray array = strings({"a", "b", "c"});
    EXPECT_EQ(arrayByApplyingMap(array, mapOf({2, 2, 0})), strings({"c", "c", "a"}));
    EXPECT_EQ(mutableArrayByApplyingMap(array, mapOf({1})), strings({"b"}));
    EXPECT_TRUE(arrayByApplyingMap(ValueArray(), *ZRIndexMap::identityMapWithCount(0)).empty());
    EXPECT_EQ(arrayByApplyingMap(std::vector<std::string>{"x", "y"}, mapOf({1, 0})), (std::vector<std::string>{"y", "x"}));

    const platform::Exception e = caught([&] { arrayByApplyingMap(array, mapOf({0, 3})); });
    EXPECT_EQ(e.name(), platform::Exception::RangeError);
    EXPECT_EQ(e.reason(), QStringLiteral("index 3 beyond bounds [0 .. 2]"));
}

TEST(ZRIndexMapTest, ReorderingInPlaceChecksTheMapFirst)
{
    ValueArray array = strings({"a", "b", "c"});
    reorderUsingMap(array, mapOf({2, 0, 1, 7}));  // entries beyond the array's count are not used
    EXPECT_EQ(array, strings({"c", "a", "b"}));

    for (const Entries& bad : {Entries{0, 1}, Entries{0, 1, 3}}) {
        ValueArray unchanged = strings({"a", "b", "c"});
        EXPECT_EQ(caught([&] { reorderUsingMap(unchanged, mapOf(bad)); }).name(), platform::Exception::RangeError);
        EXPECT_EQ(unchanged, strings({"a", "b", "c"}));
    }
}

TEST(ZRIndexMapTest, SortMapOfStringsAndItsInverseRestoreTheOrder)
{
    const ValueArray array = strings({"b", "c", "a"});
    const auto map = sortMapUsingSelector(array, QStringLiteral("compare:"));
    EXPECT_EQ(entries(*map), (Entries{2, 0, 1}));
    EXPECT_EQ(array, strings({"b", "c", "a"}));  // unchanged
    const ValueArray sorted = arrayByApplyingMap(array, *map);
    EXPECT_EQ(sorted, strings({"a", "b", "c"}));
    EXPECT_EQ(arrayByApplyingMap(sorted, *map->inverseMap()), array);

    EXPECT_EQ(caught([&] { sortMapUsingSelector(array, QStringLiteral("noSuchCompare:")); }).name(),
              platform::Exception::InvalidArgument);
}

TEST(ZRIndexMapTest, SortMapsReorderParallelArrays)
{
    ValueArray names = strings({"Photo 10", "photo 2", "Photo 1", "Album"});
    std::vector<int> sizes{10, 2, 1, 99};
    QList<QString> paths{"/10", "/2", "/1", "/album"};

    const auto map = mapFromSortingUsingSelector(names, QStringLiteral("localizedStandardCompare:"));
    EXPECT_EQ(names, strings({"Album", "Photo 1", "photo 2", "Photo 10"}));
    reorderUsingMap(sizes, *map);
    EXPECT_EQ(sizes, (std::vector<int>{99, 1, 2, 10}));
    EXPECT_EQ(arrayByApplyingMap(paths, *map), (QList<QString>{"/album", "/1", "/2", "/10"}));

    // By a comparison of one's own, on any element type.
    std::vector<int> descending{3, 9, 1, 7};
    const auto byValue = mapFromSortingUsingComparator(descending, [](int a, int b) {
        return a > b ? ComparisonResult::OrderedAscending
                     : a < b ? ComparisonResult::OrderedDescending : ComparisonResult::OrderedSame;
    });
    EXPECT_EQ(descending, (std::vector<int>{9, 7, 3, 1}));
    EXPECT_EQ(entries(*byValue), (Entries{1, 3, 0, 2}));

    ValueArray numbers{Value(3), Value(1.5), Value(2)};
    sortUsingSelector(numbers, QStringLiteral("compare:"));
    EXPECT_EQ(numbers, (ValueArray{Value(1.5), Value(2), Value(3)}));
}

TEST(ZRIndexMapTest, SortMapsByKeyPath)
{
    auto record = [](const char* name, int size) {
        return Value(platform::ValueDictionary{{QStringLiteral("name"), Value(name)}, {QStringLiteral("size"), Value(size)}});
    };
    const ValueArray records{record("b", 3), record("C", 1), record("a", 2)};
    EXPECT_EQ(entries(*sortMapUsingKeyPath(records, QStringLiteral("size"))), (Entries{1, 2, 0}));
    EXPECT_EQ(entries(*sortMapUsingKeyPath(records, QStringLiteral("name"))), (Entries{1, 2, 0}));
    EXPECT_EQ(entries(*sortMapUsingKeyPath(records, QStringLiteral("name"),
                                           QStringLiteral("caseInsensitiveCompare:usingKeyPath:"))),
              (Entries{2, 0, 1}));

    const ValueArray ties{record("x", 2), record("y", 1), record("z", 2)};
    const platform::SortDescriptors bySizeThenNameDescending{platform::SortDescriptor(QStringLiteral("size")),
                                                             platform::SortDescriptor(QStringLiteral("name"), false)};
    EXPECT_EQ(entries(*sortMapUsingSortDescriptors(ties, bySizeThenNameDescending)), (Entries{1, 2, 0}));
}

TEST(ZRIndexMapTest, SortMapsSortWhateverTheInput)
{
    std::mt19937 random(42);
    for (int size : {0, 1, 2, 3, 17, 1000}) {
        for (int distinct : {1, 3, 1000}) {
            std::vector<int> values(static_cast<std::size_t>(size));
            for (int& v : values)
                v = static_cast<int>(random() % static_cast<unsigned>(distinct));
            const auto map = sortMapUsingComparator(values, [](int a, int b) {
                return a < b ? ComparisonResult::OrderedAscending
                             : a > b ? ComparisonResult::OrderedDescending : ComparisonResult::OrderedSame;
            });
            const std::vector<int> sorted = arrayByApplyingMap(values, *map);
            EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << size << " of " << distinct;
            Entries permutation = entries(*map);
            std::sort(permutation.begin(), permutation.end());
            EXPECT_EQ(permutation, entries(*ZRIndexMap::identityMapWithCount(static_cast<std::uint64_t>(size))));
        }
    }
    // Already sorted, reversed and all-equal inputs of a large size: the stack
    // stays shallow.
    for (int pattern = 0; pattern < 3; ++pattern) {
        std::vector<int> values(200000);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = pattern == 0 ? static_cast<int>(i) : pattern == 1 ? -static_cast<int>(i) : 5;
        const auto map = sortMapUsingComparator(values, [](int a, int b) {
            return a < b ? ComparisonResult::OrderedAscending
                         : a > b ? ComparisonResult::OrderedDescending : ComparisonResult::OrderedSame;
        });
        const std::vector<int> sorted = arrayByApplyingMap(values, *map);
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << pattern;
    }
}

TEST(ZRIndexMapTest, ComparisonThatContradictsItselfStaysInRange)
{
    // Every element claims to come after every other, itself included.
    std::vector<int> values(50, 0);
    const auto map = sortMapUsingComparator(values, [](int, int) { return ComparisonResult::OrderedDescending; });
    Entries permutation = entries(*map);
    std::sort(permutation.begin(), permutation.end());
    EXPECT_EQ(permutation, entries(*ZRIndexMap::identityMapWithCount(50)));
}

} // namespace zrindexmaptest
