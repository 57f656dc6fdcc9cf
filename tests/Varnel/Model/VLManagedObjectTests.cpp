#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include <gtest/gtest.h>

TEST(VLManagedObject, DerivesFromTheOrderedManagedObject)
{
    EXPECT_TRUE(VLManagedObject::staticClass().isSubclassOf(ZROrderedManagedObject::staticClass()));
}
