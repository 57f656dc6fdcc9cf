#include "ZRFoundation/ZRSortDescriptorAdditions.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::SortDescriptor;

namespace {

TEST(SortDescriptorAdditions, changingOneThingKeepsTheOthers)
{
    const SortDescriptor plain = sortDescriptorWithKey("name", true);
    EXPECT_EQ(plain.selector(), "compare:");

    const SortDescriptor folded = sortDescriptorWithKey("name", true, "caseInsensitiveCompare:");
    const SortDescriptor descending = sortDescriptorByChangingAscending(folded, false);
    EXPECT_EQ(descending.key(), "name");
    EXPECT_FALSE(descending.ascending());
    EXPECT_EQ(descending.selector(), "caseInsensitiveCompare:");
    EXPECT_EQ(sortDescriptorByChangingAscending(descending, false), descending);

    const SortDescriptor other = sortDescriptorByChangingKey(descending, "title");
    EXPECT_EQ(other, SortDescriptor("title", false, "caseInsensitiveCompare:"));
}

} // namespace
