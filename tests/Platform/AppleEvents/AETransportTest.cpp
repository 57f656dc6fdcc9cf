// Sending and receiving Apple events over the session bus, against the stand-in
// skeleton running as a separate process.

#include "AETestSupport.h"
#include "StandIns/StandInProcess.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

constexpr auto TransportTestClass = fourCC("Test");

QString transportText(const AEDescriptor& descriptor)
{
    AEDescriptor coerced;
    if (descriptor.coerce(aetype::UnicodeText, coerced) != aestatus::NoError)
        return QStringLiteral("<not text>");
    const QByteArray bytes = coerced.data();
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

std::int32_t transportLong(const AEDescriptor& event, FourCharCode key)
{
    AEDescriptor value;
    std::int32_t number = 0;
    if (event.keyedItem(key, aetype::SInt32, value) == aestatus::NoError)
        value.getData(&number, sizeof number);
    return number;
}

AEDescriptor transportAddress(const QString& bundleIdentifier)
{
    const QByteArray utf8 = bundleIdentifier.toUtf8();
    return AEDescriptor::create(aetype::BundleID, utf8.constData(), utf8.size());
}

AEDescriptor transportEvent(const QString& bundleIdentifier, FourCharCode eventClass, FourCharCode eventID)
{
    static std::atomic<std::int16_t> returnID{1};
    return AEDescriptor::createAppleEvent(eventClass, eventID, transportAddress(bundleIdentifier), returnID++, 0);
}

// The name of album `id` through an 'ID  ' specifier and a 'prop' specifier.
AEDescriptor albumNameSpecifier(std::int32_t id)
{
    const AEDescriptor album = AEDescriptor::createObjectSpecifier(fourCC("ipal"), AEDescriptor(), fourCC("ID  "),
                                                                   aetest::scalar(aetype::SInt32, id));
    return AEDescriptor::createObjectSpecifier(fourCC("prop"), album, fourCC("prop"),
                                               aetest::scalar(aetype::Type, fourCC("pnam")));
}

// A signature no other test process owns (ctest runs them in parallel).
FourCharCode transportOwnSignature()
{
    return FourCharCode(0x56000000u | (std::uint32_t(::getpid()) & 0xFFFFFFu));
}

// This test process serves events too (for call-backs and in-process
// handlers), under an identifier of its own.
QString transportOwnIdentifier()
{
    static const QString identifier = [] {
        const QString id = QStringLiteral("org.varnel.test.TransportTests-%1").arg(::getpid());
        EXPECT_TRUE(AEEventServer::start(id, transportOwnSignature()));
        return id;
    }();
    return identifier;
}

class AETransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString problem = standintest::sessionBusProblem();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        transportOwnIdentifier();
    }

    // Starts a skeleton peer; the test fails when it cannot.
    std::unique_ptr<standintest::StandInProcess> startPeer(const QString& purpose, QStringList arguments = {})
    {
        auto peer = std::make_unique<standintest::StandInProcess>(purpose, std::move(arguments));
        const QString failure = peer->start();
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        return failure.isEmpty() ? std::move(peer) : nullptr;
    }
};

} // namespace

TEST(AEBusNamesTest, BundleIdentifiersMapToValidDistinctBusNames)
{
    struct Row {
        const char* identifier;
        const char* busName;
        const char* why;
    };
    const Row rows[] = {
        {"com.apple.iPhoto", "com.apple.iPhoto", "a valid name stays as it is"},
        {"com.quillfen.varn-edit", "com.quillfen.varn-edit", "hyphens are allowed"},
        {"org.3com.app", "org._33com.app", "an element may not start with a digit"},
        {"org.a_b.app", "org.a_5Fb.app", "the escape character itself is escaped"},
        {"org.a b.äpp", "org.a_20b._C3_A4pp", "other characters by their UTF-8 bytes"},
        {"Solo", "Solo.__", "a bus name needs two elements"},
        {"a..b", "a._.b", "an empty element"},
    };
    std::set<QString> seen;
    for (const Row& row : rows) {
        const QString name = aebus::busNameForBundleIdentifier(QString::fromUtf8(row.identifier));
        EXPECT_EQ(name, QString::fromUtf8(row.busName)) << row.why;
        EXPECT_TRUE(seen.insert(name).second) << row.why;
    }
}

