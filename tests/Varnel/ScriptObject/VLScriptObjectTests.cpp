// The proxies of iPhoto's scripting objects without a peer: identifiers both
// ways, the typed proxies of snapshot objects, the application's photo table
// and back-references, values fetched going through the setters, and the
// events the proxies and the plug-in's builders make, parameter by parameter.

#include "ScriptObjectTestSupport.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUData.h"
#include "EventGlue/AUList.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/AUString.h"
#include "EventGlue/AUType.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Shared/VarnTestSnapshot.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLScriptObject/VLPluginEvents.h"
#include "Varnel/Source/VLScriptObject/VLScriptAlbum.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"
#include "Varnel/Source/VLScriptObject/VLScriptEvent.h"
#include "Varnel/Source/VLScriptObject/VLScriptKeyword.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include <gtest/gtest.h>

using platform::FourCharCode;
using platform::fourCC;
using platform::Value;

namespace vlscriptobjecttests {

constexpr std::int64_t Offset = std::int64_t(1) << 32;

class VLScriptObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { scriptobjecttest::registerScriptModel(); }
};

AUObjectSpecifierPtr uniqueID(FourCharCode cls, Value id)
{
    return AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, cls, std::move(id));
}

template <class Proxy>
std::shared_ptr<Proxy> proxy(const AUObjectSpecifierPtr& specifier)
{
    auto made = CUScriptObject::scriptObjectWithSpecifier(specifier);
    auto typed = std::dynamic_pointer_cast<Proxy>(made);
    EXPECT_TRUE(typed) << (specifier ? specifier->description().toStdString() : std::string("none"));
    return typed;
}

std::shared_ptr<VLScriptPhoto> photo(std::int64_t key)
{
    return proxy<VLScriptPhoto>(uniqueID(fourCC("ipmr"), Value(key + Offset)));
}

Value objects(std::initializer_list<std::shared_ptr<platform::Object>> elements)
{
    platform::ValueArray array;
    for (const auto& element : elements)
        array.push_back(element ? Value(element) : Value::null());
    return Value(std::move(array));
}

// The parameter's descriptor type, or '----' when the event has none.
FourCharCode typeOf(const std::shared_ptr<AUAppleEvent>& event, FourCharCode keyword)
{
    const AUDescriptorPtr parameter = event->parameterForKeyword(keyword);
    return parameter ? parameter->descriptorType() : fourCC("----");
}

// The items of a list parameter.
std::vector<AUDescriptorPtr> itemsOf(const std::shared_ptr<AUAppleEvent>& event, FourCharCode keyword)
{
    const auto list = std::dynamic_pointer_cast<AUList>(event->parameterForKeyword(keyword));
    return list ? list->allDescriptors() : std::vector<AUDescriptorPtr>();
}

bool sameDescriptor(const AUDescriptorPtr& a, const AUDescriptorPtr& b)
{
    return a && b && a->isEqual(*b);
}


