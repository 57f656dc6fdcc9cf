// The scripting-object bridge over real events: proxies of the stand-in
// skeleton's application, albums and photos, described by the scripting model
// that EventGlue carries, and the operations that fill their caches.

#include "StandIns/StandInProcess.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/AURecord.h"
#include "EventGlue/AUType.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "EventGlue/CUCacheOperations.h"
#include "EventGlue/CUScriptObject.h"
#include "EventGlue/ScriptTestProxies.h"
#include "VLScriptObjectScriptObjectClasses.h"
#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "ZRFoundation/ZRErrorAdditions.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using platform::fourCC;


const platform::Class& VLScriptObject::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLScriptObject>(QStringLiteral("VLScriptObject")).factory());
    return cls;
}
const platform::Class& VLScriptEvent::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLScriptEvent>(QStringLiteral("VLScriptEvent")).factory());
    return cls;
}
const platform::Class& VLScriptKeyword::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLScriptKeyword>(QStringLiteral("VLScriptKeyword")).factory());
    return cls;
}
const platform::Class& VLScriptApplication::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLScriptApplication>(QStringLiteral("VLScriptApplication")).factory());
    return cls;
}
const platform::Class& VLScriptAlbum::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLScriptAlbum>(QStringLiteral("VLScriptAlbum")).factory());
    return cls;
}
const platform::Class& VLScriptPhoto::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLScriptPhoto>(QStringLiteral("VLScriptPhoto")).factory());
    return cls;
}

namespace {

std::shared_ptr<const platform::ManagedObjectModel> scriptTestModel()
{
    static const auto model = [] {
        platform::ErrorPtr error;
        auto loaded = platform::ManagedObjectModel::modelWithContentsOfFile(
            QCoreApplication::applicationDirPath() + QStringLiteral("/VLScriptObject.mom"), &error);
        EXPECT_TRUE(loaded) << (error ? error->description().toStdString() : std::string());
        return std::shared_ptr<const platform::ManagedObjectModel>(loaded);
    }();
    return model;
}

// The application proxy of a peer (the model registered for its identifier).
std::shared_ptr<CUScriptObject> scriptTestApplication(const QString& bundleIdentifier)
{
    registerVLScriptObjectScriptObjectClasses();
    CUScriptObject::registerScriptModel(scriptTestModel(), bundleIdentifier);
    auto application = std::make_shared<VLScriptApplication>();
    application->setSpecifier(nullptr);
    return application;
}

std::shared_ptr<CUScriptObject> scriptTestAlbum(std::int32_t id)
{
    return CUScriptObject::scriptObjectWithSpecifier(AUObjectSpecifier::uniqueIDSpecifierWithContainer(
        nullptr, fourCC("ipal"), platform::Value(id)));
}

platform::ErrorPtr scriptTestRun(const std::shared_ptr<ZROperation>& operation, platform::Value* result = nullptr)
{
    operation->start();
    if (result)
        *result = operation->operationResult();
    return operation->operationError();
}

QStringList scriptTestNames(const platform::Value& objects)
{
    QStringList names;
    for (const platform::Value& element : objects.array()) {
        const auto object = element.objectAs<CUScriptObject>();
        names += object ? object->cachedValueForKey(QStringLiteral("name")).string() : QStringLiteral("<none>");
    }
    return names;
}

#define SCRIPT_TEST_START_PEER(peer)                                   \
    const QString peer##Problem = (peer).start();                      \
    ASSERT_TRUE(peer##Problem.isEmpty()) << peer##Problem.toStdString()

} // namespace

TEST(CUScriptObjectTest, KeyPathsBecomeSpecifiers)
{
    const auto application = scriptTestApplication(QStringLiteral("org.varnel.test.specifiers"));
    const auto album = scriptTestAlbum(1);
    const auto allAlbums = AUObjectSpecifier::ordinalSpecifierWithContainer(nullptr, fourCC("ipal"), fourCC("all "));
    const auto albumPhotos =
        AUObjectSpecifier::ordinalSpecifierWithContainer(album->specifier(), fourCC("ipmr"), fourCC("all "));
    struct Row {
        std::shared_ptr<CUScriptObject> object;
        const char* keyPath;
        AUObjectSpecifierPtr expected;
    };
    const Row rows[] = {
        {application, "albums", allAlbums},
        {application, "albums.name", AUObjectSpecifier::propertySpecifierWithContainer(allAlbums, fourCC("pnam"))},
        {application, "albums.photos.id",
         AUObjectSpecifier::propertySpecifierWithContainer(
             AUObjectSpecifier::ordinalSpecifierWithContainer(allAlbums, fourCC("ipmr"), fourCC("all ")), fourCC("ID  "))},
        {album, "name", AUObjectSpecifier::propertySpecifierWithContainer(album->specifier(), fourCC("pnam"))},
        {album, "photos.name", AUObjectSpecifier::propertySpecifierWithContainer(albumPhotos, fourCC("pnam"))},
    };
    for (const Row& row : rows) {
        const auto made = row.object->objectSpecifierForKeyPath(QString::fromUtf8(row.keyPath));
        ASSERT_TRUE(made) << row.keyPath;
        EXPECT_TRUE(made->isEqual(*row.expected)) << row.keyPath << ": " << made->description().toStdString();
    }
    EXPECT_TRUE(dynamic_cast<VLScriptAlbum*>(album.get()));
    EXPECT_EQ(album->address()->bundleIdentifier(), QStringLiteral("org.varnel.test.specifiers"));

    const char* broken[] = {"", "title", "name.length", "photos.caption"};
    for (const char* keyPath : broken)
        EXPECT_THROW(album->objectSpecifierForKeyPath(QString::fromUtf8(keyPath)), platform::Exception) << keyPath;
}

TEST(CUScriptObjectTest, UnregisteredClassesArePlainScriptObjects)
{
    scriptTestApplication(QStringLiteral("org.varnel.test.unregistered"));
    const auto specifier = AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, fourCC("xyzw"), platform::Value(7));
    const auto object = specifier->objectValue().objectAs<CUScriptObject>();
    ASSERT_TRUE(object);
    EXPECT_EQ(&object->objectClass(), &CUScriptObject::staticClass());
    EXPECT_FALSE(object->entityDescription());
    EXPECT_FALSE(object->address());
    EXPECT_TRUE(object->specifier()->isEqual(*specifier));
    // It stands for its specifier wherever a descriptor goes.
    EXPECT_TRUE(object->convertToDescriptor()->isEqual(*specifier));
    EXPECT_THROW(object->cacheValue(platform::Value(1), QStringLiteral("name")), platform::Exception);

