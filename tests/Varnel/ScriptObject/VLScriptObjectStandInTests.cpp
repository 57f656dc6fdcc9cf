// The proxies and the plug-in's events against the real iPhoto stand-in of
// iPhoto 8.1.2 and 9.4.3, launched as Varnel launches it with the real loader
// and plug-in: events, their IDs and photos through the plug-in's roll
// proxies, counts and single elements, properties set one at a time and as
// a record, iPhoto's own commands, the plug-in's events and their errors,
// and an iPhoto killed or a task cancelled in mid-request. Replies the
// stand-in cannot be told to give come from a peer in this process.

#include "ScriptObjectTestSupport.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUList.h"
#include "EventGlue/AUString.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "EventGlue/CUCacheOperations.h"
#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/AppleEvents/AETypes.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/VLScriptObject/VLPluginEvents.h"
#include "Varnel/Source/VLScriptObject/VLScriptAlbum.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"
#include "Varnel/Source/VLScriptObject/VLScriptEvent.h"
#include "Varnel/Source/VLScriptObject/VLScriptKeyword.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "StandIns/Library/RedRockLibrary.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <thread>

using platform::fourCC;
using platform::Value;
using scriptobjecttest::run;

namespace vlscriptobjectstandintests {

constexpr std::int64_t Offset = std::int64_t(1) << 32;

class VLScriptObjectStandIn : public scriptobjecttest::IPhotoStandInTest
{
protected:
    std::shared_ptr<VLScriptPhoto> photoNamed(const QString& name) const
    {
        return std::dynamic_pointer_cast<VLScriptPhoto>(CUScriptObject::scriptObjectWithSpecifier(
            AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, fourCC("ipmr"), Value(photoKey(name) + Offset))));
    }
    std::shared_ptr<VLScriptAlbum> bestAlbum() const
    {
        return std::dynamic_pointer_cast<VLScriptAlbum>(CUScriptObject::scriptObjectWithSpecifier(
            AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, fourCC("ipal"), Value(m_album + Offset))));
    }
    // The named property of a fresh proxy of the object, fetched.
    Value fetched(const std::shared_ptr<CUScriptObject>& object, const QString& key)
    {
        const auto fresh = CUScriptObject::scriptObjectWithSpecifier(object->specifier());
        const platform::ErrorPtr error = run(fresh->operationToCacheKeyPath(key));
        EXPECT_FALSE(error) << key.toStdString() << ": " << error;
        return fresh->cachedValueForKey(key);
    }
    static std::shared_ptr<AUAppleEvent> runEvent(const std::shared_ptr<AUAppleEvent>& event, platform::ErrorPtr* error)
    {
        const auto operation = CUAppleEventOperation::operationWithAppleEvent(event);
        *error = run(operation);
        return operation->replyEvent();
    }
};

INSTANTIATE_TEST_SUITE_P(WithPlugin, VLScriptObjectStandIn, ::testing::Values(QStringLiteral("8.1.2"), QStringLiteral("9.4.3")),
                         scriptobjecttest::versionName);

// The application's events and their IDs; the paths of the photos of the
// one event; the album's photos are the application's own proxies.
TEST_P(VLScriptObjectStandIn, cachesEventsPhotosAndAlbumsFromIPhoto)
{
    ASSERT_EQ(launch(), QString());
    const auto application = VLScriptApplication::makeWithSpecifier(nullptr);
    EXPECT_EQ(application->address()->pid(), std::int32_t(m_iPhoto.pid())) << "the running iPhoto, by process id";

    ASSERT_FALSE(run(application->operationToCacheKeyPath(QStringLiteral("events.id"))));
    const platform::ValueArray events = application->eventsArray();
    ASSERT_EQ(events.size(), 1u);
    const auto trip = events.front().objectAs<VLScriptEvent>();
    ASSERT_TRUE(trip);
    EXPECT_EQ(trip->idValue(), m_event);
    EXPECT_EQ(trip->application(), application);

    ASSERT_FALSE(run(trip->operationToCacheKeyPath(QStringLiteral("photos.path"))));
    QStringList names;
    for (const Value& element : trip->photosArray()) {
        const auto photo = element.objectAs<VLScriptPhoto>();
        ASSERT_TRUE(photo);
        const QString path = photo->path().toString();
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_EQ(photo->idValue(), photoKey(QFileInfo(path).completeBaseName())) << path.toStdString();
        names << QFileInfo(path).completeBaseName();
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("beach"), QStringLiteral("dunes"), QStringLiteral("harbour")}));

    ASSERT_FALSE(run(application->operationToCacheKeyPath(QStringLiteral("photos"))));
    ASSERT_FALSE(run(application->operationToCacheKeyPath(QStringLiteral("albums.name"))));
    std::shared_ptr<VLScriptAlbum> best;
    for (const Value& element : application->albumsArray())
        if (const auto album = element.objectAs<VLScriptAlbum>(); album && album->name().toString() == QStringLiteral("Best"))
            best = album;
    ASSERT_TRUE(best);
    EXPECT_EQ(best->idValue(), m_album);
    ASSERT_FALSE(run(best->operationToCacheKeyPath(QStringLiteral("photos"))));
    const platform::ValueArray bestPhotos = best->photosArray();
    ASSERT_EQ(bestPhotos.size(), 2u);
    for (const Value& element : bestPhotos) {
        const auto photo = element.objectAs<VLScriptPhoto>();
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo, application->photoForID(std::uint64_t(photo->idValue()))) << "the application's proxy";
    }
}