// Album and photo keys gain 2^32 on the way to iPhoto unless they are that
// large already; events go by their key. Unique IDs coming back lose 2^32
// from 2^32 on, for albums, events and photos alike; 64-bit throughout, so
// a key above 2^31 comes back as it went.
TEST_F(VLScriptObjectTest, identifiersConvertBothWays)
{
    struct Out {
        const platform::Class& cls;
        Value key;
        Value uniqueID;
        const char* why;
    };
    const Out outgoing[] = {
        {VLScriptAlbum::staticClass(), Value(std::int64_t(5)), Value(std::uint64_t(4294967301)), "album key 5"},
        {VLScriptPhoto::staticClass(), Value(std::int64_t(5)), Value(std::uint64_t(4294967301)), "photo key 5"},
        {VLScriptPhoto::staticClass(), Value(std::int64_t(0)), Value(std::uint64_t(4294967296)), "photo key 0"},
        {VLScriptAlbum::staticClass(), Value(std::uint64_t(4294967296)), Value(std::uint64_t(4294967296)), "2^32 is a unique ID already"},
        {VLScriptPhoto::staticClass(), Value(std::int64_t(4294967301)), Value(std::uint64_t(4294967301)), "above 2^32 unchanged"},
        {VLScriptPhoto::staticClass(), Value(std::int64_t(3000000000)), Value(std::uint64_t(7294967296)), "above 2^31"},
        {VLScriptEvent::staticClass(), Value(std::int64_t(5)), Value(std::int64_t(5)), "events go by key"},
        {VLScriptEvent::staticClass(), Value(QStringLiteral("Roll 5")), Value(QStringLiteral("Roll 5")), "an event's identifier as it is"},
        {VLScriptKeyword::staticClass(), Value(QStringLiteral("Sea")), Value(QStringLiteral("Sea")), "keywords go by name"},
    };
    for (const Out& row : outgoing) {
        const auto& cls = dynamic_cast<const VLScriptObjectClass&>(row.cls);
        EXPECT_EQ(cls.scriptIdentifierForManagedIdentifier(row.key).toUInt64(), row.uniqueID.toUInt64()) << row.why;
        EXPECT_EQ(cls.scriptIdentifierForManagedIdentifier(row.key).toString(), row.uniqueID.toString()) << row.why;
    }
    for (const platform::Class* cls : {&VLScriptAlbum::staticClass(), &VLScriptPhoto::staticClass()}) {
        try {
            dynamic_cast<const VLScriptObjectClass&>(*cls).scriptIdentifierForManagedIdentifier(Value(QStringLiteral("abc")));
            ADD_FAILURE() << "a text identifier was taken";
        } catch (const platform::Exception& exception) {
            EXPECT_EQ(exception.reason(), QStringLiteral("Tried to create script identifier from non-number object abc"));
        }
    }

    struct In {
        FourCharCode cls;
        Value uniqueID;
        std::int64_t id;
    };
    const In incoming[] = {
        {fourCC("ipal"), Value(std::uint64_t(4294967301)), 5}, {fourCC("Vrol"), Value(std::uint64_t(4294967301)), 5},
        {fourCC("ipmr"), Value(std::uint64_t(4294967301)), 5}, {fourCC("ipal"), Value(std::int32_t(7)), 7},
        {fourCC("Vrol"), Value(std::int32_t(7)), 7},           {fourCC("ipmr"), Value(std::int32_t(7)), 7},
        {fourCC("ipal"), Value(std::uint64_t(4294967296)), 0}, {fourCC("Vrol"), Value(std::uint64_t(4294967296)), 0},
        {fourCC("ipmr"), Value(std::uint64_t(4294967296)), 0}, {fourCC("ipmr"), Value(std::uint64_t(7294967296)), 3000000000},
    };
    for (const In& row : incoming) {
        const auto object = proxy<VLScriptObject>(uniqueID(row.cls, row.uniqueID));
        ASSERT_TRUE(object);
        EXPECT_EQ(object->idValue(), row.id) << row.cls.toString().toStdString() << " " << row.uniqueID.toString().toStdString();
    }

    // Only unique IDs say what the object's key is.
    const auto named = proxy<VLScriptPhoto>(AUObjectSpecifier::nameSpecifierWithContainer(nullptr, fourCC("ipmr"), QStringLiteral("beach")));
    EXPECT_TRUE(named->id().isNone());
    const auto indexed = proxy<VLScriptAlbum>(AUObjectSpecifier::makeWithObjectClassContainerDescriptorKeyFormKeyData(
        fourCC("ipal"), nullptr, fourCC("indx"), AUNumber::numberDescWithInt(2)));
    EXPECT_TRUE(indexed->id().isNone());
    const auto textual = proxy<VLScriptPhoto>(uniqueID(fourCC("ipmr"), Value(QStringLiteral("x"))));
    EXPECT_TRUE(textual->id().isNone()) << "key data that is no number";
    named->setIdValue(12);
    EXPECT_EQ(named->idValue(), 12);
}