    const auto photo = AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, fourCC("ipmr"), platform::Value(11));
    EXPECT_TRUE(photo->objectValue().objectAs<VLScriptPhoto>());
}

TEST(CUScriptObjectTest, CachingFollowsPlaceholdersAndCounts)
{
    scriptTestApplication(QStringLiteral("org.varnel.test.placeholders"));
    const auto album = scriptTestAlbum(1);
    const QString photosName = QStringLiteral("photos.name");
    EXPECT_FALSE(album->isValueCachedForKeyPath(QStringLiteral("photos")));
    album->cacheValue(platform::Value(platform::ValueArray(2, platform::Value::null())), QStringLiteral("photos"));
    EXPECT_TRUE(album->isValueCachedForKeyPath(QStringLiteral("photos")));
    EXPECT_FALSE(album->isValueCachedForKeyPath(photosName));
    // Names for placeholders reach nothing.
    album->cacheValue(platform::Value(platform::ValueArray{platform::Value("a"), platform::Value("b")}), photosName);
    EXPECT_FALSE(album->isValueCachedForKeyPath(photosName));

    const auto first = CUScriptObject::scriptObjectWithSpecifier(
        AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, fourCC("ipmr"), platform::Value(11)));
    const auto second = CUScriptObject::scriptObjectWithSpecifier(
        AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, fourCC("ipmr"), platform::Value(12)));
    album->cacheValue(platform::Value(platform::ValueArray{platform::Value(first), platform::Value(second)}),
                      QStringLiteral("photos"));
    EXPECT_FALSE(album->isValueCachedForKeyPath(photosName));
    album->cacheValue(platform::Value(platform::ValueArray{platform::Value("a"), platform::Value("b")}), photosName);
    EXPECT_TRUE(album->isValueCachedForKeyPath(photosName));
    EXPECT_EQ(second->cachedValueForKey(QStringLiteral("name")).string(), QStringLiteral("b"));

    // A value array of another length, or no array for a to-many key.
    EXPECT_THROW(album->cacheValue(platform::Value(platform::ValueArray{platform::Value("a")}), photosName),
                 platform::Exception);
    EXPECT_THROW(album->cacheValue(platform::Value("a"), QStringLiteral("photos")), platform::Exception);
    EXPECT_THROW(album->cacheValue(platform::Value("a"), QStringLiteral("title")), platform::Exception);
    // Count preconditions.
    EXPECT_THROW(album->operationToCacheCountForKey(QStringLiteral("name")), platform::Exception);
    EXPECT_THROW(album->operationToCacheCountForKey(QString()), platform::Exception);
    EXPECT_THROW(CUCacheCountOperation(nullptr, QStringLiteral("photos")), platform::Exception);
}