TEST_F(AETransportTest, GetDataRepliesAndNoReplyEventsArriveInOrder)
{
    auto peer = startPeer(QStringLiteral("getd"));
    ASSERT_TRUE(peer);

    AEDescriptor event = transportEvent(peer->bundleIdentifier(), fourCC("core"), fourCC("getd"));
    event.putKeyedItem(aetype::KeyDirectObject, albumNameSpecifier(1));
    AEDescriptor reply;
    ASSERT_EQ(AESendMessage(event, &reply, kAEWaitReply, kAEDefaultTimeout), aestatus::NoError);
    ASSERT_TRUE(reply.isAppleEvent());
    AEDescriptor value;
    ASSERT_EQ(reply.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, value), aestatus::NoError);
    EXPECT_EQ(transportText(value), QStringLiteral("Summer"));
    AEDescriptor replyID;
    ASSERT_EQ(reply.attribute(aetype::KeyReturnID, aetype::SInt16, replyID), aestatus::NoError);
    AEDescriptor eventID;
    event.attribute(aetype::KeyReturnID, aetype::SInt16, eventID);
    EXPECT_EQ(replyID, eventID) << "the reply carries the event's return ID";

    // An event without reply returns at once and has no reply; the peer
    // handles it before the next event from the same sender.
    AEDescriptor rename = transportEvent(peer->bundleIdentifier(), fourCC("core"), fourCC("setd"));
    rename.putKeyedItem(aetype::KeyDirectObject, albumNameSpecifier(1));
    rename.putKeyedItem(fourCC("data"), aetest::text(QStringLiteral("Autumn")));
    AEDescriptor noReply = aetest::text(QStringLiteral("left alone"));
    EXPECT_EQ(AESendMessage(rename, &noReply, kAENoReply, kAEDefaultTimeout), aestatus::NoError);
    EXPECT_EQ(noReply.type(), aetype::Null);

    ASSERT_EQ(AESendMessage(event, &reply, kAEWaitReply, kAEDefaultTimeout), aestatus::NoError);
    reply.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, value);
    EXPECT_EQ(transportText(value), QStringLiteral("Autumn"));
}

TEST_F(AETransportTest, AddressesByProcessIDSerialNumberAndSignature)
{
    auto peer = startPeer(QStringLiteral("addresses"));
    ASSERT_TRUE(peer);
    const std::int32_t pid = std::int32_t(peer->pid());
    const std::uint32_t psn[2] = {0, std::uint32_t(pid)};
    const std::int32_t ownPid = ::getpid();
    const std::uint32_t ownSignature = transportOwnSignature();
    struct Row {
        AEDescriptor address;
        AEStatus status;
        const char* why;
    };
    const Row rows[] = {
        {aetest::scalar(aetype::ProcessID, pid), aestatus::NoError, "'kpid' reaches the peer's process name"},
        {AEDescriptor::create(aetype::ProcessSerialNumber, psn, sizeof psn), aestatus::NoError, "'psn ' carries the pid"},
        {aetest::scalar(aetype::ProcessID, ownPid), aestatus::NoError, "an event to this process itself"},
        {aetest::scalar(aetype::Signature, ownSignature), aestatus::NoError, "'sign' by the signature's name"},
        {aetest::scalar(aetype::ProcessID, std::int32_t(0x7ffffff0)), aestatus::ProcessNotFound, "no such process"},
        {aetest::scalar(aetype::ProcessID, std::int32_t(1)), aestatus::ProcessNotFound,
         "a process-id name claimed by another process"},
        {aetest::scalar(aetype::SInt32, 5), aestatus::UnknownAddressType, "no address kind"},
    };
    // This process claims the name of process 1 (or another test process did).
    QDBusConnection::sessionBus().registerService(aebus::busNameForProcessID(1));
    AEEventServer::installEventHandler(fourCC("core"), fourCC("cnte"), [](const AEDescriptor&, AEDescriptor& reply) {
        reply.putKeyedItem(aetype::KeyDirectObject, aetest::scalar(aetype::SInt32, 3));
        return aestatus::NoError;
    });
    for (const Row& row : rows) {
        AEDescriptor event = AEDescriptor::createAppleEvent(fourCC("core"), fourCC("cnte"), row.address, 7, 0);
        event.putKeyedItem(fourCC("kocl"), aetest::scalar(aetype::Type, fourCC("ipal")));
        AEDescriptor reply;
        EXPECT_EQ(AESendMessage(event, &reply, kAEWaitReply, 5 * 60), row.status) << row.why;
        if (row.status == aestatus::NoError) {
            EXPECT_EQ(transportLong(reply, aetype::KeyDirectObject), 3) << row.why;
        }
    }
    AEEventServer::removeEventHandler(fourCC("core"), fourCC("cnte"));
}

