// AUAppleEvent against the stand-in skeleton running as a separate process.

#include "StandIns/StandInProcess.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/AUString.h"
#include "EventGlue/AUType.h"

#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

using platform::fourCC;

namespace {

constexpr auto appleEventTestClass = fourCC("Test");

std::shared_ptr<AUAppleEvent> appleEventTestEvent(const standintest::StandInProcess& peer, platform::FourCharCode id,
                                                  AUDescriptorPtr direct = nullptr)
{
    auto event = std::make_shared<AUAppleEvent>(appleEventTestClass, id,
                                                AUAddress::addressWithBundleIdentifier(peer.bundleIdentifier()));
    event->setParameter(direct, platform::aetype::KeyDirectObject);
    return event;
}

// How many test events of that ID the peer received.
std::int32_t appleEventTestSeen(const standintest::StandInProcess& peer, platform::FourCharCode id)
{
    auto reply = appleEventTestEvent(peer, fourCC("seen"), AUType::typeWithType(id))->send();
    return reply && reply->reply() ? reply->reply()->objectValue().toInt64() : -1;
}

// The name of album `id` of the peer's model.
AUDescriptorPtr appleEventTestAlbumName(std::int32_t id)
{
    const platform::AEDescriptor album = platform::AEDescriptor::createObjectSpecifier(
        fourCC("ipal"), platform::AEDescriptor(), fourCC("ID  "), AUNumber::numberDescWithInt(id)->descriptor());
    return AUDescriptor::descriptorWithAEDesc(platform::AEDescriptor::createObjectSpecifier(
        fourCC("prop"), album, fourCC("prop"), AUType::typeWithType(fourCC("pnam"))->descriptor()));
}

// This process serves events too (where a test plays the answering side),
// under an identifier of its own.
QString appleEventTestOwnIdentifier()
{
    static const QString identifier = [] {
        const QString id = QStringLiteral("org.varnel.test.AUAppleEventTests-%1").arg(::getpid());
        EXPECT_TRUE(platform::AEEventServer::start(id));
        return id;
    }();
    return identifier;
}

class AUAppleEventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString problem = standintest::sessionBusProblem();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        m_peer = std::make_unique<standintest::StandInProcess>(QStringLiteral("appleevent"));
        const QString failure = m_peer->start();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        m_address = AUAddress::addressWithBundleIdentifier(m_peer->bundleIdentifier());
    }

    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("AESendRetry"));
        // Every path empties the pending-reply table.
        EXPECT_EQ(AUAppleEvent::pendingReplyCount(), 0u);
    }

    std::unique_ptr<standintest::StandInProcess> m_peer;
    std::shared_ptr<AUAddress> m_address;
};

// Delegate of the asynchronous sends.
class AppleEventTestDelegate : public platform::Object
{
    PLATFORM_OBJECT(AppleEventTestDelegate, platform::Object)
public:
    platform::Value eventDidReply(const platform::Value& reply, const platform::Value& context)
    {
        EXPECT_TRUE(platform::MainQueue::isMainThread());
        replies.push_back(std::dynamic_pointer_cast<AUAppleEvent>(reply.object()));
        contexts.push_back(context);
        return platform::Value();
    }
    std::vector<std::shared_ptr<AUAppleEvent>> replies;
    std::vector<platform::Value> contexts;
};

} // namespace

const platform::Class& AppleEventTestDelegate::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<AppleEventTestDelegate>(QStringLiteral("AppleEventTestDelegate"))
                                         .method<&AppleEventTestDelegate::eventDidReply>("eventDidReply:context:"));
    return cls;
}

