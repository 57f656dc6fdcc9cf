#include "ObjectStoreTestSupport.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ObjectArena_p.h"
#include "tests/Platform/ObjectStore/TestModel/TestAlbum.h"
#include "tests/Platform/ObjectStore/TestModel/TestIDList.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using platform::detail::ObjectArena;

namespace {

struct Block {
    unsigned char* start;
    std::size_t size;
    unsigned char mark;
};

// Blocks of the sizes, each filled with its own mark.
std::vector<Block> allocateMarked(ObjectArena& arena, const std::vector<std::size_t>& sizes)
{
    std::vector<Block> blocks;
    for (std::size_t size : sizes) {
        auto* start = static_cast<unsigned char*>(arena.allocate(size));
        const auto mark = static_cast<unsigned char>(blocks.size() * 7 + 1);
        std::memset(start, mark, size);
        blocks.push_back(Block{start, size, mark});
    }
    return blocks;
}

} // namespace

// Blocks of every size are aligned, never overlap and keep what was written
// in them while the arena holds them, across chunks large and small, and
// across a release.
TEST(ObjectArenaTest, blocksAreAlignedApartAndKeepTheirContents)
{
    struct Pattern {
        const char* what;
        std::vector<std::size_t> sizes;
    };
    std::vector<std::size_t> objects;
    for (int i = 0; i < 12000; ++i)
        objects.push_back(std::size_t(24 + (i * 37) % 900));
    std::vector<std::size_t> mixed = {1, 15, 17, 3 * ObjectArena::LargeChunk, 64, ObjectArena::LargeChunk, 8};
    for (int i = 0; i < 3000; ++i)
        mixed.push_back(std::size_t(1 + i % 5000));
    const std::vector<Pattern> patterns = {
        {"many objects of odd sizes, into large chunks", objects},
        {"blocks as large as a chunk and larger among small ones", mixed},
        {"one byte", {1}},
    };
    ObjectArena arena;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Pattern& pattern : patterns) {
            SCOPED_TRACE(pattern.what);
            SCOPED_TRACE(pass == 0 ? "first use" : "after a release");
            const std::vector<Block> blocks = allocateMarked(arena, pattern.sizes);
            std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
            for (const Block& block : blocks) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.start) % ObjectArena::Alignment, 0u);
                ranges.emplace_back(reinterpret_cast<std::uintptr_t>(block.start),
                                    reinterpret_cast<std::uintptr_t>(block.start) + block.size);
            }
            std::sort(ranges.begin(), ranges.end());
            for (std::size_t i = 1; i < ranges.size(); ++i)
                ASSERT_LE(ranges[i - 1].second, ranges[i].first) << "blocks overlap";
            for (const Block& block : blocks) {
                ASSERT_EQ(block.start[0], block.mark);
                ASSERT_EQ(block.start[block.size - 1], block.mark);
            }
            arena.release();
            EXPECT_EQ(arena.capacity(), 0u);
        }
    }
}