TEST_F(AETransportTest, FailuresGiveTheirStatusesPromptly)
{
    auto peer = startPeer(QStringLiteral("failures"));
    ASSERT_TRUE(peer);
    const std::int64_t timeoutTicks = 30;  // half a second
    struct Row {
        FourCharCode eventClass, eventID;
        AEStatus status;
        std::int32_t replyError;
        const char* why;
    };
    const Row rows[] = {
        {TransportTestClass, fourCC("hang"), aestatus::TimedOut, 0, "no reply in time"},
        {TransportTestClass, fourCC("badr"), aestatus::CorruptData, 0, "a reply that does not unflatten"},
        {fourCC("none"), fourCC("none"), aestatus::NoError, aestatus::EventNotHandled, "no handler"},
        {fourCC("core"), fourCC("getd"), aestatus::NoError, aestatus::NoSuchObject, "a specifier that names nothing"},
    };
    for (const Row& row : rows) {
        AEDescriptor event = transportEvent(peer->bundleIdentifier(), row.eventClass, row.eventID);
        if (row.eventID == fourCC("getd"))
            event.putKeyedItem(aetype::KeyDirectObject, albumNameSpecifier(99));
        AEDescriptor reply;
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(AESendMessage(event, &reply, kAEWaitReply, timeoutTicks), row.status) << row.why;
        EXPECT_LT(timer.elapsed(), 3000) << row.why;
        if (row.status == aestatus::TimedOut) {
            EXPECT_GE(timer.elapsed(), 450) << "not before the time-out";
        }
        EXPECT_EQ(transportLong(reply, fourCC("errn")), row.replyError) << row.why;
    }

    // A peer that leaves mid-request: -609 long before the time-out.
    AEDescriptor exitEvent = transportEvent(peer->bundleIdentifier(), TransportTestClass, fourCC("exit"));
    AEDescriptor reply;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(AESendMessage(exitEvent, &reply, kAEWaitReply, 20 * 60), aestatus::ConnectionInvalid);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(peer->waitForExit(5000));

    // The peer is gone now: its name has no owner.
    AEDescriptor absent = transportEvent(peer->bundleIdentifier(), fourCC("core"), fourCC("getd"));
    EXPECT_EQ(AESendMessage(absent, &reply, kAEWaitReply, 60), aestatus::ProcessNotFound);
    EXPECT_EQ(AESendMessage(absent, &reply, kAENoReply, 60), aestatus::ProcessNotFound);
    AEDescriptor never = transportEvent(QStringLiteral("org.varnel.test.nobody"), fourCC("core"), fourCC("getd"));
    EXPECT_EQ(AESendMessage(never, &reply, kAEWaitReply, 60), aestatus::ProcessNotFound);

    // Misuse, not input: a send without a reply descriptor throws.
    EXPECT_THROW(AESendMessage(never, nullptr, kAEWaitReply, 60), Exception);
}