TEST_F(AUAppleEventTest, GetDataSetDataAndCountWithReplies)
{
    auto reply = AUAppleEvent::getDataEventToApp(m_address, appleEventTestAlbumName(2))->send();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply()->objectValue(), platform::Value(QStringLiteral("Winter")));
    EXPECT_EQ(reply->replyErr(), 0);
    EXPECT_FALSE(reply->replyError());

    AUAppleEvent::setDataEventToApp(m_address, appleEventTestAlbumName(2), AUString::stringDescWithString(QStringLiteral("Frost")))
        ->sendNoReply();
    reply = AUAppleEvent::getDataEventToApp(m_address, appleEventTestAlbumName(2))->send();
    EXPECT_EQ(reply->reply()->objectValue(), platform::Value(QStringLiteral("Frost")));

    reply = AUAppleEvent::countEventToApp(m_address, nullptr, fourCC("ipmr"))->send();
    EXPECT_EQ(reply->reply()->objectValue().toInt64(), 4);

    // An object that is not there: the reply carries -1728, not a send failure.
    platform::ErrorPtr error;
    reply = AUAppleEvent::getDataEventToApp(m_address, appleEventTestAlbumName(42))->sendWithMode(
        AUAppleEvent::kWaitReplyMode, 5 * 60, &error);
    ASSERT_TRUE(reply);
    EXPECT_FALSE(error);
    ASSERT_TRUE(reply->replyError());
    EXPECT_EQ(reply->replyError()->code(), -1728);
    EXPECT_EQ(reply->replyError()->domain(), QStringLiteral("NSOSStatusErrorDomain"));
    EXPECT_TRUE(reply->replyErrorString().startsWith(QStringLiteral("Can't get"))) << reply->replyErrorString().toStdString();
    EXPECT_FALSE(reply->parameterForKeyword(fourCC("nope")));
}

TEST_F(AUAppleEventTest, SendFailuresBecomeErrorsOrExceptions)
{
    struct Row {
        platform::FourCharCode id;
        std::int64_t timeout;
        std::int64_t code;
        const char* why;
    };
    const Row rows[] = {
        {fourCC("hang"), 15, -1712, "no reply in time"},
        {fourCC("badr"), 5 * 60, -1702, "a reply that does not unflatten"},
    };
    for (const Row& row : rows) {
        platform::ErrorPtr error;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(appleEventTestEvent(*m_peer, row.id)->sendWithMode(AUAppleEvent::kWaitReplyMode, row.timeout, &error));
        EXPECT_LT(timer.elapsed(), 3000) << row.why;
        ASSERT_TRUE(error) << row.why;
        EXPECT_EQ(error->code(), row.code) << row.why;
        EXPECT_EQ(error->localizedDescription(), QStringLiteral("Apple event error %1").arg(row.code)) << row.why;
    }
    try {
        appleEventTestEvent(*m_peer, fourCC("hang"))->sendWithMode(AUAppleEvent::kWaitReplyMode, 3);
        ADD_FAILURE() << "a time-out raises";
    } catch (const platform::Exception& exception) {
        EXPECT_TRUE(exception.reason().startsWith(QStringLiteral("Apple event timed out ('type'('Test')/'type'('hang')")))
            << exception.reason().toStdString();
    }

    // A peer that leaves mid-request, then is absent.
    platform::ErrorPtr error;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(appleEventTestEvent(*m_peer, fourCC("exit"))->sendWithMode(AUAppleEvent::kWaitReplyMode, 20 * 60, &error));
    EXPECT_LT(timer.elapsed(), 5000);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -609);
    EXPECT_TRUE(m_peer->waitForExit(5000));
    try {
        appleEventTestEvent(*m_peer, fourCC("getd"))->send();
        ADD_FAILURE() << "an absent process raises";
    } catch (const platform::Exception& exception) {
        EXPECT_TRUE(exception.reason().startsWith(QStringLiteral("Apple event failed, process not found ("))) << exception.reason().toStdString();
    }
}

TEST_F(AUAppleEventTest, TimeOutsAreRetriedUpToTheDefaultOtherFailuresAreNot)
{
    struct Row {
        std::int64_t retries;  // -1: the default absent
        platform::FourCharCode id;
        std::int32_t attempts;
        const char* why;
    };
    const Row rows[] = {
        {-1, fourCC("hang"), 1, "absent: one attempt"},
        {0, fourCC("hang"), 1, "0: one attempt"},
        {2, fourCC("hang"), 3, "2: at most three attempts"},
        {2, fourCC("badr"), 1, "-1702 is not tried again"},
    };
    auto defaults = platform::UserDefaults::standardUserDefaults();
    for (const Row& row : rows) {
        if (row.retries < 0)
            defaults->removeObjectForKey(QStringLiteral("AESendRetry"));
        else
            defaults->setInteger(row.retries, QStringLiteral("AESendRetry"));
        const std::int32_t before = appleEventTestSeen(*m_peer, row.id);
        platform::ErrorPtr error;
        appleEventTestEvent(*m_peer, row.id)->sendWithMode(AUAppleEvent::kWaitReplyMode, 6, &error);
        EXPECT_TRUE(error) << row.why;
        EXPECT_EQ(appleEventTestSeen(*m_peer, row.id) - before, row.attempts) << row.why;
    }
}

