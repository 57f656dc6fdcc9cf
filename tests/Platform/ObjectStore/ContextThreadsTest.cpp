// Contexts on several threads: reading while another saves, handing a stack
// to the main thread, the main-loop pass and merging saves.

#include "ObjectStoreTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "support/TestSupport.h"
#include "tests/Platform/ObjectStore/TestModel/TestEvent.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <optional>
#include <thread>

namespace {

using platform::ErrorPtr;
using platform::FetchRequest;
using platform::ManagedObjectContext;

class ContextThreads : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
    QString path = folder.filePath("Threads.varndb");

    // An event and `count` photos in it, all named `name`.
    void fillStore(ostest::StoreStack& stack, int count, const QString& name)
    {
        auto* event = TestEvent::insertInManagedObjectContext(stack.context.get());
        event->setName(name);
        for (int i = 0; i < count; ++i) {
            auto* photo = TestPhoto::insertInManagedObjectContext(stack.context.get());
            photo->setName(name);
            photo->setIdValue(i);
            photo->setEvent(event);
        }
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
    }
};

TEST_F(ContextThreads, readersSeeEachSaveWholeWhileAnotherThreadSaves)
{
    auto stack = ostest::openStore(path);
    constexpr int Photos = 40;
    fillStore(stack, Photos, QStringLiteral("0"));

    // Each save renames the event and every photo together; a reader that
    // fetched the photos of one save and their event of another would see a mix.
    std::atomic<bool> saving{true};
    std::atomic<int> saves{0};
    std::thread saver([&] {
        auto context = ManagedObjectContext::create(stack.coordinator);
        for (int generation = 1; generation <= 30; ++generation) {
            const QString name = QString::number(generation);
            for (platform::ManagedObject* object : ostest::fetchAll(*context, "TestPhoto")) {
                auto* photo = static_cast<TestPhoto*>(object);
                photo->setName(name);
                photo->event()->setName(name);
            }
            if (ostest::saveOrFail(*context))
                ++saves;
            context->reset();
        }
        saving = false;
    });

    std::atomic<int> reads{0};
    const auto reader = [&](std::string* problem) {
        auto context = ManagedObjectContext::create(stack.coordinator);
        FetchRequest request("TestPhoto");
        request.setRelationshipKeyPathsForPrefetching({QStringLiteral("event")});
        do {
            context->reset();
            ErrorPtr error;
            const auto photos = context->executeFetchRequest(request, &error);
            if (!photos) {
                *problem = "fetch failed: " + ostest::describe(error);
                return;
            }
            if (photos->size() != std::size_t(Photos)) {
                *problem = "fetched " + std::to_string(photos->size()) + " photos";
                return;
            }
            // The event was prefetched: reading it now reads nothing more.
            const QString eventName = static_cast<TestPhoto*>(photos->front())->event()->name();
            for (platform::ManagedObject* object : *photos) {
                auto* photo = static_cast<TestPhoto*>(object);
                if (photo->name() != eventName || photo->event()->name() != eventName) {
                    *problem = "photo " + photo->name().toStdString() + " of event " + eventName.toStdString();
                    return;
                }
            }
            ++reads;
        } while (saving);
    };
    std::string problems[2];
    std::thread first(reader, &problems[0]);
    std::thread second(reader, &problems[1]);
    saver.join();
    first.join();
    second.join();

    EXPECT_EQ(problems[0], "");
    EXPECT_EQ(problems[1], "");
    EXPECT_EQ(saves, 30);
    EXPECT_GE(reads, 2);
}