TEST_F(AETransportTest, HandlersInThisProcessRunOnTheMainThreadWhileItWaits)
{
    // A synchronous send to this process itself from the main thread only
    // completes when the main thread keeps serving while it waits.
    std::thread::id handlerThread;
    AEEventServer::installEventHandler(TransportTestClass, fourCC("self"), [&](const AEDescriptor& event, AEDescriptor& reply) {
        handlerThread = std::this_thread::get_id();
        AEDescriptor pid;
        EXPECT_EQ(event.attribute(kAESenderPIDAttribute, aetype::SInt32, pid), aestatus::NoError);
        reply.putKeyedItem(aetype::KeyDirectObject, pid);
        return aestatus::NoError;
    });
    AEDescriptor reply;
    ASSERT_EQ(AESendMessage(transportEvent(transportOwnIdentifier(), TransportTestClass, fourCC("self")), &reply,
                            kAEWaitReply, 5 * 60),
              aestatus::NoError);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(transportLong(reply, aetype::KeyDirectObject), ::getpid()) << "'spid' is the sender's pid";

    // A handler's status goes into 'errn'; an exception becomes -10000 with its reason.
    AEEventServer::installEventHandler(TransportTestClass, fourCC("thrw"), [](const AEDescriptor&, AEDescriptor&) -> AEStatus {
        Exception::raise(Exception::InternalInconsistency, QStringLiteral("handler broke"));
    });
    {
        testsupport::ExpectCaughtExceptions expected;
        ASSERT_EQ(AESendMessage(transportEvent(transportOwnIdentifier(), TransportTestClass, fourCC("thrw")), &reply,
                                kAEWaitReply, 5 * 60),
                  aestatus::NoError);
        EXPECT_EQ(expected.count(), 1);
    }
    EXPECT_EQ(transportLong(reply, fourCC("errn")), aestatus::EventFailed);
    AEDescriptor text;
    reply.keyedItem(fourCC("errs"), aetype::Wildcard, text);
    EXPECT_EQ(transportText(text), QStringLiteral("handler broke"));
    AEEventServer::removeEventHandler(TransportTestClass, fourCC("self"));
    AEEventServer::removeEventHandler(TransportTestClass, fourCC("thrw"));
}

// Code around a synchronous send may hold objects that queued blocks would
// free: while the main thread waits it serves incoming events only.
TEST_F(AETransportTest, QueuedBlocksWaitUntilASynchronousSendReturns)
{
    std::vector<std::string> order;
    AEEventServer::installEventHandler(TransportTestClass, fourCC("ordr"), [&](const AEDescriptor&, AEDescriptor&) {
        order.push_back("handler");
        return aestatus::NoError;
    });
    MainQueue::async([&] { order.push_back("block queued before the send"); });
    AEDescriptor reply;
    ASSERT_EQ(AESendMessage(transportEvent(transportOwnIdentifier(), TransportTestClass, fourCC("ordr")), &reply,
                            kAEWaitReply, 5 * 60),
              aestatus::NoError);
    order.push_back("send returned");
    EXPECT_TRUE(runMainLoopUntil([&] { return order.size() == 3; }, std::chrono::seconds(5)));
    EXPECT_EQ(order, (std::vector<std::string>{"handler", "send returned", "block queued before the send"}));
    AEEventServer::removeEventHandler(TransportTestClass, fourCC("ordr"));
}

// An event or reply too large for the bus would abort the process inside
// libdbus: the sender fails with -108 instead, and the server answers -108 in
// place of a reply it cannot send.
TEST_F(AETransportTest, EventsAndRepliesAboveTheBusLimitFailWithAStatus)
{
    // The flattened size of `event` with a 'data' parameter that brings it to
    // `size` (or one more, where padding rounds it up).
    const auto padTo = [](AEDescriptor event, qsizetype size) {
        event.putKeyedItem(fourCC("data"), AEDescriptor::create(aetype::Data, "", 0));
        const qsizetype overhead = event.flatten().size();
        const QByteArray payload(size - overhead, 'x');
        event.putKeyedItem(fourCC("data"), AEDescriptor::create(aetype::Data, payload.constData(), payload.size()));
        return event;
    };
    int handled = 0;
    AEEventServer::installEventHandler(TransportTestClass, fourCC("size"), [&](const AEDescriptor& event, AEDescriptor& reply) {
        ++handled;
        const std::int32_t replySize = transportLong(event, aetype::KeyDirectObject);
        if (replySize > 0)
            reply = padTo(reply, replySize);
        return aestatus::NoError;
    });
    const qsizetype limit = aebus::MaximumEventSize;
    const AEDescriptor base = transportEvent(transportOwnIdentifier(), TransportTestClass, fourCC("size"));
    {
        const AEDescriptor under = padTo(base, limit - 1);
        ASSERT_LE(under.flatten().size(), limit);
        AEDescriptor reply;
        ASSERT_EQ(AESendMessage(under, &reply, kAEWaitReply, 60 * 60), aestatus::NoError);
        EXPECT_EQ(transportLong(reply, fourCC("errn")), 0);
        EXPECT_EQ(handled, 1);
    }
    {
        const AEDescriptor over = padTo(base, limit + 1);
        ASSERT_GT(over.flatten().size(), limit);
        AEDescriptor reply;
        EXPECT_EQ(AESendMessage(over, &reply, kAEWaitReply, 60 * 60), aestatus::MemoryFull);
        EXPECT_EQ(reply.type(), aetype::Null);
        EXPECT_EQ(handled, 1) << "nothing was sent";
    }
    for (const qsizetype replySize : {limit - 1, limit + 1}) {
        SCOPED_TRACE(replySize);
        AEDescriptor event = base;
        event.putKeyedItem(aetype::KeyDirectObject, aetest::scalar(aetype::SInt32, std::int32_t(replySize)));
        AEDescriptor reply;
        ASSERT_EQ(AESendMessage(event, &reply, kAEWaitReply, 60 * 60), aestatus::NoError);
        AEDescriptor data;
        if (replySize <= limit) {
            EXPECT_EQ(transportLong(reply, fourCC("errn")), 0);
            ASSERT_EQ(reply.keyedItem(fourCC("data"), aetype::Wildcard, data), aestatus::NoError);
            EXPECT_GT(qsizetype(data.dataSize()), replySize - 4096);
        } else {
            EXPECT_EQ(transportLong(reply, fourCC("errn")), aestatus::MemoryFull);
            EXPECT_NE(reply.keyedItem(fourCC("data"), aetype::Wildcard, data), aestatus::NoError);
            AEDescriptor id, sentID;
            reply.attribute(aetype::KeyReturnID, aetype::SInt16, id);
            event.attribute(aetype::KeyReturnID, aetype::SInt16, sentID);
            EXPECT_EQ(id, sentID);
        }
    }
    AEEventServer::removeEventHandler(TransportTestClass, fourCC("size"));
}