// Proxies used on worker threads at once send from there, each thread with
// its own replies.
TEST_P(VLScriptObjectStandIn, workerThreadsCacheAtOnce)
{
    ASSERT_EQ(launch(), QString());
    std::vector<std::shared_ptr<VLScriptApplication>> applications(4);
    std::vector<platform::ErrorPtr> errors(4);
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&, i] {
            const char* keyPath = i % 2 ? "photos.path" : "albums.name";
            for (int round = 0; round < 5 && !errors[i]; ++round) {
                const auto application = VLScriptApplication::makeWithSpecifier(nullptr);
                errors[i] = run(application->operationToCacheKeyPath(QString::fromLatin1(keyPath)));
                applications[i] = application;
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(errors[i]) << i << ": " << errors[i];
        if (i % 2) {
            ASSERT_EQ(applications[i]->photosArray().size(), 3u);
            for (const Value& element : applications[i]->photosArray())
                EXPECT_TRUE(QFileInfo::exists(element.objectAs<VLScriptPhoto>()->path().toString()));
        } else {
            QStringList names;
            for (const Value& element : applications[i]->albumsArray())
                names << element.objectAs<VLScriptAlbum>()->name().toString();
            EXPECT_TRUE(names.contains(QStringLiteral("Best"))) << names.join(u',').toStdString();
        }
    }
}

// A count caches placeholders; an element fetched by its index (1-based on
// the wire) takes its place and joins the photo table.
TEST_P(VLScriptObjectStandIn, countsAndElementsByIndex)
{
    ASSERT_EQ(launch(), QString());
    const auto application = VLScriptApplication::makeWithSpecifier(nullptr);
    Value count;
    ASSERT_FALSE(run(application->operationToCacheCountForKey(QStringLiteral("photos")), &count));
    EXPECT_EQ(count.toUInt64(), 3u);
    EXPECT_EQ(application->photosArray(), platform::ValueArray(3, Value::null()));
    ASSERT_FALSE(run(application->operationToCacheCountForKey(QStringLiteral("events")), &count));
    EXPECT_EQ(count.toUInt64(), 1u);

    std::set<std::int64_t> keys;
    for (std::uint64_t index : {2u, 0u}) {
        Value element;
        ASSERT_FALSE(run(application->operationToCacheValueAtIndex(index, QStringLiteral("photos")), &element));
        const auto photo = element.objectAs<VLScriptPhoto>();
        ASSERT_TRUE(photo) << index;
        EXPECT_EQ(application->photosArray().at(index).objectAs<VLScriptPhoto>(), photo);
        EXPECT_EQ(application->photoForID(std::uint64_t(photo->idValue())), photo);
        keys.insert(photo->idValue());
    }
    EXPECT_TRUE(application->photosArray().at(1).isNull());
    EXPECT_EQ(keys.size(), 2u);
    for (std::int64_t key : keys)
        EXPECT_TRUE(key == photoKey(QStringLiteral("beach")) || key == photoKey(QStringLiteral("dunes")) ||
                    key == photoKey(QStringLiteral("harbour")))
            << key;
}

