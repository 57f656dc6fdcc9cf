// Events: their type from insertion on, the names they are shown by, and
// the back references of their photos.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "ModelTestSupport.h"
#include "VLContainerTestSupport.h"
#include "Varnel/Shared/VarnTestSnapshot.h"

#include <gtest/gtest.h>

using platform::fourCC;

TEST(VLEvent, isARollFromInsertionOn)
{
    VarnTestSnapshot snapshot;
    VLEvent* event = VLEvent::insertInManagedObjectContext(snapshot.context());
    EXPECT_EQ(event->containerType(), fourCC("roll"));
    event->setIdValue(1);
    ASSERT_TRUE(snapshot.save());
    auto reader = snapshot.makeContext();
    const auto events = reader->executeFetchRequest(platform::FetchRequest(QStringLiteral("VLEvent")));
    ASSERT_TRUE(events && events->size() == 1);
    EXPECT_EQ(dynamic_cast<VLEvent*>(events->front())->containerType(), fourCC("roll"));
}

// Shown by name, or by date when the name is empty or, in libraries of
// versions 7 and 8, a roll name; smart albums of version 9 and later see the
// stored name.
TEST(VLEvent, displayNamesDependOnTheLibraryVersion)
{
    const QString day = QStringLiteral("Jul 5, 2010");
    struct Case {
        const char* name;     // null: none
        const char* version;  // null: none
        bool showsDate;
        bool filterSeesName;  // else the shown name
    };
    const Case cases[] = {
        {"Roll 12", "8.1.2", true, false},
        {"Roll 12", "7.3", true, false},
        {"Roll 12", "9.4", false, true},
        {"Roll 12", "10.0", false, true},
        {"Roll 12", nullptr, false, false},
        {"Roll 12a", "8.1", false, false},
        {"roll 12", "8.1", false, false},
        {"My Roll 12", "8.1", false, false},
        {"Roll ", "8.1", false, false},
        {"Summer", "8.1", false, false},
        {"", "8.1", true, false},
        {"", "9.4", true, true},
        {nullptr, "9.4", true, true},
    };
    VarnTestSnapshot snapshot;
    VLEvent* event = snapshot.insertEvent(1);
    event->setDate(modeltest::dateFromIso("2010-07-05T12:00:00Z"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(none)") + " in " + (c.version ? c.version : "(none)"));
        const QString name = c.name ? QString::fromUtf8(c.name) : QString();
        event->setName(name);
        const auto version = c.version ? ZRVersionNumber::versionWithString(QString::fromLatin1(c.version)) : nullptr;
        event->updateDisplayNameForVersion(version.get());
        const QString shown = c.showsDate ? day : name;
        EXPECT_EQ(event->displayName(), shown);
        EXPECT_EQ(event->smartAlbumFilterName(), c.filterSeesName ? name : shown);
        EXPECT_EQ(event->smartAlbumFilterName().isNull(), (c.filterSeesName ? name : shown).isNull());
    }

    // No name and no date: nothing to show.
    VLEvent* undated = snapshot.insertEvent(2);
    undated->updateDisplayNameForVersion(ZRVersionNumber::versionWithString(QStringLiteral("8.1")).get());
    EXPECT_TRUE(undated->displayName().isNull());
}

// Photos learn their event when its photos are ordered, and only a photo
// whose event id really changes counts as changed.
TEST(VLEvent, orderedPhotosPointBackAtTheirEvent)
{
    VarnTestSnapshot snapshot;
    VLPhoto* moved = snapshot.insertPhoto(1);
    moved->setEventIDValue(3);
    VLPhoto* settled = snapshot.insertPhoto(2);
    settled->setEventIDValue(7);
    VLEvent* event = snapshot.insertEvent(7);
    event->addPhotoWithID(1, true);
    event->addPhotoWithID(2, true);
    ASSERT_TRUE(snapshot.save());

    ASSERT_EQ(event->orderedPhotos().size(), 2u);
    for (VLPhoto* photo : {moved, settled}) {
        EXPECT_EQ(photo->event(), event);
        EXPECT_EQ(photo->eventIDValue(), 7);
    }
    EXPECT_TRUE(moved->isUpdated());
    EXPECT_FALSE(settled->isUpdated());

    // Setting the photos does the same; clearing them leaves the references.
    VLEvent* other = snapshot.insertEvent(8);
    other->setOrderedPhotos({settled});
    EXPECT_EQ(settled->event(), other);
    EXPECT_EQ(settled->eventIDValue(), 8);
    other->setCachedOrderedPhotos(std::nullopt);
    EXPECT_EQ(settled->event(), other);
}

TEST(VLEvent, outlineAndTypeWordsComeFromTheEventAndTheVersionTable)
{
    vlcontainertest::ScopedServices services;
    VarnTestSnapshot snapshot;
    VLEvent* event = snapshot.insertEvent(1, QStringLiteral("Roll 3"));
    event->setDisplayName(QStringLiteral("Beach day"));
    event->addPhotoWithID(1, true);
    event->addPhotoWithID(2, false);
    EXPECT_EQ(event->displayTitle(), "Beach day (1)");
    EXPECT_TRUE(event->isLeaf());
    EXPECT_TRUE(event->children().empty());
    EXPECT_TRUE(event->isCopiableAlbum());

    EXPECT_TRUE(event->localizedObjectType().isNull());
    services->info[QStringLiteral("localizedEventString")] = platform::Value("Project");
    EXPECT_EQ(event->localizedObjectType(), "Project");
    EXPECT_TRUE(services->askedKnownVersionsOnly);

    EXPECT_EQ(VLEvent::placeKeys(), (QStringList{"ocean", "country", "province", "county", "city", "neighborhood",
                                                 "aoi", "poi"}));
}