// Answers come back on the call they answer; one sent as an event over the
// bus is refused before any handler sees it.
TEST_F(AETransportTest, AnswersSentAsEventsAreRefused)
{
    int answers = 0;
    AEEventServer::installEventHandler(aetype::AppleEvent, fourCC("ansr"), [&](const AEDescriptor&, AEDescriptor&) {
        ++answers;
        return aestatus::NoError;
    });
    AEDescriptor reply;
    ASSERT_EQ(AESendMessage(transportEvent(transportOwnIdentifier(), aetype::AppleEvent, fourCC("ansr")), &reply,
                            kAEWaitReply, 5 * 60),
              aestatus::NoError);
    EXPECT_EQ(transportLong(reply, fourCC("errn")), aestatus::EventNotHandled);
    EXPECT_EQ(answers, 0);
    AEEventServer::removeEventHandler(aetype::AppleEvent, fourCC("ansr"));
}

TEST_F(AETransportTest, SuspendedEventsAreAnsweredWhenResumedOrDropped)
{
    std::shared_ptr<AESuspendedEvent> held;
    AEEventServer::installEventHandler(TransportTestClass, fourCC("susp"), [&](const AEDescriptor& event, AEDescriptor& reply) {
        std::shared_ptr<AESuspendedEvent> suspended = AEEventServer::suspendCurrentEvent();
        EXPECT_TRUE(suspended);
        const bool drop = transportLong(event, aetype::KeyDirectObject) == 1;
        reply.putKeyedItem(aetype::KeyDirectObject, aetest::text(QStringLiteral("ignored once suspended")));
        QTimer::singleShot(100, [suspended, drop, &held]() mutable {
            if (drop) {
                held.reset();
                return;
            }
            AEDescriptor answer = suspended->reply();
            answer.putKeyedItem(aetype::KeyDirectObject, aetest::text(QStringLiteral("later")));
            // Resumed from another thread.
            std::thread([suspended, answer] { suspended->resume(answer); }).join();
        });
        if (drop)
            held = suspended;
        return aestatus::NoError;
    });
    for (std::int32_t drop : {0, 1}) {
        AEDescriptor event = transportEvent(transportOwnIdentifier(), TransportTestClass, fourCC("susp"));
        event.putKeyedItem(aetype::KeyDirectObject, aetest::scalar(aetype::SInt32, drop));
        AEDescriptor reply;
        ASSERT_EQ(AESendMessage(event, &reply, kAEWaitReply, 5 * 60), aestatus::NoError);
        AEDescriptor value;
        if (drop) {
            EXPECT_EQ(transportLong(reply, fourCC("errn")), aestatus::EventFailed) << "a dropped event is answered";
        } else {
            reply.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, value);
            EXPECT_EQ(transportText(value), QStringLiteral("later"));
            EXPECT_EQ(transportLong(reply, fourCC("errn")), 0);
        }
    }
    EXPECT_FALSE(AEEventServer::suspendCurrentEvent()) << "nothing to suspend outside a handler";
    AEEventServer::removeEventHandler(TransportTestClass, fourCC("susp"));
}