// One property at a time, and several at once as the all-properties record.
TEST_P(VLScriptObjectStandIn, setsPropertiesOneByOneAndAsARecord)
{
    ASSERT_EQ(launch(), QString());
    const auto beach = photoNamed(QStringLiteral("beach"));
    ASSERT_FALSE(run(beach->operationToSetPropertyValue(Value(QStringLiteral("Sandy")), QStringLiteral("comment"))));
    EXPECT_EQ(fetched(beach, QStringLiteral("comment")), Value(QStringLiteral("Sandy")));
    // The commit's batch of photo attributes.
    ASSERT_FALSE(run(beach->operationToSetPropertiesWithDictionary({{QStringLiteral("comment"), Value(QStringLiteral("Windy"))},
                                                                    {QStringLiteral("rating"), Value(4)},
                                                                    {QStringLiteral("title"), Value(QStringLiteral("Beach at noon"))}})));
    EXPECT_EQ(fetched(beach, QStringLiteral("comment")), Value(QStringLiteral("Windy")));
    EXPECT_EQ(fetched(beach, QStringLiteral("rating")).toInt64(), 4);
    EXPECT_EQ(fetched(beach, QStringLiteral("title")), Value(QStringLiteral("Beach at noon")));
    if (!isIPhoto8()) {
        // Through the plug-in's key; iPhoto 8 keeps hidden photos its own way.
        ASSERT_FALSE(run(beach->operationToSetPropertyValue(Value(true), QStringLiteral("hidden"))));
        EXPECT_TRUE(fetched(beach, QStringLiteral("hidden")).toBool());
    }
    const auto best = bestAlbum();
    ASSERT_FALSE(run(best->operationToSetPropertyValue(Value(QStringLiteral("The best ones")), QStringLiteral("comment"))));
    EXPECT_EQ(fetched(best, QStringLiteral("comment")), Value(QStringLiteral("The best ones")));
}

// iPhoto's select, remove and reverse geocode; the plug-in's revert, which
// it refuses with an error number and text that arrive as they were sent.
TEST_P(VLScriptObjectStandIn, iPhotoCommandsAndThePluginsRefusal)
{
    ASSERT_EQ(launch(), QString());
    const auto best = bestAlbum();
    ASSERT_FALSE(run(best->operationToSelectInIPhoto()));
    const QStringList selection = testState(QStringLiteral("selection")).toStringList();
    ASSERT_EQ(selection.size(), 1) << selection.join(u',').toStdString();
    EXPECT_TRUE(selection.front().endsWith(QLatin1Char(' ') + QString::number(m_album))) << selection.front().toStdString();

    Value count;
    ASSERT_FALSE(run(best->operationToRemoveAllPhotos()));
    ASSERT_FALSE(run(best->operationToCacheCountForKey(QStringLiteral("photos")), &count));
    EXPECT_EQ(count.toUInt64(), 0u);
    const auto application = VLScriptApplication::makeWithSpecifier(nullptr);
    ASSERT_FALSE(run(application->operationToCacheCountForKey(QStringLiteral("photos")), &count));
    EXPECT_EQ(count.toUInt64(), 3u) << "removed from the album only";

    EXPECT_FALSE(run(photoNamed(QStringLiteral("harbour"))->operationToReverseGeocode()));
    const auto nowhere = std::dynamic_pointer_cast<VLScriptPhoto>(CUScriptObject::scriptObjectWithSpecifier(
        AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, fourCC("ipmr"), Value(Offset + 9999))));
    EXPECT_TRUE(run(nowhere->operationToReverseGeocode())) << "a photo iPhoto does not have";

    const platform::ErrorPtr refused = run(photoNamed(QStringLiteral("dunes"))->operationToRevertPhoto());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->domain(), platform::OSStatusErrorDomain);
    EXPECT_EQ(refused->code(), -10000);
    EXPECT_EQ(refused->localizedDescription(), QStringLiteral("Reverting a photo to its original is not supported."));
}