TEST_F(AUAppleEventTest, AsynchronousRepliesReachDelegatesAndBlocksOnceUnlessCancelled)
{
    auto delegate = std::make_shared<AppleEventTestDelegate>();
    auto event = AUAppleEvent::getDataEventToApp(m_address, appleEventTestAlbumName(1));
    platform::ErrorPtr error;
    ASSERT_TRUE(event->sendAsyncWithDelegate(delegate, QStringLiteral("eventDidReply:context:"),
                                             platform::Value(QStringLiteral("context")), &error));
    EXPECT_FALSE(error);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !delegate->replies.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(delegate->replies.front()->reply()->objectValue(), platform::Value(QStringLiteral("Summer")));
    EXPECT_EQ(delegate->contexts.front(), platform::Value(QStringLiteral("context")));

    // Blocks: a reply, and a cancelled send whose block never runs.
    std::mutex mutex;
    std::vector<std::pair<std::int16_t, std::int32_t>> answers;  // return ID, 'errn'
    std::atomic<bool> onMainThread{false};
    const auto block = [&](std::shared_ptr<AUAppleEvent> reply) {
        onMainThread = onMainThread || platform::MainQueue::isMainThread();
        std::lock_guard lock(mutex);
        answers.emplace_back(reply->returnID(), reply->replyErr());
    };
    auto replied = AUAppleEvent::getDataEventToApp(m_address, appleEventTestAlbumName(1));
    auto cancelled = appleEventTestEvent(*m_peer, fourCC("dlay"), AUNumber::numberDescWithInt(50));
    const std::int16_t repliedID = replied->sendAsyncWithCompletionHandler(block, &error);
    EXPECT_FALSE(error);
    const std::int16_t cancelledID = cancelled->sendAsyncWithCompletionHandler(block, &error);
    AUAppleEvent::cancelEventWithReturnID(cancelledID);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { std::lock_guard lock(mutex); return !answers.empty(); },
                                           std::chrono::seconds(5)));
    // The cancelled send's reply reaches this process, and goes nowhere.
    EXPECT_TRUE(platform::runMainLoopUntil([] { return platform::aesendtesting::pendingQueuedReplies() == 0; },
                                           std::chrono::seconds(5)));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers.front(), std::make_pair(repliedID, 0));
    }
    EXPECT_FALSE(onMainThread);

    // The absent peer: an immediate failure, no pending entry, no block.
    m_peer->stop();
    auto absent = AUAppleEvent::getDataEventToApp(m_address, appleEventTestAlbumName(1));
    absent->sendAsyncWithCompletionHandler(block, &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -600);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Async Apple event returned error -600 (")));
    EXPECT_FALSE(absent->sendAsyncWithDelegate(delegate, QStringLiteral("eventDidReply:context:"), platform::Value(), &error));
    EXPECT_EQ(error->code(), -600);
}