// A snapshot's photo, album and event answer their typed proxies, made from
// their keys by the class side's rule; a keyword by its name.
TEST_F(VLScriptObjectTest, snapshotObjectsAnswerTypedProxies)
{
    VarnTestSnapshot snapshot;
    VLPhoto* beach = snapshot.insertPhoto(5);
    VLPhoto* large = snapshot.insertPhoto(3000000000);
    VLAlbum* album = snapshot.insertAlbum(7, fourCC("albm"), QStringLiteral("Best"));
    VLEvent* event = snapshot.insertEvent(9, QStringLiteral("Trip"));
    auto* keyword = VLKeyword::insertInManagedObjectContext(snapshot.context());
    keyword->setName(QStringLiteral("Sea"));

    struct Row {
        std::shared_ptr<VLScriptObject> proxy;
        FourCharCode cls;
        FourCharCode form;
        std::uint64_t uniqueID;
        std::int64_t id;
    };
    const Row rows[] = {
        {beach->scriptPhoto(), fourCC("ipmr"), fourCC("ID  "), 4294967301, 5},
        {large->scriptPhoto(), fourCC("ipmr"), fourCC("ID  "), 7294967296, 3000000000},
        {album->scriptAlbum(), fourCC("ipal"), fourCC("ID  "), 4294967303, 7},
        {event->scriptEvent(), fourCC("Vrol"), fourCC("ID  "), 9, 9},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(row.proxy) << row.cls.toString().toStdString();
        const auto specifier = row.proxy->specifier();
        EXPECT_EQ(specifier->objectClassCode(), row.cls);
        EXPECT_EQ(specifier->keyForm(), row.form);
        EXPECT_EQ(specifier->keyData()->objectValue().toUInt64(), row.uniqueID) << row.cls.toString().toStdString();
        EXPECT_EQ(row.proxy->idValue(), row.id) << row.cls.toString().toStdString();
    }
    EXPECT_EQ(beach->scriptPhoto(), beach->scriptPhoto()) << "kept once made";
    EXPECT_TRUE(std::dynamic_pointer_cast<VLScriptEvent>(event->scriptEvent()));
    const auto keywordProxy = std::dynamic_pointer_cast<VLScriptKeyword>(keyword->scriptObject());
    ASSERT_TRUE(keywordProxy);
    EXPECT_EQ(keywordProxy->specifier()->keyForm(), fourCC("name"));
    EXPECT_EQ(keywordProxy->specifier()->keyData()->objectValue(), Value(QStringLiteral("Sea")));
    EXPECT_TRUE(keywordProxy->id().isNone());
}

// With a photo table (an application made from a specifier), photos are
// found by key and an album's photos become the application's own proxies;
// the plain application has no table and an album keeps what it is given.
TEST_F(VLScriptObjectTest, photoTableMakesAlbumPhotosTheApplicationsOwn)
{
    const auto beach = photo(5);
    const auto dunes = photo(6);
    const auto named = proxy<VLScriptPhoto>(AUObjectSpecifier::nameSpecifierWithContainer(nullptr, fourCC("ipmr"), QStringLiteral("x")));

    const auto plain = std::make_shared<VLScriptApplication>();
    EXPECT_FALSE(plain->hasPhotoTable());
    plain->setPhotos(objects({beach, dunes}));
    EXPECT_FALSE(plain->photoForID(5));
    EXPECT_EQ(beach->application(), plain) << "registering without a table sets the application";
    auto plainAlbum = proxy<VLScriptAlbum>(uniqueID(fourCC("ipal"), Value(Offset + 1)));
    plainAlbum->setApplication(plain);
    const auto other5 = photo(5);
    plainAlbum->setPhotos(objects({other5}));
    EXPECT_EQ(plainAlbum->photosArray().front().objectAs<VLScriptPhoto>(), other5);

    const auto application = VLScriptApplication::makeWithSpecifier(nullptr);
    EXPECT_TRUE(application->hasPhotoTable());
    EXPECT_FALSE(application->specifier());
    // Placeholders and a photo without key are not registered.
    application->setPhotos(objects({beach, nullptr, named, dunes}));
    EXPECT_EQ(application->photoForID(5), beach);
    EXPECT_EQ(application->photoForID(6), dunes);
    EXPECT_FALSE(application->photoForID(0));
    EXPECT_EQ(beach->application(), application);

    auto album = proxy<VLScriptAlbum>(uniqueID(fourCC("ipal"), Value(Offset + 1)));
    album->setApplication(application);
    const auto fresh5 = photo(5);
    const auto fresh7 = photo(7);
    album->setPhotos(objects({fresh5, fresh7, nullptr}));
    const platform::ValueArray photos = album->photosArray();
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_EQ(photos[0].objectAs<VLScriptPhoto>(), beach) << "the application's proxy";
    EXPECT_EQ(photos[1].objectAs<VLScriptPhoto>(), fresh7) << "none registered: the one given";
    EXPECT_TRUE(photos[2].isNull());

    // Registering over a photo drops the old one's application; none unregisters.
    const auto replacement = photo(5);
    application->setPhoto(replacement, 5);
    EXPECT_FALSE(beach->application());
    EXPECT_EQ(replacement->application(), application);
    EXPECT_EQ(application->photoForID(5), replacement);
    application->setPhoto(nullptr, 5);
    EXPECT_FALSE(application->photoForID(5));
    EXPECT_FALSE(replacement->application());
}