// The plug-in's events as the commit sends them: a new album and folder
// named by the reply, photos and an album added, a keyword made and assigned.
TEST_P(VLScriptObjectStandIn, pluginEventsMakeAndFill)
{
    ASSERT_EQ(launch(), QString());
    const auto address = VLIPhotoAddress();
    platform::ErrorPtr error;
    const auto made = [&](const QString& name, platform::FourCharCode type) {
        const auto reply = runEvent(VLPluginEvents::newAlbumEvent(address, name, type, QByteArray()), &error);
        EXPECT_FALSE(error) << name.toStdString() << ": " << error;
        platform::ErrorPtr replyError;
        const auto album = VLPluginEvents::albumFromNewAlbumReply(reply, &replyError);
        EXPECT_TRUE(album) << replyError;
        EXPECT_FALSE(!album || album->id().isNone()) << "named by unique ID";
        return album;
    };
    const auto later = made(QStringLiteral("Later"), VLPluginEvents::AlbumType);
    const auto trips = made(QStringLiteral("Trips"), VLPluginEvents::FolderType);
    ASSERT_TRUE(later && trips);
    EXPECT_NE(later->idValue(), m_album);

    ASSERT_FALSE(run(later->operationToAddPhotos({photoNamed(QStringLiteral("dunes")), photoNamed(QStringLiteral("beach"))})));
    Value count;
    ASSERT_FALSE(run(later->operationToCacheCountForKey(QStringLiteral("photos")), &count));
    EXPECT_EQ(count.toUInt64(), 2u);
    ASSERT_FALSE(run(trips->operationToAddChildAlbum(later)));

    runEvent(VLPluginEvents::newKeywordEvent(address, QStringLiteral("Sand")), &error);
    ASSERT_FALSE(error) << error;
    const auto dunes = photoNamed(QStringLiteral("dunes"));
    const auto sand = AUObjectSpecifier::nameSpecifierWithContainer(nullptr, fourCC("ikwd"), QStringLiteral("Sand"));
    runEvent(VLPluginEvents::assignKeywordsEvent(address, {sand}, dunes->specifier()), &error);
    ASSERT_FALSE(error) << error;
    const auto fresh = photoNamed(QStringLiteral("dunes"));
    ASSERT_FALSE(run(fresh->operationToCacheKeyPath(QStringLiteral("keywords.name"))));
    QStringList keywords;
    for (const Value& element : fresh->keywordsArray())
        keywords << element.objectAs<VLScriptKeyword>()->name().toString();
    EXPECT_EQ(keywords, QStringList{QStringLiteral("Sand")});

    const auto application = VLScriptApplication::makeWithSpecifier(nullptr);
    ASSERT_FALSE(run(application->operationToCacheKeyPath(QStringLiteral("keywords.name"))));
    QStringList keywordNames;
    for (const Value& element : application->keywordsArray())
        keywordNames << element.objectAs<VLScriptKeyword>()->name().toString();
    EXPECT_TRUE(keywordNames.contains(QStringLiteral("Sand"))) << keywordNames.join(u',').toStdString();
}

// 'EDIT' sent through a photo's proxy reaches the plug-in with the codes it
// reads: iPhoto 9 takes the file as the photo's full-size preview with the
// edit state and list; without an edit state the list is not sent and the
// state becomes 2; a file that does not exist is refused and changes nothing.
class VLScriptObjectStandInEdit : public VLScriptObjectStandIn
{
protected:
    std::optional<standin::VersionEdit> versionEdit(const QString& photo)
    {
        platform::ErrorPtr error;
        auto library = standin::RedRockLibrary::open(m_libraryPath, standin::LibraryVersion{standin::LibraryFormat::IPhoto9, GetParam()}, &error);
        EXPECT_TRUE(library) << (error ? error->description().toStdString() : std::string());
        auto edit = library ? library->versionEdit(photoKey(photo), &error) : std::nullopt;
        EXPECT_TRUE(edit) << (error ? error->description().toStdString() : std::string());
        return edit;
    }
};

INSTANTIATE_TEST_SUITE_P(WithPlugin, VLScriptObjectStandInEdit, ::testing::Values(QStringLiteral("9.4.3")), scriptobjecttest::versionName);