// A forged answer sent over the bus, naming the return ID of a pending
// delegate send, is refused; the real reply still reaches the delegate.
TEST_F(AUAppleEventTest, ForgedAnswersOverTheBusAreRefused)
{
    const QString own = appleEventTestOwnIdentifier();
    auto delegate = std::make_shared<AppleEventTestDelegate>();
    auto pending = appleEventTestEvent(*m_peer, fourCC("dlay"), AUNumber::numberDescWithInt(200));
    platform::ErrorPtr error;
    ASSERT_TRUE(pending->sendAsyncWithDelegate(delegate, QStringLiteral("eventDidReply:context:"),
                                               platform::Value(QStringLiteral("real")), &error));
    auto forged = std::make_shared<AUAppleEvent>(platform::AEDescriptor::createAppleEvent(
        platform::aetype::AppleEvent, fourCC("ansr"), AUAddress::addressWithBundleIdentifier(own)->descriptor(),
        pending->returnID(), 0));
    forged->setParameter(AUString::stringDescWithString(QStringLiteral("forged")), platform::aetype::KeyDirectObject);
    const auto refusal = forged->sendWithMode(AUAppleEvent::kWaitReplyMode, 5 * 60, &error);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->replyErr(), -1708);

    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !delegate->replies.empty(); }, std::chrono::seconds(5)));
    ASSERT_EQ(delegate->replies.size(), 1u);
    const AUDescriptorPtr direct = delegate->replies.front()->reply();
    EXPECT_FALSE(direct && direct->objectValue() == platform::Value(QStringLiteral("forged")));
    EXPECT_EQ(delegate->replies.front()->replyErr(), 0);
    EXPECT_EQ(delegate->contexts.front(), platform::Value(QStringLiteral("real")));
}

// A peer that writes another return ID into its reply: the reply still
// reaches the request it answers, and leaves no pending entry behind.
TEST_F(AUAppleEventTest, RepliesNamingAnotherReturnIDReachTheirRequest)
{
    const QString own = appleEventTestOwnIdentifier();
    platform::AEEventServer::installEventHandler(appleEventTestClass, fourCC("misr"),
                                                 [](const platform::AEDescriptor&, platform::AEDescriptor& reply) {
                                                     const std::int16_t other = 12345;
                                                     reply.putAttribute(platform::aetype::KeyReturnID,
                                                                        platform::AEDescriptor::create(
                                                                            platform::aetype::SInt16, &other, sizeof other));
                                                     return platform::aestatus::NoError;
                                                 });
    const auto address = AUAddress::addressWithBundleIdentifier(own);
    auto delegate = std::make_shared<AppleEventTestDelegate>();
    std::atomic<int> blockReplies{0};
    platform::ErrorPtr error;
    auto toDelegate = std::make_shared<AUAppleEvent>(appleEventTestClass, fourCC("misr"), address);
    ASSERT_TRUE(toDelegate->sendAsyncWithDelegate(delegate, QStringLiteral("eventDidReply:context:"), platform::Value(),
                                                  &error));
    auto toBlock = std::make_shared<AUAppleEvent>(appleEventTestClass, fourCC("misr"), address);
    toBlock->sendAsyncWithCompletionHandler([&](std::shared_ptr<AUAppleEvent>) { ++blockReplies; }, &error);
    ASSERT_FALSE(error);
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] { return delegate->replies.size() == 1 && blockReplies == 1 && AUAppleEvent::pendingReplyCount() == 0; },
        std::chrono::seconds(5)));
    EXPECT_EQ(AUAppleEvent::pendingReplyCount(), 0u);
    platform::AEEventServer::removeEventHandler(appleEventTestClass, fourCC("misr"));
}

// A cancelled send's return ID may be taken again; the cancelled send's late
// reply must not reach the new send's waiter.
TEST_F(AUAppleEventTest, ALateReplyToACancelledSendReachesNoLaterSendOfTheSameReturnID)
{
    std::atomic<int> firstReplies{0};
    std::atomic<int> secondReplies{0};
    platform::ErrorPtr error;
    auto first = appleEventTestEvent(*m_peer, fourCC("dlay"), AUNumber::numberDescWithInt(100));
    const std::int16_t id = first->sendAsyncWithCompletionHandler([&](std::shared_ptr<AUAppleEvent>) { ++firstReplies; }, &error);
    ASSERT_FALSE(error);
    AUAppleEvent::cancelEventWithReturnID(id);
    AUAppleEvent::setNextReturnIDForTesting(id);
    auto second = appleEventTestEvent(*m_peer, fourCC("dlay"), AUNumber::numberDescWithInt(1500));
    ASSERT_EQ(second->returnID(), id);
    second->sendAsyncWithCompletionHandler([&](std::shared_ptr<AUAppleEvent>) { ++secondReplies; }, &error);
    ASSERT_FALSE(error);
    // The first reply has come and gone while the second send still waits.
    ASSERT_TRUE(platform::runMainLoopUntil([] { return platform::aesendtesting::pendingQueuedReplies() == 1; },
                                           std::chrono::seconds(5)));
    EXPECT_EQ(secondReplies, 0);
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return secondReplies == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(firstReplies, 0);
    AUAppleEvent::setNextReturnIDForTesting(1);
}