// A dispatcher sees every event before its handler: it can hold events, also
// those that want no reply, and run them later in an order of its choosing.
TEST_F(AETransportTest, ADispatcherHoldsEventsAndDeliversThemLater)
{
    QStringList ran;
    AEEventServer::installEventHandler(TransportTestClass, fourCC("echo"), [&](const AEDescriptor& event, AEDescriptor& reply) {
        AEDescriptor text;
        event.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, text);
        ran << transportText(text);
        reply.putKeyedItem(aetype::KeyDirectObject, text);
        return aestatus::NoError;
    });
    std::vector<std::unique_ptr<AESuspendedEvent>> held;
    bool holding = true;
    AEEventServer::setDispatcher([&](const AEDescriptor& event, AEDescriptor& reply, const AEEventServer::Handler& handler) {
        if (holding) {
            held.push_back(AEEventServer::holdCurrentEvent());
            EXPECT_TRUE(held.back());
            return aestatus::NoError;
        }
        return handler ? handler(event, reply) : aestatus::EventNotHandled;
    });
    struct Reset
    {
        ~Reset()
        {
            AEEventServer::setDispatcher(nullptr);
            AEEventServer::removeEventHandler(TransportTestClass, fourCC("echo"));
        }
    } reset;

    std::mutex mutex;
    std::map<QString, std::int32_t> answers; // by text: 'errn'
    const auto sendEcho = [&](const QString& text, std::int32_t mode) {
        AEDescriptor event = transportEvent(transportOwnIdentifier(), TransportTestClass, fourCC("echo"));
        event.putKeyedItem(aetype::KeyDirectObject, aetest::text(text));
        AEDescriptor none;
        EXPECT_EQ(AESendMessage(event, &none, mode, 5 * 60,
                                [&, text](const AEDescriptor& reply) {
                                    AEDescriptor value;
                                    reply.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, value);
                                    std::lock_guard lock(mutex);
                                    answers[transportText(value) + "/" + text] = transportLong(reply, fourCC("errn"));
                                }),
                  aestatus::NoError);
    };
    sendEcho(QStringLiteral("a"), kAEQueueReply);
    sendEcho(QStringLiteral("b"), kAENoReply);
    sendEcho(QStringLiteral("c"), kAEQueueReply);
    ASSERT_TRUE(runMainLoopUntil([&] { return held.size() == 3; }, std::chrono::seconds(10)));
    EXPECT_TRUE(ran.isEmpty()) << "held, not run";
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(answers.empty()) << "held, not answered";
    }

    // Delivered last to first; each runs its handler with its own event and reply.
    QStringList heldOrder;
    for (const auto& event : held) {
        AEDescriptor text;
        event->event().keyedItem(aetype::KeyDirectObject, aetype::Wildcard, text);
        heldOrder.prepend(transportText(text));
    }
    holding = false;
    while (!held.empty()) {
        std::unique_ptr<AESuspendedEvent> next = std::move(held.back());
        held.pop_back();
        AEEventServer::deliverHeldEvent(std::move(next));
    }
    EXPECT_EQ(ran, heldOrder);
    std::sort(heldOrder.begin(), heldOrder.end());
    EXPECT_EQ(heldOrder, QStringList({"a", "b", "c"}));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            std::lock_guard lock(mutex);
            return answers.size() == 2;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(answers, (std::map<QString, std::int32_t>{{"a/a", 0}, {"c/c", 0}})) << "answered with their own replies";

    // An event without a handler reaches the dispatcher with none.
    AEDescriptor reply;
    ASSERT_EQ(AESendMessage(transportEvent(transportOwnIdentifier(), TransportTestClass, fourCC("none")), &reply,
                            kAEWaitReply, 5 * 60),
              aestatus::NoError);
    EXPECT_EQ(transportLong(reply, fourCC("errn")), aestatus::EventNotHandled);
}

