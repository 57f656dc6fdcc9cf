#include "ZRFoundation/ZREnumeratorAdditions.h"

#include "Platform/Foundation/Enumerator.h"
#include "Platform/Foundation/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::Enumerator;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;
using platform::ValueSet;

namespace {

Value item(int id, const QString& name)
{
    return Value(ValueDictionary{{"id", id}, {"name", name}});
}

TEST(EnumeratorMatching, consumesUpToAndIncludingTheMatch)
{
    Enumerator e = Enumerator::overArray({item(1, "apple"), item(2, "banana"), item(3, "blueberry")});
    EXPECT_EQ(zr_objectMatchingValueForKeyPathSelector(e, "b", "name", "hasPrefix:"), item(2, "banana"));
    EXPECT_EQ(e.nextObject(), item(3, "blueberry"));

    Enumerator none = Enumerator::overArray({item(1, "apple"), item(2, "banana")});
    EXPECT_TRUE(zr_objectMatchingValue(none, 9, "id").isNone());
    EXPECT_FALSE(none.nextObject());

    Enumerator all = Enumerator::overArray({item(1, "a"), item(2, "b"), item(1, "c")});
    EXPECT_EQ(zr_arrayByMatchingValue(all, 1, "id"), (ValueArray{item(1, "a"), item(1, "c")}));
    Enumerator set = Enumerator::overArray({item(1, "a"), item(2, "b")});
    EXPECT_EQ(zr_setByMatchingValue(set, 2, "id"), (ValueSet{item(2, "b")}));
}

TEST(EnumeratorCollections, indexedByKeyPath)
{
    Enumerator e = Enumerator::overArray({item(1, "a"), item(2, "b"), item(1, "c")});
    EXPECT_EQ(dictionaryIndexedByKeyPath(e, "id"), (ValueDictionary{{"1", item(1, "c")}, {"2", item(2, "b")}}));

    Enumerator withoutKey = Enumerator::overArray({item(1, "a"), Value(ValueDictionary{{"name", "x"}})});
    EXPECT_THROW(dictionaryIndexedByKeyPath(withoutKey, "id"), platform::Exception);
}

TEST(EnumeratorCollections, countingSortingAndBlocks)
{
    Enumerator e = Enumerator::overArray({1, 2, 3});
    e.nextObject();
    EXPECT_EQ(numRemainingObjects(e), 2);
    EXPECT_EQ(numRemainingObjects(e), 0);

    Enumerator values = Enumerator::overValues(ValueDictionary{{"a", 3}, {"b", 1}, {"c", 2}});
    EXPECT_EQ(zr_sortedArrayUsingKeyPath(values, ""), (ValueArray{1, 2, 3}));

    Enumerator stopping = Enumerator::overArray({1, 2, 3, 4});
    EXPECT_EQ(setByApplyingBlockToObjects(stopping,
                                          [](const Value& v, bool& stop) {
                                              stop = v.toInt() == 2;
                                              return Value(v.toInt() * 10);
                                          }),
              (ValueSet{10, 20}));
    EXPECT_EQ(stopping.nextObject(), Value(3));
}

} // namespace