TEST_F(ContextThreads, aBusyStoreIsWaitedForNotAnsweredEmpty)
{
    auto stack = ostest::openStore(path);
    fillStore(stack, 5, QStringLiteral("busy"));

    struct Case {
        const char* name;
        std::function<std::optional<std::size_t>(ManagedObjectContext&, ErrorPtr*)> count;
    };
    const Case cases[] = {
        {"objects",
         [](ManagedObjectContext& context, ErrorPtr* error) -> std::optional<std::size_t> {
             const auto objects = context.executeFetchRequest(FetchRequest("TestPhoto"), error);
             return objects ? std::optional<std::size_t>(objects->size()) : std::nullopt;
         }},
        {"IDs",
         [](ManagedObjectContext& context, ErrorPtr* error) -> std::optional<std::size_t> {
             const auto ids = context.executeFetchRequestForObjectIDs(FetchRequest("TestPhoto"), error);
             return ids ? std::optional<std::size_t>(ids->size()) : std::nullopt;
         }},
        {"count",
         [](ManagedObjectContext& context, ErrorPtr* error) {
             return context.countForFetchRequest(FetchRequest("TestPhoto"), error);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another program holds the file locked for a moment.
        platform::SqliteDatabase other(path);
        ASSERT_TRUE(other.open(platform::SqliteDatabase::OpenMode::ReadWrite, nullptr));
        ASSERT_TRUE(other.beginTransaction(platform::SqliteTransactionMode::Exclusive, nullptr));
        std::atomic<bool> started{false};
        std::optional<std::size_t> counted;
        ErrorPtr error;
        std::thread reader([&] {
            auto context = ManagedObjectContext::create(stack.coordinator);
            started = true;
            counted = c.count(*context, &error);
        });
        while (!started)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_TRUE(other.commitTransaction(nullptr));
        reader.join();
        ASSERT_TRUE(counted) << ostest::describe(error);
        EXPECT_EQ(*counted, 5u);
    }
}

TEST_F(ContextThreads, aStackBuiltOnAWorkerIsHandedToTheMainThread)
{
    ostest::StoreStack stack;
    std::vector<TestPhoto*> photos;
    std::thread worker([&] {
        stack = ostest::openStore(path);
        for (int i = 0; i < 3; ++i) {
            auto* photo = TestPhoto::insertInManagedObjectContext(stack.context.get());
            photo->setIdValue(i);
            photos.push_back(photo);
        }
        ostest::saveOrFail(*stack.context);
        stack.context->releaseFromThread();
    });
    worker.join();

    // The main thread adopts it by using it: its objects and fetches work.
    EXPECT_EQ(photos[1]->idValue(), 1);
    photos[2]->setName(QStringLiteral("on main"));
    EXPECT_EQ(ostest::fetchAll(*stack.context, "TestPhoto").size(), 3u);
    EXPECT_TRUE(ostest::saveOrFail(*stack.context));

#ifndef NDEBUG
    // Now another thread's use is caught.
    bool refused = false;
    std::thread([&] {
        try {
            (void)photos[0]->name();
        } catch (const platform::Exception&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);

    // Released, two threads reach for it at once: one gets it, the other is refused.
    stack.context->releaseFromThread();
    std::latch ready(2);
    std::atomic<int> used{0};
    std::atomic<int> caught{0};
    const auto race = [&] {
        ready.arrive_and_wait();
        try {
            for (int i = 0; i < 50; ++i)
                (void)stack.context->insertedObjects();
            ++used;
        } catch (const platform::Exception&) {
            ++caught;
        }
    };
    std::thread a(race);
    std::thread b(race);
    a.join();
    b.join();
    EXPECT_EQ(used, 1);
    EXPECT_EQ(caught, 1);
#endif
}

TEST_F(ContextThreads, theMainLoopPassDeliversObjectsDidChange)
{
    auto context = ostest::makeContext();
    ostest::NotificationRecorder changes(platform::ManagedObjectContextObjectsDidChangeNotification, context.get());
    auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
    EXPECT_EQ(changes.count(), 0u);
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return changes.count() > 0; }, std::chrono::seconds(5)));
    ASSERT_EQ(changes.count(), 1u);
    EXPECT_EQ(changes.last(platform::InsertedObjectsKey), ostest::objects(photo));

    // A change after the pass is delivered by the next one.
    ASSERT_TRUE(context->save(nullptr));
    changes.clear();
    photo->setName(QStringLiteral("renamed"));
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return changes.count() > 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(changes.last(platform::UpdatedObjectsKey), ostest::objects(photo));

    // A context of a worker thread is left to that thread.
    std::shared_ptr<ManagedObjectContext> workerContext;
    std::thread([&] {
        workerContext = ostest::makeContext();
        TestPhoto::insertInManagedObjectContext(workerContext.get());
        workerContext->releaseFromThread();
    }).join();
    ostest::NotificationRecorder workerChanges(platform::ManagedObjectContextObjectsDidChangeNotification,
                                               workerContext.get());
    // Whatever the main thread had queued before this block has run once it has.
    bool passed = false;
    platform::MainQueue::async([&] { passed = true; });
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return passed; }, std::chrono::seconds(5)));
    EXPECT_EQ(workerChanges.count(), 0u);
}