TEST_F(AETransportTest, APeerThatCallsBackBeforeReplyingDoesNotDeadlock)
{
    auto peer = startPeer(QStringLiteral("callback"));
    ASSERT_TRUE(peer);
    int pings = 0;
    AEEventServer::installEventHandler(TransportTestClass, fourCC("ping"), [&](const AEDescriptor&, AEDescriptor& reply) {
        ++pings;
        reply.putKeyedItem(aetype::KeyDirectObject, aetest::text(QStringLiteral("pong")));
        return aestatus::NoError;
    });
    AEDescriptor reply;
    ASSERT_EQ(AESendMessage(transportEvent(peer->bundleIdentifier(), TransportTestClass, fourCC("call")), &reply,
                            kAEWaitReply, 10 * 60),
              aestatus::NoError);
    AEDescriptor value;
    reply.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, value);
    EXPECT_EQ(transportText(value), QStringLiteral("pong"));
    EXPECT_EQ(pings, 1);
    AEEventServer::removeEventHandler(TransportTestClass, fourCC("ping"));
}

TEST_F(AETransportTest, WorkerThreadsSendOnReplyChannelsOfTheirOwnFromALastInFirstOutPool)
{
    auto peer = startPeer(QStringLiteral("threads"));
    ASSERT_TRUE(peer);
    EXPECT_TRUE(aesendtesting::currentThreadReplyChannel().isEmpty()) << "the main thread takes no channel";

    const auto send = [&] {
        AEDescriptor event = transportEvent(peer->bundleIdentifier(), TransportTestClass, fourCC("dlay"));
        event.putKeyedItem(aetype::KeyDirectObject, aetest::scalar(aetype::SInt32, 150));
        AEDescriptor reply;
        return AESendMessage(event, &reply, kAEWaitReply, 10 * 60);
    };
    const std::vector<QString> poolBefore = aesendtesting::pooledReplyChannels();
    std::mutex mutex;
    std::vector<QString> channels;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            if (send() != aestatus::NoError || send() != aestatus::NoError)
                ++failures;
            const QString channel = aesendtesting::currentThreadReplyChannel();
            std::lock_guard lock(mutex);
            channels.push_back(channel);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(std::set<QString>(channels.begin(), channels.end()).size(), 3u) << "a channel per thread";
    const std::vector<QString> poolAfter = aesendtesting::pooledReplyChannels();
    ASSERT_EQ(poolAfter.size(), std::max<std::size_t>(poolBefore.size(), 3)) << "channels return when threads end";

    // The next new thread takes the channel returned last, and keeps it.
    QString first, second;
    std::thread([&] {
        send();
        first = aesendtesting::currentThreadReplyChannel();
        send();
        second = aesendtesting::currentThreadReplyChannel();
    }).join();
    EXPECT_EQ(first, poolAfter.back());
    EXPECT_EQ(second, first);
}

