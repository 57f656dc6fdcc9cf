#include "ZRFoundation/ZRBlockEnumerator.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::Value;
using platform::ValueArray;

TEST(BlockEnumeratorTest, YieldsWhatTheBlockAnswersUntilNone)
{
    int next = 0;
    auto enumerator = ZRBlockEnumerator::enumeratorWithBlock([&next] { return next < 3 ? Value(next++) : Value(); });
    EXPECT_EQ(enumerator->nextObject(), Value(0));
    // Read through the base class, the walk goes on where it stopped.
    platform::Enumerator& base = *enumerator;
    EXPECT_EQ(base.allObjects(), (ValueArray{1, 2}));
    EXPECT_FALSE(enumerator->nextObject());

    // Null is a value, not the end.
    ZRBlockEnumerator nulls([] { return Value::null(); });
    EXPECT_EQ(nulls.nextObject(), Value::null());

    ZRBlockEnumerator empty({});
    EXPECT_FALSE(empty.nextObject());
}