TEST(CUScriptObjectTest, CachesKeyPathsCountsAndElementsFromThePeer)
{
    standintest::StandInProcess peer(QStringLiteral("bridge"));
    SCRIPT_TEST_START_PEER(peer);
    const auto application = scriptTestApplication(peer.bundleIdentifier());

    // One event: the albums, as proxies of their class.
    ASSERT_FALSE(scriptTestRun(application->operationToCacheKeyPath(QStringLiteral("albums"))));
    const platform::Value albums = application->cachedValueForKey(QStringLiteral("albums"));
    ASSERT_EQ(albums.array().size(), 3u);
    const auto summer = albums.array()[0].objectAs<VLScriptAlbum>();
    ASSERT_TRUE(summer);

    // Two events on an album whose photos are not cached: the photos, then all their names.
    ASSERT_FALSE(scriptTestRun(summer->operationToCacheKeyPath(QStringLiteral("photos.name"))));
    const platform::Value photos = summer->photos();
    EXPECT_EQ(scriptTestNames(photos), (QStringList{"Beach", "Sunset", "Dune"}));
    const auto beachPhoto = photos.array()[0].objectAs<VLScriptPhoto>();
    ASSERT_TRUE(beachPhoto);
    EXPECT_EQ(beachPhoto->name(), platform::Value(QStringLiteral("Beach")));
    ASSERT_FALSE(scriptTestRun(application->operationToCacheKeyPath(QStringLiteral("albums.name"))));
    EXPECT_EQ(scriptTestNames(application->cachedValueForKey(QStringLiteral("albums"))),
              (QStringList{"Summer", "Winter", "Empty"}));

    // Counts, 0 included: placeholders replace what was cached.
    struct CountRow {
        std::int32_t album;
        std::uint64_t count;
    };
    for (const CountRow row : {CountRow{1, 3}, CountRow{2, 1}, CountRow{3, 0}}) {
        const auto album = row.album == 1 ? std::static_pointer_cast<CUScriptObject>(summer) : scriptTestAlbum(row.album);
        platform::Value count;
        ASSERT_FALSE(scriptTestRun(album->operationToCacheCountForKey(QStringLiteral("photos")), &count)) << row.album;
        EXPECT_EQ(count.toUInt64(), row.count);
        const platform::Value cached = album->cachedValueForKey(QStringLiteral("photos"));
        ASSERT_TRUE(cached.isArray());
        EXPECT_EQ(cached.array(), platform::ValueArray(row.count, platform::Value::null()));
        EXPECT_TRUE(album->isValueCachedForKeyPath(QStringLiteral("photos")));
        EXPECT_EQ(album->isValueCachedForKeyPath(QStringLiteral("photos.name")), row.count == 0);
    }

    // The element at index 0 goes out as index 1; the others stay placeholders.
    platform::Value element;
    ASSERT_FALSE(scriptTestRun(summer->operationToCacheValueAtIndex(0, QStringLiteral("photos")), &element));
    const auto beach = element.objectAs<VLScriptPhoto>();
    ASSERT_TRUE(beach);
    EXPECT_EQ(beach->specifier()->keyData()->objectValue().toInt64(), 11);
    ASSERT_FALSE(scriptTestRun(summer->operationToCacheValueAtIndex(2, QStringLiteral("photos")), &element));
    EXPECT_EQ(element.objectAs<CUScriptObject>()->specifier()->keyData()->objectValue().toInt64(), 13);
    const platform::ValueArray& mixed = summer->cachedValueForKey(QStringLiteral("photos")).array();
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_TRUE(mixed[0].objectAs<VLScriptPhoto>() == beach);
    EXPECT_TRUE(mixed[1].isNull());
    EXPECT_FALSE(summer->isValueCachedForKeyPath(QStringLiteral("photos.name")));
    EXPECT_THROW(summer->operationToCacheValueAtIndex(3, QStringLiteral("photos"))->performOperationWithError(nullptr),
                 platform::Exception);

    // Every prefix cached: nothing goes out, so a peer that is gone does not matter.
    peer.stop();
    ASSERT_FALSE(scriptTestRun(summer->operationToCacheKeyPath(QStringLiteral("name"))));
}

