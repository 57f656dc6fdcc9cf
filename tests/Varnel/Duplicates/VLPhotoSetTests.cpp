// The two lookup tables under the duplicate analysis: photo sets (their
// order, membership and copies across the size at which they start to
// index) and the map from a photo's object ID to its group (IDs kept in
// arrays by store key and those kept in a hash table, told apart by entity,
// store and key).

#include "Varnel/Duplicates/DuplicateTestSupport.h"

#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLPhotoGroupMap.h"
#include "Varnel/Source/Duplicates/VLPhotoSet.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

using namespace duplicatetest;

namespace photosettest {

// Addresses standing for photos: the set never looks into a photo.
std::vector<VLPhoto*> fakePhotos(std::vector<char>& storage, std::size_t count, std::size_t stride)
{
    storage.assign(count * stride + stride, 0);
    std::vector<VLPhoto*> photos;
    for (std::size_t i = 0; i < count; ++i)
        photos.push_back(reinterpret_cast<VLPhoto*>(storage.data() + stride + i * stride));
    return photos;
}

} // namespace photosettest

TEST(VLPhotoSet, KeepsFirstInsertionOrderAndMembershipAcrossItsIndexingSize)
{
    struct Case {
        std::size_t count;
        std::size_t stride;  // bytes between neighbouring objects
    };
    // Around the size from which the set indexes its photos, and large sets
    // of closely and widely spaced objects.
    const Case cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 16}, {17, 48}, {100, 16}, {5000, 16}, {3000, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " photos " << c.stride << " bytes apart");
        std::vector<char> storage;
        std::vector<VLPhoto*> photos = photosettest::fakePhotos(storage, c.count + 3, c.stride);
        // Three photos stay outside the set.
        const std::vector<VLPhoto*> outside(photos.end() - 3, photos.end());
        photos.resize(c.count);
        // Inserted from the middle outwards, every third photo twice.
        std::vector<VLPhoto*> order;
        for (std::size_t i = 0; i < c.count; ++i)
            order.push_back(photos[(i * 7 + c.count / 2) % c.count]);
        std::sort(order.begin(), order.end());
        order.erase(std::unique(order.begin(), order.end()), order.end());
        std::rotate(order.begin(), order.begin() + std::ptrdiff_t(order.size() / 2), order.end());

        VLPhotoSet set;
        EXPECT_FALSE(set.insert(nullptr));
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_TRUE(set.insert(order[i]));
            if (i % 3 == 0) {
                EXPECT_FALSE(set.insert(order[i / 2]));
            }
        }
        EXPECT_EQ(set.photos(), order);
        EXPECT_EQ(set.size(), order.size());
        for (VLPhoto* photo : order)
            EXPECT_TRUE(set.contains(photo));
        for (VLPhoto* photo : outside)
            EXPECT_FALSE(set.contains(photo));
        EXPECT_FALSE(set.contains(nullptr));

        // A copy answers alike and grows on its own.
        VLPhotoSet copy = set;
        EXPECT_TRUE(copy == set);
        EXPECT_TRUE(copy.insert(outside[0]));
        EXPECT_TRUE(copy.contains(outside[0]));
        EXPECT_FALSE(set.contains(outside[0]));
        EXPECT_FALSE(copy == set);
        EXPECT_TRUE(copy.containsAll(set));
        EXPECT_FALSE(set.containsAll(copy));
        // The same photos in another order are an equal set.
        std::vector<VLPhoto*> reversed(order.rbegin(), order.rend());
        EXPECT_TRUE(VLPhotoSet(reversed) == set);

        set.clear();
        EXPECT_TRUE(set.empty());
        for (VLPhoto* photo : order)
            EXPECT_FALSE(set.contains(photo));
        if (!order.empty()) {
            EXPECT_TRUE(set.insert(order.back()));
            EXPECT_EQ(set.photos(), std::vector<VLPhoto*>{order.back()});
        }
    }
}

class PhotoGroupMapTest : public DuplicateTest
{
};

TEST_F(PhotoGroupMapTest, EachIdFindsItsOwnGroupWhereverItIsKept)
{
    const auto snapshot = loadSnapshot(plainLibrary(QStringLiteral("Alpha"), 1));
    const platform::EntityDescription* photoEntity = snapshot->entityForName(QStringLiteral("VLPhoto"));
    const platform::EntityDescription* eventEntity = snapshot->entityForName(QStringLiteral("VLEvent"));
    ASSERT_TRUE(photoEntity && eventEntity);
    const platform::StoreIdentity& first = *platform::StoreIdentity::forIdentifier(QStringLiteral("PhotoGroupMap-1"));
    const platform::StoreIdentity& second = *platform::StoreIdentity::forIdentifier(QStringLiteral("PhotoGroupMap-2"));
    const std::uint64_t limit = VLPhotoGroupMap::kDenseKeyLimit;
    using ID = platform::ManagedObjectID;
    // IDs that differ in one part only: each must find its own group.
    const std::vector<ID> ids = {
        ID::permanent(*photoEntity, first, 1),
        ID::permanent(*photoEntity, second, 1),
        ID::permanent(*eventEntity, first, 1),
        ID::temporary(*photoEntity, 1),
        ID::permanent(*photoEntity, first, 0),
        ID::permanent(*photoEntity, first, 2),
        ID::permanent(*photoEntity, first, limit - 1),
        ID::permanent(*photoEntity, first, limit),
        ID::permanent(*photoEntity, second, limit + 5),
        ID::permanent(*photoEntity, first, std::uint64_t(1) << 40),
    };
    VLPhotoGroupMap map;
    std::vector<std::shared_ptr<VLDuplicateGroup>> groups;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        groups.push_back(std::make_shared<VLDuplicateGroup>());
        EXPECT_EQ(map.find(ids[i]), nullptr) << i;
        map.set(ids[i], groups[i]);
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto* found = map.find(ids[i]);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->get(), groups[i].get()) << i;
    }
    EXPECT_EQ(map.find(ID()), nullptr);
    EXPECT_EQ(map.find(ID::permanent(*photoEntity, first, 3)), nullptr);
    EXPECT_EQ(map.find(ID::permanent(*photoEntity, second, 2)), nullptr);
    EXPECT_EQ(map.find(ID::permanent(*photoEntity, second, limit)), nullptr);

    // An entry goes only for the group it names.
    const auto other = std::make_shared<VLDuplicateGroup>();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        map.eraseIfGroup(ids[i], other.get());
        ASSERT_NE(map.find(ids[i]), nullptr) << i;
    }
    for (std::size_t i = 0; i < ids.size(); i += 2)
        map.eraseIfGroup(ids[i], groups[i].get());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto* found = map.find(ids[i]);
        if (i % 2 == 0) {
            EXPECT_EQ(found, nullptr) << i;
        } else {
            ASSERT_NE(found, nullptr) << i;
            EXPECT_EQ(found->get(), groups[i].get()) << i;
        }
    }
    // Mapped again to another group; then nothing after clearing.
    map.set(ids[1], other);
    EXPECT_EQ(map.find(ids[1])->get(), other.get());
    map.clear();
    for (const ID& id : ids)
        EXPECT_EQ(map.find(id), nullptr);
}
