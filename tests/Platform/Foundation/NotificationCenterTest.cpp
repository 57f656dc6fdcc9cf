#include "Platform/Foundation/NotificationCenter.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationObserverToken.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/OperationQueue.h"

#include "ThreadTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using platform::DispatchQueue;
using platform::Notification;
using platform::NotificationCenter;
using platform::Object;
using platform::OperationQueue;
using threadtest::CountDown;

namespace {

class Sender : public Object
{
};

} // namespace

TEST(NotificationCenterTest, ObserversMatchByNameAndSender)
{
    auto center = NotificationCenter::create();
    auto first = std::make_shared<Sender>();
    auto second = std::make_shared<Sender>();
    struct Row
    {
        const char* label;
        QString name;
        const Object* object;
        std::vector<int> expected;   // which of the posts below reach it
    };
    // Posts: 0 = ("A", first), 1 = ("A", second), 2 = ("B", first), 3 = ("B", none)
    const std::vector<Row> rows = {
        {"any name, any sender", QString(), nullptr, {0, 1, 2, 3}},
        {"name A, any sender", "A", nullptr, {0, 1}},
        {"any name, first", QString(), first.get(), {0, 2}},
        {"name B, first", "B", first.get(), {2}},
        {"name C", "C", nullptr, {}},
    };
    std::vector<std::vector<int>> received(rows.size());
    int current = -1;
    std::vector<std::shared_ptr<platform::NotificationObserverToken>> tokens;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        tokens.push_back(center->addObserver(rows[r].name, rows[r].object, nullptr,
                                             [&, r](const Notification&) { received[r].push_back(current); }));
    }
    const std::vector<std::pair<QString, const Object*>> posts = {
        {"A", first.get()}, {"A", second.get()}, {"B", first.get()}, {"B", nullptr}};
    for (current = 0; current < static_cast<int>(posts.size()); ++current)
        center->postNotification(posts[current].first, posts[current].second);
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(received[r], rows[r].expected) << rows[r].label;
}

TEST(NotificationCenterTest, SynchronousObserversRunOnThePostingThreadInOrder)
{
    auto center = NotificationCenter::create();
    auto sender = std::make_shared<Sender>();
    std::vector<int> order;
    std::thread::id ranOn;
    platform::ValueDictionary seenInfo;
    std::shared_ptr<Object> seenSender;
    auto one = center->addObserver("Changed", nullptr, nullptr, [&](const Notification& n) {
        order.push_back(1);
        ranOn = std::this_thread::get_id();
        seenInfo = n.userInfo();
        seenSender = n.objectReference();
    });
    auto two = center->addObserver("Changed", nullptr, nullptr, [&](const Notification&) { order.push_back(2); });
    std::thread::id poster;
    std::jthread worker([&] {
        poster = std::this_thread::get_id();
        center->postNotification("Changed", sender.get(), {{"key", platform::Value(QStringLiteral("value"))}});
    });
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, poster);
    EXPECT_EQ(seenInfo.at("key"), platform::Value(QStringLiteral("value")));
    EXPECT_EQ(seenSender, sender);
}

TEST(NotificationCenterTest, QueueObserversRunOnTheirQueue)
{
    auto center = NotificationCenter::create();
    auto serial = DispatchQueue::create("test.observer");
    auto operations = OperationQueue::create("test.observer.operations");
    CountDown delivered(3);
    std::atomic<bool> onSerial{false};
    std::atomic<bool> onOperations{false};
    std::atomic<bool> onMain{false};
    auto a = center->addObserver("Ping", nullptr, serial, [&](const Notification&) {
        onSerial = serial->isCurrent();
        delivered.arrive();
    });
    auto b = center->addObserver("Ping", nullptr, operations, [&](const Notification&) {
        onOperations = OperationQueue::currentQueue() == operations;
        delivered.arrive();
    });
    auto c = center->addObserver("Ping", nullptr, DispatchQueue::main(), [&](const Notification&) {
        onMain = platform::MainQueue::isMainThread();
        delivered.arrive();
    });
    std::jthread poster([&] { center->postNotification("Ping", nullptr); });
    ASSERT_TRUE(delivered.waitOnMainThread());
    EXPECT_TRUE(onSerial.load());
    EXPECT_TRUE(onOperations.load());
    EXPECT_TRUE(onMain.load());
}

TEST(NotificationCenterTest, DroppingTheTokenEndsDeliveryEvenOfQueuedOnes)
{
    auto center = NotificationCenter::create();
    auto queue = OperationQueue::create("test.held");
    queue->setSuspended(true);
    std::atomic<int> queued{0};
    int synchronous = 0;
    auto queuedToken = center->addObserver("N", nullptr, queue, [&](const Notification&) { ++queued; });
    auto syncToken = center->addObserver("N", nullptr, nullptr, [&](const Notification&) { ++synchronous; });
    center->postNotification("N", nullptr);
    EXPECT_EQ(synchronous, 1);

    queuedToken.reset();   // its delivery is still waiting on the suspended queue
    center->removeObserver(syncToken);
    EXPECT_TRUE(syncToken->isRemoved());
    center->postNotification("N", nullptr);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queued.load(), 0);
    EXPECT_EQ(synchronous, 1);
}

TEST(NotificationCenterTest, RemovalWaitsForACallUnderWayOnAnotherThread)
{
    auto center = NotificationCenter::create();
    CountDown entered;
    CountDown release;
    std::atomic<bool> callEnded{false};
    auto token = center->addObserver("Slow", nullptr, nullptr, [&](const Notification&) {
        entered.arrive();
        release.wait();
        callEnded = true;
    });
    std::jthread poster([&] { center->postNotification("Slow", nullptr); });
    ASSERT_TRUE(entered.wait());

    std::atomic<bool> endedBeforeRemovalReturned{false};
    CountDown removing;
    std::jthread remover([&] {
        removing.arrive();
        token->remove();
        endedBeforeRemovalReturned = callEnded.load();
    });
    ASSERT_TRUE(removing.wait());
    // Gives a removal that does not wait the time to return early; the result
    // does not depend on this pause when removal is right.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    release.arrive();
    remover.join();
    EXPECT_TRUE(endedBeforeRemovalReturned.load());
}

TEST(NotificationCenterTest, AnObserverMayRemoveItselfAndExceptionsSpareTheOthers)
{
    testsupport::ExpectCaughtExceptions expected;
    auto center = NotificationCenter::create();
    std::shared_ptr<platform::NotificationObserverToken> self;
    int selfCalls = 0;
    int laterCalls = 0;
    self = center->addObserver("X", nullptr, nullptr, [&](const Notification&) {
        ++selfCalls;
        self.reset();   // drops the registration and the block that is running
    });
    auto throwing = center->addObserver("X", nullptr, nullptr, [](const Notification&) {
        throw platform::Exception(platform::Exception::Generic, "observer failure");
    });
    auto later = center->addObserver("X", nullptr, nullptr, [&](const Notification&) { ++laterCalls; });
    center->postNotification("X", nullptr);
    center->postNotification("X", nullptr);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(laterCalls, 2);
    EXPECT_EQ(expected.count(), 2);
}