TEST_P(VLScriptObjectStandInEdit, editReachesThePluginWithItsParameters)
{
    const auto harbour = versionEdit(QStringLiteral("harbour"));
    const auto beachBefore = versionEdit(QStringLiteral("beach"));
    ASSERT_TRUE(harbour && beachBefore);
    testsupport::TemporaryFolder edits;
    const QByteArray image = testsupport::readFile(QDir(m_libraryPath).filePath(QStringLiteral("Masters/") + harbour->masterImagePath));
    ASSERT_FALSE(image.isEmpty());
    const QString edited = edits.filePath(QStringLiteral("edited.JPG"));
    testsupport::writeFile(edited, image);
    const QByteArray list("edit list of dunes");

    ASSERT_EQ(launch(), QString());
    ASSERT_FALSE(run(photoNamed(QStringLiteral("dunes"))->operationToEditWithModifiedPhotoPath(edited, 5, list)));
    ASSERT_FALSE(run(photoNamed(QStringLiteral("harbour"))->operationToEditWithModifiedPhotoPath(edited, std::nullopt, QByteArray("never sent"))));
    const platform::ErrorPtr refused =
        run(photoNamed(QStringLiteral("beach"))->operationToEditWithModifiedPhotoPath(edits.filePath(QStringLiteral("gone.jpg")), 5, list));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), 2);
    // Each command is written when it ends.
    m_iPhoto.kill();

    const auto dunes = versionEdit(QStringLiteral("dunes"));
    ASSERT_TRUE(dunes);
    EXPECT_EQ(dunes->editState, 5);
    EXPECT_EQ(dunes->editList, list);
    EXPECT_TRUE(dunes->fullSizePreviewPath.endsWith(QStringLiteral(".jpg"))) << dunes->fullSizePreviewPath.toStdString();
    EXPECT_EQ(testsupport::readFile(QDir(m_libraryPath).filePath(QStringLiteral("Previews/") + dunes->fullSizePreviewPath)), image);

    const auto harbourAfter = versionEdit(QStringLiteral("harbour"));
    ASSERT_TRUE(harbourAfter);
    EXPECT_EQ(harbourAfter->editState, 2);
    EXPECT_EQ(harbourAfter->editList, harbour->editList) << "no edit state, no list";
    EXPECT_EQ(testsupport::readFile(QDir(m_libraryPath).filePath(QStringLiteral("Previews/") + harbourAfter->fullSizePreviewPath)), image);

    const auto beachAfter = versionEdit(QStringLiteral("beach"));
    ASSERT_TRUE(beachAfter);
    EXPECT_EQ(beachAfter->editState, beachBefore->editState);
    EXPECT_EQ(beachAfter->editList, beachBefore->editList);
    EXPECT_EQ(beachAfter->fullSizePreviewPath, beachBefore->fullSizePreviewPath);
}

// iPhoto killed while it holds a request, or the task cancelled while it
// waits: an error soon, never a hang, and nothing cached.
TEST_P(VLScriptObjectStandIn, aKilledIPhotoOrACancelledTaskEndsTheWait)
{
    {
        ASSERT_EQ(launch(QStringLiteral("event core/getd 1 kill")), QString());
        const auto application = VLScriptApplication::makeWithSpecifier(nullptr);
        const platform::ErrorPtr error = run(application->operationToCacheKeyPath(QStringLiteral("photos.path")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::OSStatusErrorDomain);
        // Addressed by process id: the wait ends as the process does.
        EXPECT_EQ(error->code(), -600) << error;
        EXPECT_TRUE(application->photos().isNone());
        m_iPhoto.waitForExit(5000);
    }
    {
        ASSERT_EQ(launch(QStringLiteral("event core/getd 1 hang")), QString());
        const auto application = VLScriptApplication::makeWithSpecifier(nullptr);
        const auto operation = application->operationToCacheKeyPath(QStringLiteral("photos"));
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            operation->cancel();
        });
        const platform::ErrorPtr error = run(operation);
        canceller.join();
        ASSERT_TRUE(error);
        EXPECT_TRUE(isUserCancelledError(error)) << error;
        EXPECT_TRUE(application->photos().isNone());
    }
}

// ---- replies the stand-in cannot be told to give