TEST(CUScriptObjectTest, SetsOnePropertyOrAllAtOnce)
{
    standintest::StandInProcess peer(QStringLiteral("setting"));
    SCRIPT_TEST_START_PEER(peer);
    scriptTestApplication(peer.bundleIdentifier());
    const auto winter = scriptTestAlbum(2);
    const auto fetchName = [&] {
        const auto fresh = scriptTestAlbum(2);
        EXPECT_FALSE(scriptTestRun(fresh->operationToCacheKeyPath(QStringLiteral("name"))));
        return fresh->cachedValueForKey(QStringLiteral("name"));
    };

    // The name is declared 'utxt': a number goes out as Unicode text.
    const auto setNumber = winter->operationToSetPropertyValue(platform::Value(42), QStringLiteral("name"));
    EXPECT_EQ(setNumber->appleEvent()->parameterForKeyword(fourCC("data"))->descriptorType(), platform::aetype::UnicodeText);
    ASSERT_FALSE(scriptTestRun(setNumber));
    EXPECT_EQ(fetchName(), platform::Value(QStringLiteral("42")));

    // 'pALL' with a record of the codes; an empty record changes nothing.
    const auto setAll = winter->operationToSetPropertiesWithDictionary({{QStringLiteral("name"), platform::Value("Frost")}});
    const auto target = std::dynamic_pointer_cast<AUObjectSpecifier>(setAll->appleEvent()->directObject());
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->keyData()->isEqual(*AUType::typeWithType(fourCC("pALL"))));
    ASSERT_FALSE(scriptTestRun(setAll));
    EXPECT_EQ(fetchName(), platform::Value(QStringLiteral("Frost")));
    const auto setNothing = winter->operationToSetPropertiesWithDictionary({});
    const auto empty = std::dynamic_pointer_cast<AURecord>(setNothing->appleEvent()->parameterForKeyword(fourCC("data")));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->descriptorCount(), 0u);
    ASSERT_FALSE(scriptTestRun(setNothing));
    EXPECT_EQ(fetchName(), platform::Value(QStringLiteral("Frost")));

    EXPECT_THROW(winter->operationToSetPropertyValue(platform::Value(1), QStringLiteral("photos")), platform::Exception);
    EXPECT_THROW(winter->operationToSetPropertiesWithDictionary({{QStringLiteral("title"), platform::Value(1)}}),
                 platform::Exception);
}