// Room prepared on another thread, while the owner allocates, is what the
// next chunks are made of; what is left goes back, and a release gives back
// spare room too. The owner's first block comes before the preparing thread
// starts: room prepared before any chunk exists would make the first chunk,
// and whether it does would depend on how the threads are scheduled.
TEST(ObjectArenaTest, roomPreparedElsewhereIsUsedAndTheRestGoesBack)
{
    ObjectArena arena;
    std::vector<Block> early = allocateMarked(arena, {100});
    std::thread preparing([&] { arena.prepare(3 * ObjectArena::LargeChunk / 2); });
    const std::vector<Block> during = allocateMarked(arena, std::vector<std::size_t>(49, 100));
    early.insert(early.end(), during.begin(), during.end());
    preparing.join();
    EXPECT_EQ(arena.spareCapacity(), 2 * ObjectArena::LargeChunk);
    // Asking again for no more than is spare prepares nothing.
    arena.prepare(ObjectArena::LargeChunk);
    EXPECT_EQ(arena.spareCapacity(), 2 * ObjectArena::LargeChunk);

    // Past the first small chunk, the blocks go into a prepared chunk.
    const std::size_t before = arena.capacity();
    std::vector<Block> later = allocateMarked(arena, std::vector<std::size_t>(400, 100));
    EXPECT_EQ(arena.spareCapacity(), ObjectArena::LargeChunk);
    EXPECT_EQ(arena.capacity(), before + ObjectArena::LargeChunk);
    for (const std::vector<Block>* blocks : {&early, &later}) {
        for (const Block& block : *blocks)
            ASSERT_EQ(block.start[block.size - 1], block.mark);
    }

    arena.giveBackSpare();
    EXPECT_EQ(arena.spareCapacity(), 0u);
    EXPECT_EQ(arena.capacity(), before + ObjectArena::LargeChunk);
    arena.prepare(1);
    arena.release();
    EXPECT_EQ(arena.spareCapacity(), 0u);
    EXPECT_EQ(arena.capacity(), 0u);
}

// Objects live in their context's memory: letting go of the context's
// objects runs each one's whole destructor, for entities with a class of
// their own and plain ones alike.
TEST(ObjectArenaTest, contextsDestroyTheirObjectsWhenTheyLetGo)
{
    struct Case {
        const char* what;
        bool reset;  // else the context is destroyed
        bool plainEntity;
    };
    const std::vector<Case> cases = {
        {"reset, object of its own class", true, false},
        {"reset, plain object", true, true},
        {"context destroyed, object of its own class", false, false},
        {"context destroyed, plain object", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto context = ostest::makeContext();
        auto list = std::make_shared<TestIDList>(std::vector<std::int64_t>{1, 2, 3});
        const std::weak_ptr<TestIDList> watched = list;
        for (int i = 0; i < 3000; ++i) {
            if (c.plainEntity) {
                platform::ManagedObject* blob = context->insertNewObject(
                    *context->managedObjectModel()->entityForName(QStringLiteral("TestFaceBlob")));
                blob->setValue(platform::Value(std::static_pointer_cast<platform::Object>(list)),
                               QStringLiteral("extras"));
            } else {
                TestAlbum::insertInManagedObjectContext(context.get())->setPhotoIDList(list);
            }
        }
        list.reset();
        ASSERT_FALSE(watched.expired());
        if (c.reset) {
            context->reset();
            EXPECT_EQ(context->registeredObjectCount(), 0u);
            // The context makes objects again afterwards.
            auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
            photo->setName(QStringLiteral("After"));
            EXPECT_EQ(photo->name(), QStringLiteral("After"));
        } else {
            context.reset();
        }
        EXPECT_TRUE(watched.expired());
    }
}

// Room prepared on another thread while the owner makes objects: the
// objects are whole.
TEST(ObjectArenaTest, contextsTakeRoomPreparedOnAnotherThread)
{
    auto context = ostest::makeContext();
    const platform::EntityDescription& photoEntity =
        *context->managedObjectModel()->entityForName(QStringLiteral("TestPhoto"));
    // Nothing is known of the objects' size before the first one is made.
    context->prepareRoomForObjects(photoEntity, 100000);

    std::vector<TestPhoto*> photos;
    photos.push_back(TestPhoto::insertInManagedObjectContext(context.get()));
    std::thread preparing([&] { context->prepareRoomForObjects(photoEntity, 20000); });
    for (int i = 1; i < 20000; ++i)
        photos.push_back(TestPhoto::insertInManagedObjectContext(context.get()));
    preparing.join();
    for (std::size_t i = 0; i < photos.size(); ++i)
        photos[i]->setName(QStringLiteral("Photo %1").arg(i));
    for (std::size_t i = 0; i < photos.size(); i += 997)
        EXPECT_EQ(photos[i]->name(), QStringLiteral("Photo %1").arg(i));
    EXPECT_EQ(context->insertedObjects().size(), photos.size());
}