// A peer in this process that answers each event of a kind with the next
// of the descriptors queued for it.
class OddPeer
{
public:
    static const QString& bundleIdentifier()
    {
        static const QString identifier = [] {
            const QString id = QStringLiteral("org.varnel.test.oddiphoto-%1").arg(::getpid());
            EXPECT_TRUE(platform::AEEventServer::start(id));
            for (const char* kind : {"getd", "cnte"})
                platform::AEEventServer::installEventHandler(
                    fourCC("core"), *platform::FourCharCode::fromString(QString::fromLatin1(kind)),
                    [kind](const platform::AEDescriptor&, platform::AEDescriptor& reply) { return answer(kind, reply); });
            platform::AEEventServer::installEventHandler(
                fourCC("Varn"), fourCC("NEWA"),
                [](const platform::AEDescriptor&, platform::AEDescriptor& reply) { return answer("NEWA", reply); });
            return id;
        }();
        return identifier;
    }
    static void queue(const char* kind, const AUDescriptorPtr& descriptor) { answers()[kind].push_back(descriptor); }

private:
    static std::map<std::string, std::deque<AUDescriptorPtr>>& answers()
    {
        static std::map<std::string, std::deque<AUDescriptorPtr>> queued;
        return queued;
    }
    static platform::AEStatus answer(const char* kind, platform::AEDescriptor& reply)
    {
        auto& queued = answers()[kind];
        if (queued.empty())
            return -1728;
        reply.putKeyedItem(platform::aetype::KeyDirectObject, queued.front()->descriptor());
        queued.pop_front();
        return platform::aestatus::NoError;
    }
};

// The application as iPhoto's, but at the odd peer.
class OddApplication : public VLScriptApplication
{
public:
    std::shared_ptr<AUAddress> address() const override
    {
        return AUAddress::addressWithBundleIdentifier(OddPeer::bundleIdentifier());
    }
};

AUDescriptorPtr texts(std::initializer_list<const char*> values)
{
    std::vector<AUDescriptorPtr> items;
    for (const char* value : values)
        items.push_back(AUString::stringDescWithString(QString::fromUtf8(value)));
    return AUList::listWithDescriptors(items);
}

AUDescriptorPtr photoSpecifiers(int count)
{
    std::vector<AUDescriptorPtr> items;
    for (int i = 1; i <= count; ++i)
        items.push_back(AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, fourCC("ipmr"), Value(Offset + i)));
    return AUList::listWithDescriptors(items);
}

// A count that is no number, a list shorter than the elements it is for, a
// single value for a to-many key, a new album's reply that names no album:
// each an error, nothing of it cached, never a crash.
TEST(VLScriptObjectOddReplies, unexpectedRepliesAreErrors)
{
    scriptobjecttest::registerScriptModel();
    OddPeer::bundleIdentifier();

    auto counted = std::make_shared<OddApplication>();
    counted->setSpecifier(nullptr);
    OddPeer::queue("cnte", AUString::stringDescWithString(QStringLiteral("many")));
    platform::ErrorPtr error = scriptobjecttest::runServingEvents(counted->operationToCacheCountForKey(QStringLiteral("photos")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1700);
    EXPECT_TRUE(counted->photos().isNone());

    auto shortList = std::make_shared<OddApplication>();
    shortList->setSpecifier(nullptr);
    OddPeer::queue("getd", photoSpecifiers(3));
    OddPeer::queue("getd", texts({"/a.jpg", "/b.jpg"}));
    error = scriptobjecttest::runServingEvents(shortList->operationToCacheKeyPath(QStringLiteral("photos.path")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::OSStatusErrorDomain);
    EXPECT_EQ(error->code(), -1703);
    ASSERT_EQ(shortList->photosArray().size(), 3u) << "the photos came whole";
    for (const Value& element : shortList->photosArray())
        EXPECT_TRUE(element.objectAs<VLScriptPhoto>()->path().isNone());

    auto single = std::make_shared<OddApplication>();
    single->setSpecifier(nullptr);
    OddPeer::queue("getd", AUString::stringDescWithString(QStringLiteral("Best")));
    error = scriptobjecttest::runServingEvents(single->operationToCacheKeyPath(QStringLiteral("albums")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1703);
    EXPECT_TRUE(single->albums().isNone());

    OddPeer::queue("NEWA", AUString::stringDescWithString(QStringLiteral("Later")));
    const auto operation = CUAppleEventOperation::operationWithAppleEvent(VLPluginEvents::newAlbumEvent(
        AUAddress::addressWithBundleIdentifier(OddPeer::bundleIdentifier()), QStringLiteral("Later"), VLPluginEvents::AlbumType,
        QByteArray()));
    ASSERT_FALSE(scriptobjecttest::runServingEvents(operation));
    platform::ErrorPtr replyError;
    EXPECT_FALSE(VLPluginEvents::albumFromNewAlbumReply(operation->replyEvent(), &replyError));
    ASSERT_TRUE(replyError);
    EXPECT_EQ(replyError->code(), -1700);
}

} // namespace vlscriptobjectstandintests
