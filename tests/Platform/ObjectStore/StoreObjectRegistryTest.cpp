#include "Platform/ObjectStore/StoreObjectRegistry_p.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

using platform::detail::ContextStoreKey;
using platform::detail::StoreObjectRegistry;

namespace {

// Stand-in addresses: the table only compares and hashes them.
template <class T>
const T* fakePointer(std::uintptr_t n)
{
    return reinterpret_cast<const T*>(n * 64);
}

platform::ManagedObject* fakeObject(std::uint64_t n)
{
    return reinterpret_cast<platform::ManagedObject*>(std::uintptr_t(n + 1) * 16);
}

using Triple = std::tuple<std::uintptr_t, std::uintptr_t, std::uint64_t>;

ContextStoreKey keyOf(const Triple& t)
{
    return ContextStoreKey{fakePointer<platform::StoreIdentity>(std::get<0>(t)),
                           fakePointer<platform::EntityDescription>(std::get<1>(t)), std::get<2>(t)};
}

} // namespace

// Random adds, replacements and removals (keys clustered so that probe runs
// are long and wrap around the table's end) always agree with a plain map.
TEST(StoreObjectRegistryTest, agreesWithAMapThroughAddsAndRemovals)
{
    struct Pattern {
        const char* what;
        std::uint64_t keyRange;
        int roots;
        int operations;
    };
    const std::vector<Pattern> patterns = {
        {"few keys, many removals", 40, 1, 5000},
        {"dense keys of two roots", 3000, 2, 20000},
        {"sparse keys of three stores' roots", 1u << 30, 3, 20000},
    };
    for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(pattern.what);
        std::mt19937_64 random(42);
        StoreObjectRegistry registry;
        std::map<Triple, platform::ManagedObject*> expected;
        for (int step = 0; step < pattern.operations; ++step) {
            const Triple t{1 + random() % 3, 1 + random() % std::uint64_t(pattern.roots),
                           random() % pattern.keyRange};
            const ContextStoreKey key = keyOf(t);
            switch (random() % 4) {
            case 0:
            case 1: {
                bool added = false;
                platform::ManagedObject*& slot = registry.slot(key, &added);
                EXPECT_EQ(added, !expected.count(t));
                if (added) {
                    slot = fakeObject(std::uint64_t(step));
                    expected[t] = slot;
                } else {
                    EXPECT_EQ(slot, expected[t]);
                }
                break;
            }
            case 2:
                EXPECT_EQ(registry.erase(key), expected.erase(t) == 1);
                break;
            default:
                registry.assign(key, fakeObject(std::uint64_t(step)));
                expected[t] = fakeObject(std::uint64_t(step));
                break;
            }
            ASSERT_EQ(registry.size(), expected.size());
        }
        for (const auto& [t, object] : expected)
            EXPECT_EQ(registry.find(keyOf(t)), object);
        // Keys that differ in one part only are other keys.
        for (const auto& [t, object] : expected) {
            const Triple otherRoot{std::get<0>(t), std::get<1>(t) + 10, std::get<2>(t)};
            const Triple otherStore{std::get<0>(t) + 10, std::get<1>(t), std::get<2>(t)};
            EXPECT_EQ(registry.find(keyOf(otherRoot)), nullptr);
            EXPECT_EQ(registry.find(keyOf(otherStore)), nullptr);
        }
    }
}

TEST(StoreObjectRegistryTest, clearForgetsEverythingAndTheTableIsUsableAgain)
{
    StoreObjectRegistry registry;
    EXPECT_EQ(registry.find(keyOf({1, 1, 7})), nullptr);
    EXPECT_FALSE(registry.erase(keyOf({1, 1, 7})));
    registry.reserve(1000);
    for (std::uint64_t k = 0; k < 1000; ++k)
        registry.assign(keyOf({1, 1, k}), fakeObject(k));
    registry.replace(keyOf({1, 1, 5}), fakeObject(500));
    registry.replace(keyOf({1, 1, 5000}), fakeObject(1));  // not there: nothing is added
    EXPECT_EQ(registry.find(keyOf({1, 1, 5})), fakeObject(500));
    EXPECT_EQ(registry.size(), 1000u);
    registry.clear();
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(registry.find(keyOf({1, 1, 5})), nullptr);
    registry.assign(keyOf({1, 1, 5}), fakeObject(2));
    EXPECT_EQ(registry.find(keyOf({1, 1, 5})), fakeObject(2));
}

// A table that grows through the sizes a large library reaches (its memory
// mapped on its own once it is 2 MiB or more) keeps every entry through each
// growth, finds none it was not given, and after a clear is empty and usable
// again at that size.
TEST(StoreObjectRegistryTest, aTableGrownPastTheMappedSizesKeepsItsEntries)
{
    StoreObjectRegistry registry;
    constexpr std::uint64_t Count = 300000;  // a table of 1M entries: 32 MiB
    for (std::uint64_t k = 1; k <= Count; ++k) {
        // Photos and image files, as a read saves them in batches.
        if (k % 1000 == 1)
            registry.reserve(registry.size() + 2000);
        registry.assign(keyOf({1, 1, k}), fakeObject(k));
        registry.assign(keyOf({1, 2, k}), fakeObject(k + Count));
    }
    ASSERT_EQ(registry.size(), 2 * Count);
    for (std::uint64_t k = 1; k <= Count; ++k) {
        ASSERT_EQ(registry.find(keyOf({1, 1, k})), fakeObject(k)) << k;
        ASSERT_EQ(registry.find(keyOf({1, 2, k})), fakeObject(k + Count)) << k;
    }
    EXPECT_EQ(registry.find(keyOf({1, 1, Count + 1})), nullptr);
    EXPECT_EQ(registry.find(keyOf({2, 1, 1})), nullptr);
    for (std::uint64_t k = 1; k <= Count; k += 2)
        ASSERT_TRUE(registry.erase(keyOf({1, 2, k})));
    EXPECT_EQ(registry.size(), Count + Count / 2);
    EXPECT_EQ(registry.find(keyOf({1, 2, 1})), nullptr);
    EXPECT_EQ(registry.find(keyOf({1, 2, 2})), fakeObject(2 + Count));
    registry.clear();
    EXPECT_EQ(registry.size(), 0u);
    for (std::uint64_t k = 1; k <= Count; k += 997)
        EXPECT_EQ(registry.find(keyOf({1, 1, k})), nullptr);
    registry.assign(keyOf({1, 1, 42}), fakeObject(1));
    EXPECT_EQ(registry.find(keyOf({1, 1, 42})), fakeObject(1));
    EXPECT_EQ(registry.size(), 1u);
}
