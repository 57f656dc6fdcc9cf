// Containers: the entity of each container type, identifier lists and the
// ordered photos fetched from them.

#include "Platform/Foundation/FourCharCode.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "VarnTestSnapshot.h"

#include <gtest/gtest.h>

using platform::fourCC;

TEST(VLContainer, insertsEachTypeAsTheEntityThatHoldsIt)
{
    struct Case {
        platform::FourCharCode type;
        const char* entity;
    };
    const Case cases[] = {
        {fourCC("aral"), "VLAlbum"},          {fourCC("tral"), "VLAlbum"},
        {fourCC("flag"), "VLSmartAlbum"},     {fourCC("lstM"), "VLSmartAlbum"},
        {fourCC("lstR"), "VLAlbum"},          {fourCC("sevt"), "VLAlbum"},
        {fourCC("roll"), "VLEvent"},          {fourCC("subs"), "VLPublishedAlbum"},
        {fourCC("albm"), "VLAlbum"},          {fourCC("fldr"), "VLAlbum"},
        {fourCC("smrt"), "VLSmartAlbum"},     {fourCC("pubs"), "VLPublishedAlbum"},
        {fourCC("book"), "VLBookAlbum"},      {fourCC("slds"), "VLAlbum"},
        {fourCC("subc"), "VLAlbum"},          {fourCC("zzzz"), "VLAlbum"},
        {platform::FourCharCode(0), "VLAlbum"},
    };
    VarnTestSnapshot snapshot;
    std::int64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.description().toStdString());
        EXPECT_EQ(VLContainer::entityNameForAlbumType(c.type), c.entity);
        // The snapshot's insertions go through it and come back from a store.
        VLContainer* container = snapshot.insertContainer(id++, c.type);
        ASSERT_TRUE(container);
        EXPECT_EQ(container->objectClass().name(), c.entity);
    }
    EXPECT_TRUE(snapshot.save());
}