TEST_F(AETransportTest, QueuedRepliesArriveOnceEvenWhenTheyCannotCome)
{
    auto peer = startPeer(QStringLiteral("queued"));
    ASSERT_TRUE(peer);
    struct Row {
        FourCharCode eventID;
        std::int32_t replyError;
        const char* why;
    };
    const Row rows[] = {
        {fourCC("dlay"), 0, "a reply"},
        {fourCC("hang"), aestatus::TimedOut, "a time-out becomes a reply with -1712"},
        {fourCC("badr"), aestatus::CorruptData, "bad bytes become a reply with -1702"},
    };
    for (const Row& row : rows) {
        std::mutex mutex;
        std::vector<AEDescriptor> replies;
        std::atomic<bool> onMainThread{false};
        AEDescriptor event = transportEvent(peer->bundleIdentifier(), TransportTestClass, row.eventID);
        event.putKeyedItem(aetype::KeyDirectObject, aetest::scalar(aetype::SInt32, 10));
        AEDescriptor reply;
        ASSERT_EQ(AESendMessage(event, &reply, kAEQueueReply, 30,
                                [&](const AEDescriptor& answer) {
                                    onMainThread = MainQueue::isMainThread();
                                    std::lock_guard lock(mutex);
                                    replies.push_back(answer);
                                }),
                  aestatus::NoError)
            << row.why;
        EXPECT_EQ(reply.type(), aetype::Null);
        ASSERT_TRUE(runMainLoopUntil([&] { std::lock_guard lock(mutex); return !replies.empty(); },
                                     std::chrono::seconds(5)))
            << row.why;
        // A second reply to the same send would come before the reply to a
        // send made after this one's reply arrived.
        std::atomic<bool> sentinel{false};
        AEDescriptor after = transportEvent(peer->bundleIdentifier(), TransportTestClass, fourCC("dlay"));
        after.putKeyedItem(aetype::KeyDirectObject, aetest::scalar(aetype::SInt32, 10));
        ASSERT_EQ(AESendMessage(after, &reply, kAEQueueReply, 5 * 60, [&](const AEDescriptor&) { sentinel = true; }),
                  aestatus::NoError);
        ASSERT_TRUE(runMainLoopUntil([&] { return sentinel.load(); }, std::chrono::seconds(5))) << row.why;
        std::lock_guard lock(mutex);
        ASSERT_EQ(replies.size(), 1u) << row.why;
        EXPECT_FALSE(onMainThread) << "blocks run on a global queue";
        EXPECT_EQ(transportLong(replies.front(), fourCC("errn")), row.replyError) << row.why;
        AEDescriptor id, sentID;
        replies.front().attribute(aetype::KeyReturnID, aetype::SInt16, id);
        event.attribute(aetype::KeyReturnID, aetype::SInt16, sentID);
        EXPECT_EQ(id, sentID) << row.why;
    }
    EXPECT_EQ(aesendtesting::pendingQueuedReplies(), 0);

    // A block's reply does not wait for the main thread, which here does not
    // run its event loop at all.
    {
        std::mutex mutex;
        std::condition_variable arrived;
        bool done = false;
        AEDescriptor reply;
        ASSERT_EQ(AESendMessage(transportEvent(peer->bundleIdentifier(), TransportTestClass, fourCC("dlay")), &reply,
                                kAEQueueReply, 5 * 60,
                                [&](const AEDescriptor&) {
                                    std::lock_guard lock(mutex);
                                    done = true;
                                    arrived.notify_all();
                                }),
                  aestatus::NoError);
        std::unique_lock lock(mutex);
        EXPECT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return done; }));
    }

    // Without a block the answer goes to this process's 'aevt'/'ansr' handler on the main thread.
    int answers = 0;
    AEEventServer::installEventHandler(aetype::AppleEvent, fourCC("ansr"), [&](const AEDescriptor&, AEDescriptor&) {
        EXPECT_TRUE(MainQueue::isMainThread());
        ++answers;
        return aestatus::NoError;
    });
    AEDescriptor reply;
    ASSERT_EQ(AESendMessage(transportEvent(peer->bundleIdentifier(), TransportTestClass, fourCC("quit")), &reply,
                            kAEQueueReply, 5 * 60),
              aestatus::NoError);
    EXPECT_TRUE(runMainLoopUntil([&] { return answers == 1; }, std::chrono::seconds(5)));
    AEEventServer::removeEventHandler(aetype::AppleEvent, fourCC("ansr"));
}

TEST_F(AETransportTest, CommandLineSwitchesMakeThePeerSlowOrRefusing)
{
    struct Row {
        QStringList arguments;
        AEStatus status;
        std::int32_t replyError;
        const char* why;
    };
    const Row rows[] = {
        {{QStringLiteral("--delay-ms"), QStringLiteral("400")}, aestatus::TimedOut, 0, "answers after the time-out"},
        {{QStringLiteral("--refuse")}, aestatus::NoError, aestatus::EventNotHandled, "handles nothing"},
    };
    for (const Row& row : rows) {
        auto peer = startPeer(QStringLiteral("switches"), row.arguments);
        ASSERT_TRUE(peer) << row.why;
        AEDescriptor event = transportEvent(peer->bundleIdentifier(), fourCC("core"), fourCC("getd"));
        event.putKeyedItem(aetype::KeyDirectObject, albumNameSpecifier(1));
        AEDescriptor reply;
        EXPECT_EQ(AESendMessage(event, &reply, kAEWaitReply, 6), row.status) << row.why;
        EXPECT_EQ(transportLong(reply, fourCC("errn")), row.replyError) << row.why;
    }
}