TEST_F(AUAppleEventTest, ReturnIDsFollowEachOtherAndSkipPendingOnesWhenTheyWrap)
{
    auto first = appleEventTestEvent(*m_peer, fourCC("ping"));
    auto second = appleEventTestEvent(*m_peer, fourCC("ping"));
    EXPECT_EQ(std::int16_t(first->returnID() + 1), second->returnID());

    // A hung asynchronous send keeps its ID pending while the counter wraps past it.
    AUAppleEvent::setNextReturnIDForTesting(INT16_MIN + 1);
    auto hung = appleEventTestEvent(*m_peer, fourCC("hang"));
    ASSERT_EQ(hung->returnID(), INT16_MIN + 1);
    std::atomic<int> calls{0};
    platform::ErrorPtr error;
    hung->sendAsyncWithCompletionHandler([&](std::shared_ptr<AUAppleEvent>) { ++calls; }, &error);
    ASSERT_FALSE(error);
    AUAppleEvent::setNextReturnIDForTesting(INT16_MAX);
    EXPECT_EQ(appleEventTestEvent(*m_peer, fourCC("ping"))->returnID(), INT16_MAX);
    EXPECT_EQ(appleEventTestEvent(*m_peer, fourCC("ping"))->returnID(), INT16_MIN) << "wraps";
    EXPECT_EQ(appleEventTestEvent(*m_peer, fourCC("ping"))->returnID(), INT16_MIN + 2) << "skips the pending ID";
    AUAppleEvent::cancelEventWithReturnID(hung->returnID());
    AUAppleEvent::setNextReturnIDForTesting(1);
    EXPECT_EQ(calls, 0);
}

TEST_F(AUAppleEventTest, ManyEventsLeaveNoPendingEntriesThreadsOrDescriptorsBehind)
{
    const auto countEntries = [](const char* folder) { return QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(); };
    std::atomic<int> answered{0};
    int expected = 0;
    const auto sendMixed = [&](int count) {
        for (int i = 0; i < count; ++i) {
            switch (i % 100) {
            case 0:  // an asynchronous reply
                ++expected;
                AUAppleEvent::getDataEventToApp(m_address, appleEventTestAlbumName(1))
                    ->sendAsyncWithCompletionHandler([&](std::shared_ptr<AUAppleEvent>) { ++answered; }, nullptr);
                break;
            case 1: {  // a cancellation, well before the answer comes
                auto event = appleEventTestEvent(*m_peer, fourCC("dlay"), AUNumber::numberDescWithInt(250));
                AUAppleEvent::cancelEventWithReturnID(
                    event->sendAsyncWithCompletionHandler([&](std::shared_ptr<AUAppleEvent>) { ++answered; }, nullptr));
                break;
            }
            case 2:  // a time-out
                appleEventTestEvent(*m_peer, fourCC("hang"))->sendWithMode(AUAppleEvent::kWaitReplyMode, 1, nullptr);
                break;
            default:
                EXPECT_TRUE(AUAppleEvent::getDataEventToApp(m_address, appleEventTestAlbumName(1))->send());
            }
        }
        EXPECT_TRUE(platform::runMainLoopUntil(
            [&] { return AUAppleEvent::pendingReplyCount() == 0 && platform::aesendtesting::pendingQueuedReplies() == 0; },
            std::chrono::seconds(30)));
    };
    // Warm up: connections, and the global queue's threads that run the blocks, are made once.
    sendMixed(300);
    const auto threadsBefore = countEntries("/proc/self/task");
    const auto descriptorsBefore = countEntries("/proc/self/fd");
    sendMixed(10000);
    EXPECT_EQ(answered, expected);
    // The dispatch pool that runs the blocks starts its threads (one per core
    // at most) as work comes; nothing else may add one.
    EXPECT_LE(countEntries("/proc/self/task"), threadsBefore + qsizetype(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_EQ(countEntries("/proc/self/fd"), descriptorsBefore);
}