// A did-save notification of a context on a worker thread, which is gone by
// the time the main thread's context merges it.
class ContextMerging : public ContextThreads
{
protected:
    // Each round of a table starts on a store of its own.
    void SetUp() override
    {
        path = folder.filePath(QStringLiteral("Merge%1.varndb").arg(++rounds));
        stack = ostest::openStore(path);
        for (const char* name : {"a", "b", "c"}) {
            auto* photo = TestPhoto::insertInManagedObjectContext(stack.context.get());
            photo->setName(QString::fromLatin1(name));
            photo->setComment(QStringLiteral("saved"));
        }
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
        stack.context->reset();
        for (platform::ManagedObject* object : ostest::fetchAll(*stack.context, "TestPhoto")) {
            auto* photo = static_cast<TestPhoto*>(object);
            (photo->name() == "a" ? a : photo->name() == "b" ? b : c) = photo;
        }
        ASSERT_TRUE(a && b && c);
    }

    // On a worker: renames a and b and changes a's comment, deletes c.
    platform::Notification saveElsewhere()
    {
        std::optional<platform::Notification> saved;
        std::thread([&] {
            auto context = ManagedObjectContext::create(stack.coordinator);
            auto token = platform::NotificationCenter::defaultCenter()->addObserver(
                platform::ManagedObjectContextDidSaveNotification, context.get(), nullptr,
                [&](const platform::Notification& notification) { saved = notification; });
            for (platform::ManagedObject* object : ostest::fetchAll(*context, "TestPhoto")) {
                auto* photo = static_cast<TestPhoto*>(object);
                if (photo->name() == "c") {
                    context->deleteObject(photo);
                } else {
                    if (photo->name() == "a")
                        photo->setComment(QStringLiteral("theirs"));
                    photo->setName(photo->name() + QStringLiteral("-theirs"));
                }
            }
            ostest::saveOrFail(*context);
        }).join();
        EXPECT_TRUE(saved);
        return saved.value_or(platform::Notification(QString()));
    }

    int rounds = 0;
    ostest::StoreStack stack;
    TestPhoto* a = nullptr;
    TestPhoto* b = nullptr;
    TestPhoto* c = nullptr;
};

TEST_F(ContextMerging, theDidSaveNotificationCarriesTheObjectIDs)
{
    const std::vector<platform::ManagedObjectID> expectedUpdated{a->objectID(), b->objectID()};
    const platform::ManagedObjectID deleted = c->objectID();
    const platform::Notification saved = saveElsewhere();
    const platform::ValueDictionary& info = saved.userInfo();
    ASSERT_TRUE(info.count(platform::UpdatedObjectIDsKey) && info.count(platform::DeletedObjectIDsKey));
    EXPECT_EQ(info.count(platform::InsertedObjectIDsKey), 0u);
    QSet<platform::ManagedObjectID> updated;
    for (const platform::Value& value : info.at(platform::UpdatedObjectIDsKey).set())
        updated.insert(platform::ManagedObjectID::fromValue(value));
    EXPECT_EQ(updated, (QSet<platform::ManagedObjectID>{expectedUpdated[0], expectedUpdated[1]}));
    ASSERT_EQ(info.at(platform::DeletedObjectIDsKey).set().size(), 1u);
    EXPECT_EQ(platform::ManagedObjectID::fromValue(*info.at(platform::DeletedObjectIDsKey).set().begin()), deleted);
}

TEST_F(ContextMerging, withoutLocalChangesTheSaveIsTakenUnderEveryPolicy)
{
    for (platform::MergePolicy policy :
         {platform::MergePolicy::Error, platform::MergePolicy::StoreWins, platform::MergePolicy::ObjectWins}) {
        SCOPED_TRACE(int(policy));
        SetUp();
        stack.context->setMergePolicy(policy);
        const platform::Notification saved = saveElsewhere();
        ostest::NotificationRecorder changes(platform::ManagedObjectContextObjectsDidChangeNotification,
                                             stack.context.get());
        ErrorPtr error;
        ASSERT_TRUE(stack.context->mergeChangesFromContextDidSaveNotification(saved, &error)) << ostest::describe(error);
        ASSERT_EQ(changes.count(), 1u);
        EXPECT_EQ(changes.last(platform::RefreshedObjectsKey), ostest::objects(a, b));
        EXPECT_EQ(changes.last(platform::InvalidatedObjectsKey), ostest::objects(c));
        EXPECT_EQ(a->name(), "a-theirs");
        EXPECT_EQ(b->name(), "b-theirs");
        EXPECT_FALSE(stack.context->hasChanges());
        EXPECT_THROW((void)c->name(), platform::Exception);
        EXPECT_EQ(stack.context->objectRegisteredForID(c->objectID()), nullptr);
    }
}

