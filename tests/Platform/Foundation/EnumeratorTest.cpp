#include "Platform/Foundation/Enumerator.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::Enumerator;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;
using platform::ValueSet;

namespace {

TEST(Enumerator, walksCollectionsOnce)
{
    const ValueDictionary dictionary{{"b", 2}, {"a", 1}};
    EXPECT_EQ(Enumerator::over(Value(ValueArray{1, 2})).allObjects(), (ValueArray{1, 2}));
    EXPECT_EQ(Enumerator::over(Value(ValueSet{3, 4})).allObjects(), (ValueArray{3, 4}));
    EXPECT_EQ(Enumerator::over(Value(dictionary)).allObjects(), (ValueArray{1, 2}));
    EXPECT_EQ(Enumerator::overKeys(dictionary).allObjects(), (ValueArray{"a", "b"}));
    EXPECT_TRUE(Enumerator::over(Value("text")).allObjects().empty());

    Enumerator e = Enumerator::overArray({1, 2, 3});
    EXPECT_EQ(e.nextObject(), Value(1));
    EXPECT_EQ(e.allObjects(), (ValueArray{2, 3}));
    EXPECT_FALSE(e.nextObject());
}

TEST(Enumerator, holdsItsOwnCopyAndStopsAtTheEnd)
{
    Value array(ValueArray{1, 2});
    Enumerator e = Enumerator::over(array);
    array.mutableArray().push_back(3);
    EXPECT_EQ(e.allObjects(), (ValueArray{1, 2}));

    int calls = 0;
    Enumerator counted([&]() -> std::optional<Value> {
        ++calls;
        return calls == 1 ? std::optional<Value>(Value("once")) : std::nullopt;
    });
    EXPECT_EQ(counted.allObjects(), (ValueArray{"once"}));
    EXPECT_FALSE(counted.nextObject());
    EXPECT_EQ(calls, 2);  // not asked again after it said it was done
}

} // namespace