TEST(CUScriptObjectTest, PeerErrorsAreWrappedAndCacheNothing)
{
    standintest::StandInProcess peer(QStringLiteral("missing"));
    SCRIPT_TEST_START_PEER(peer);
    scriptTestApplication(peer.bundleIdentifier());
    const auto missing = scriptTestAlbum(99);
    const platform::ErrorPtr error = scriptTestRun(missing->operationToCacheKeyPath(QStringLiteral("name")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::OSStatusErrorDomain);
    EXPECT_EQ(error->code(), -1728);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Could not cache key path name for object %1").arg(missing->specifier()->description()));
    ASSERT_TRUE(error->underlyingError());
    EXPECT_EQ(error->underlyingError()->code(), -1728);
    EXPECT_TRUE(missing->cachedValueForKey(QStringLiteral("name")).isNone());

    platform::Value count;
    EXPECT_TRUE(scriptTestRun(missing->operationToCacheCountForKey(QStringLiteral("photos")), &count));
    EXPECT_EQ(count.toUInt64(), 0u);
    EXPECT_TRUE(missing->cachedValueForKey(QStringLiteral("photos")).isNone());
}

TEST(CUScriptObjectTest, ATargetThatExitsMidRequestEndsTheWait)
{
    // Addressed by process id: "process not found", no reply.
    {
        standintest::StandInProcess peer(QStringLiteral("pidexit"));
        SCRIPT_TEST_START_PEER(peer);
        const auto event = std::make_shared<AUAppleEvent>(fourCC("Test"), fourCC("hang"),
                                                          AUAddress::addressWithPid(std::int32_t(peer.pid())));
        const auto operation = CUAppleEventOperation::operationWithAppleEvent(event);
        std::thread killer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            peer.process().kill();
        });
        const platform::ErrorPtr error = scriptTestRun(operation);
        killer.join();
        peer.waitForExit(5000);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::OSStatusErrorDomain);
        EXPECT_EQ(error->code(), -600);
        EXPECT_FALSE(operation->replyEvent());
    }
    // Addressed by bundle identifier: the transport's broken connection, wrapped; nothing cached.
    {
        standintest::StandInProcess peer(QStringLiteral("idexit"), {QStringLiteral("--delay-ms"), QStringLiteral("20000")});
        SCRIPT_TEST_START_PEER(peer);
        scriptTestApplication(peer.bundleIdentifier());
        const auto summer = scriptTestAlbum(1);
        std::thread killer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            peer.process().kill();
        });
        const platform::ErrorPtr error = scriptTestRun(summer->operationToCacheKeyPath(QStringLiteral("name")));
        killer.join();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), -609);
        EXPECT_TRUE(summer->cachedValueForKey(QStringLiteral("name")).isNone());
    }
}

TEST(CUScriptObjectTest, CancellationStopsTheRequestAndSendsNothingMore)
{
    standintest::StandInProcess peer(QStringLiteral("cancel"), {QStringLiteral("--delay-ms"), QStringLiteral("20000")});
    SCRIPT_TEST_START_PEER(peer);
    scriptTestApplication(peer.bundleIdentifier());

    struct Row {
        const char* what;
        std::function<std::shared_ptr<ZROperation>(const std::shared_ptr<CUScriptObject>&)> make;
    };
    const Row rows[] = {
        {"key path", [](const auto& album) { return album->operationToCacheKeyPath(QStringLiteral("photos.name")); }},
        {"count", [](const auto& album) { return album->operationToCacheCountForKey(QStringLiteral("photos")); }},
    };
    for (const Row& row : rows) {
        const auto summer = scriptTestAlbum(1);
        const auto operation = row.make(summer);
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            operation->cancel();
        });
        const platform::ErrorPtr error = scriptTestRun(operation);
        canceller.join();
        ASSERT_TRUE(error) << row.what;
        EXPECT_TRUE(isUserCancelledError(error)) << row.what << ": " << error->description().toStdString();
        EXPECT_TRUE(summer->cachedValueForKey(QStringLiteral("photos")).isNone()) << row.what;
    }

    // Cancelled before it starts: nothing goes out (a gone peer would say -609 or -600).
    peer.stop();
    const auto summer = scriptTestAlbum(1);
    const auto operation = summer->operationToCacheKeyPath(QStringLiteral("photos.name"));
    operation->cancel();
    platform::ErrorPtr direct;
    operation->performOperationWithError(&direct);
    ASSERT_TRUE(direct);
    EXPECT_TRUE(isUserCancelledError(direct));
    EXPECT_TRUE(summer->cachedValueForKey(QStringLiteral("photos")).isNone());
}

#undef SCRIPT_TEST_START_PEER