TEST_F(ContextMerging, conflictsFollowThePolicy)
{
    struct Case {
        platform::MergePolicy policy;
        bool merges;
        const char* aName;     // a, renamed here and there
        const char* aComment;  // changed only there
        bool aChanged;         // a still has unsaved changes
        bool cLeft;            // c, deleted there and renamed here, is invalidated
    };
    const Case cases[] = {
        {platform::MergePolicy::Error, false, "mine", "saved", true, false},
        {platform::MergePolicy::StoreWins, true, "a-theirs", "theirs", false, true},
        {platform::MergePolicy::ObjectWins, true, "mine", "theirs", true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.policy));
        SetUp();
        stack.context->setMergePolicy(k.policy);
        a->setName(QStringLiteral("mine"));
        c->setName(QStringLiteral("mine too"));
        stack.context->processPendingChanges();
        const platform::Notification saved = saveElsewhere();

        ErrorPtr error;
        EXPECT_EQ(stack.context->mergeChangesFromContextDidSaveNotification(saved, &error), k.merges);
        EXPECT_EQ(a->name(), k.aName);
        EXPECT_EQ(a->comment(), k.aComment);
        EXPECT_EQ(a->isUpdated(), k.aChanged);
        if (!k.merges) {
            // Nothing changed here: b keeps what it had, c is still held.
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), platform::ObjectStoreErrorCode::ManagedObjectMerge);
            EXPECT_EQ(ostest::objectsIn(error->userInfo().at(platform::MergeConflictListErrorKey)),
                      ostest::objects(a, c));
            EXPECT_EQ(b->name(), "b");
            EXPECT_FALSE(b->isFault());
            EXPECT_EQ(c->name(), "mine too");
            EXPECT_EQ(ostest::objectsOf(stack.context->updatedObjects()), ostest::objects(a, c));
            continue;
        }
        EXPECT_EQ(b->name(), "b-theirs");
        EXPECT_EQ(k.cLeft, c->isFault());
        EXPECT_THROW((void)c->name(), platform::Exception);
        EXPECT_EQ(ostest::objectsOf(stack.context->updatedObjects()),
                  k.aChanged ? ostest::objects(a) : QSet<const platform::Object*>{});

        // What the merge leaves is what a save writes.
        ASSERT_TRUE(ostest::saveOrFail(*stack.context));
        auto reader = ostest::openStore(path);
        QStringList names;
        for (platform::ManagedObject* object : ostest::fetchAll(*reader.context, "TestPhoto"))
            names += static_cast<TestPhoto*>(object)->name() + QLatin1Char('/') +
                     static_cast<TestPhoto*>(object)->comment();
        names.sort();
        QStringList expected{QString::fromLatin1(k.aName) + QStringLiteral("/theirs"), QStringLiteral("b-theirs/saved")};
        expected.sort();
        EXPECT_EQ(names, expected);
    }
}

TEST_F(ContextMerging, objectWinsKeepsAChangedRelationshipAndItsInverse)
{
    auto* before = TestEvent::insertInManagedObjectContext(stack.context.get());
    auto* after = TestEvent::insertInManagedObjectContext(stack.context.get());
    a->setEvent(before);
    ASSERT_TRUE(ostest::saveOrFail(*stack.context));
    a->setEvent(after);
    stack.context->setMergePolicy(platform::MergePolicy::ObjectWins);
    const platform::Notification saved = saveElsewhere();

    ErrorPtr error;
    ASSERT_TRUE(stack.context->mergeChangesFromContextDidSaveNotification(saved, &error)) << ostest::describe(error);
    EXPECT_EQ(a->name(), "a-theirs");
    EXPECT_EQ(a->event(), after);
    EXPECT_EQ(ostest::objectsOf(after->photos()), ostest::objects(a));
    EXPECT_TRUE(before->photos().empty());
    ASSERT_TRUE(ostest::saveOrFail(*stack.context));

    auto reader = ostest::openStore(path);
    ErrorPtr readError;
    auto* stored = static_cast<TestPhoto*>(reader.context->existingObjectWithID(a->objectID(), &readError));
    ASSERT_TRUE(stored) << ostest::describe(readError);
    EXPECT_EQ(stored->name(), "a-theirs");
    ASSERT_TRUE(stored->event());
    EXPECT_EQ(stored->event()->objectID(), after->objectID());
}

} // namespace