// Replacing albums, events or keywords leaves the dropped elements without
// application and points the new ones at it; placeholders are passed over.
// Elements never keep their application alive.
TEST_F(VLScriptObjectTest, replacedElementsLoseTheirApplication)
{
    const auto application = VLScriptApplication::makeWithSpecifier(nullptr);
    struct Row {
        const char* key;
        FourCharCode cls;
    };
    const Row rows[] = {{"albums", fourCC("ipal")}, {"events", fourCC("Vrol")}, {"keywords", fourCC("ikwd")}};
    for (const Row& row : rows) {
        const QString key = QString::fromLatin1(row.key);
        const auto make = [&](std::int64_t n) {
            return proxy<VLScriptObject>(row.cls == fourCC("ikwd")
                                             ? AUObjectSpecifier::nameSpecifierWithContainer(nullptr, row.cls, QString::number(n))
                                             : uniqueID(row.cls, Value(Offset + n)));
        };
        const auto first = make(1);
        const auto second = make(2);
        const auto third = make(3);
        // Through the cache, as a fetch stores them.
        application->cacheValue(objects({first, nullptr, second}), key);
        EXPECT_EQ(first->application(), application) << row.key;
        EXPECT_EQ(second->application(), application) << row.key;
        application->cacheValue(objects({third, second}), key);
        EXPECT_FALSE(first->application()) << row.key;
        EXPECT_EQ(second->application(), application) << row.key << ": still an element";
        EXPECT_EQ(third->application(), application) << row.key;
        application->cacheValue(Value(), key);
        EXPECT_FALSE(third->application()) << row.key << ": none stored";
    }

    // No cycle: the last owner of the application frees it.
    std::weak_ptr<VLScriptApplication> watched;
    const auto album = proxy<VLScriptAlbum>(uniqueID(fourCC("ipal"), Value(Offset + 9)));
    {
        auto owner = VLScriptApplication::makeWithSpecifier(nullptr);
        owner->cacheValue(objects({album}), QStringLiteral("albums"));
        owner->cacheValue(objects({photo(9)}), QStringLiteral("photos"));
        watched = owner;
    }
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(album->application());
}

// Every event goes to iPhoto's address: by bundle identifier while no
// iPhoto runs.
TEST_F(VLScriptObjectTest, eventsGoToIPhoto)
{
    const auto address = photo(1)->address();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->bundleIdentifier(), QStringLiteral("com.apple.iPhoto"));
    const auto event = photo(1)->operationToReverseGeocode()->appleEvent();
    EXPECT_EQ(event->attributeForKeyword(platform::aetype::KeyAddress)->descriptorType(), fourCC("bund"));
}

// iPhoto's own commands that the proxies build.
TEST_F(VLScriptObjectTest, iPhotoCommandsCarryTheProxysSpecifier)
{
    const auto album = proxy<VLScriptAlbum>(uniqueID(fourCC("ipal"), Value(Offset + 3)));
    const auto beach = photo(5);
    const auto select = album->operationToSelectInIPhoto()->appleEvent();
    const auto geocode = beach->operationToReverseGeocode()->appleEvent();
    const auto remove = album->operationToRemoveAllPhotos()->appleEvent();
    struct Row {
        std::shared_ptr<AUAppleEvent> event;
        FourCharCode eventID;
        AUDescriptorPtr direct;
    };
    const Row rows[] = {
        {select, fourCC("isal"), album->specifier()},
        {geocode, fourCC("geoc"), beach->specifier()},
        {remove, fourCC("remv"), AUObjectSpecifier::ordinalSpecifierWithContainer(album->specifier(), fourCC("ipmr"), fourCC("all "))},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(sameDescriptor(row.event->attributeForKeyword(platform::aetype::KeyEventClass),
                                   AUType::typeWithType(fourCC("iPho"))))
            << row.eventID.toString().toStdString();
        EXPECT_TRUE(sameDescriptor(row.event->attributeForKeyword(platform::aetype::KeyEventID),
                                   AUType::typeWithType(row.eventID)))
            << row.eventID.toString().toStdString();
        EXPECT_TRUE(sameDescriptor(row.event->directObject(), row.direct)) << row.eventID.toString().toStdString();
    }
    EXPECT_TRUE(sameDescriptor(remove->parameterForKeyword(fourCC("from")), album->specifier()));
}

} // namespace vlscriptobjecttests
