#include "Platform/Processes/DistributedNotificationCenter.h"

#include "Platform/AppleEvents/AESend.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "StandIns/StandInProcess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

using platform::DistributedNotification;
using platform::DistributedNotificationCenter;

namespace {

struct DistributedNotificationRecorder
{
    std::vector<DistributedNotification> received;
    bool onMainThread = true;
    // Not 0: only notifications this process sent count (other test
    // processes post on the same session bus while the suites run in parallel).
    pid_t onlyFrom = 0;

    DistributedNotificationCenter::Handler handler()
    {
        return [this](const DistributedNotification& notification) {
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            if (onlyFrom == 0 || notification.senderPid == onlyFrom)
                received.push_back(notification);
        };
    }

    bool waitFor(std::size_t count)
    {
        return platform::runMainLoopUntil([&] { return received.size() >= count; }, std::chrono::seconds(10));
    }
};

} // namespace

TEST(DistributedNotification, ObserversGetMatchingNotificationsOnTheMainThreadWithTheSenderPid)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no D-Bus session bus";
    const QString name = QStringLiteral("org.varnel.test.Changed.%1").arg(::getpid());
    DistributedNotificationRecorder all, named, withObject;
    all.onlyFrom = ::getpid();
    auto everything = DistributedNotificationCenter::addObserver(QString(), QString(), all.handler());
    auto byName = DistributedNotificationCenter::addObserver(name, QString(), named.handler());
    auto byObject = DistributedNotificationCenter::addObserver(name, QStringLiteral("lib"), withObject.handler());

    const platform::ValueDictionary info{{QStringLiteral("count"), platform::Value(3)},
                                         {QStringLiteral("path"), platform::Value(QStringLiteral("/a b"))}};
    // Posted from a worker thread: delivery still comes on the main thread.
    std::thread([&] {
        EXPECT_TRUE(DistributedNotificationCenter::post(name, QStringLiteral("lib"), platform::Value(info)));
        EXPECT_TRUE(DistributedNotificationCenter::post(name, QString(), platform::Value()));
        EXPECT_TRUE(DistributedNotificationCenter::post(QStringLiteral("org.varnel.test.Other"), QString(""),
                                                        platform::Value()));
    }).join();
    ASSERT_TRUE(all.waitFor(3));
    ASSERT_TRUE(named.waitFor(2));
    ASSERT_TRUE(withObject.waitFor(1));
    platform::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(100));

    EXPECT_TRUE(all.onMainThread && named.onMainThread && withObject.onMainThread);
    ASSERT_EQ(withObject.received.size(), 1u);
    EXPECT_EQ(withObject.received[0].userInfo, platform::Value(info));
    EXPECT_EQ(withObject.received[0].senderPid, ::getpid());
    // Notifications posted in quick succession may arrive in another order
    // (seen: the first one last), so they are found by what they carry.
    ASSERT_EQ(named.received.size(), 2u);
    const auto withoutObject = std::find_if(named.received.begin(), named.received.end(),
                                            [](const DistributedNotification& n) { return n.object.isNull(); });
    ASSERT_NE(withoutObject, named.received.end());
    EXPECT_TRUE(withoutObject->userInfo.isNone());
    const auto other = std::find_if(all.received.begin(), all.received.end(), [](const DistributedNotification& n) {
        return n.name == QLatin1String("org.varnel.test.Other");
    });
    ASSERT_NE(other, all.received.end());
    // An empty object is not a missing one.
    EXPECT_FALSE(other->object.isNull());
    EXPECT_TRUE(other->object.isEmpty());

    // Dropping the token ends observing.
    byName.reset();
    EXPECT_TRUE(DistributedNotificationCenter::post(name, QString(), platform::Value()));
    ASSERT_TRUE(all.waitFor(4));
    platform::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(named.received.size(), 2u);
}

TEST(DistributedNotification, UserInfoWithoutAPropertyListFormIsRefused)
{
    platform::ErrorPtr error;
    EXPECT_FALSE(DistributedNotificationCenter::post(QStringLiteral("n"), QString(), platform::Value(3), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::CocoaError::PropertyListWriteInvalid);
    error.reset();
    const platform::ValueDictionary withNull{{QStringLiteral("x"), platform::Value::null()}};
    EXPECT_FALSE(DistributedNotificationCenter::post(QStringLiteral("n"), QString(), platform::Value(withNull), &error));
    EXPECT_TRUE(error);
}

TEST(DistributedNotification, ANotificationFromAnotherProcessCarriesItsPid)
{
    standintest::StandInProcess peer(QStringLiteral("notify"));
    const QString problem = peer.start();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    DistributedNotificationRecorder recorder;
    const QString name = QStringLiteral("org.varnel.test.FromPeer.%1").arg(::getpid());
    auto token = DistributedNotificationCenter::addObserver(name, QString(), recorder.handler());

    const std::int32_t pid = static_cast<std::int32_t>(peer.pid());
    const auto target = platform::AEDescriptor::create(platform::aetype::ProcessID, &pid, sizeof pid);
    auto event = platform::AEDescriptor::createAppleEvent(platform::fourCC("Test"), platform::fourCC("dnot"), target, 1, 0);
    event.putKeyedItem(platform::aetype::KeyDirectObject,
                       platform::AEDescriptor::create(platform::aetype::UnicodeText, name.utf16(), name.size() * 2));
    platform::AEDescriptor reply;
    ASSERT_EQ(platform::AESendMessage(event, &reply, platform::kAEWaitReply, 10 * 60), platform::aestatus::NoError);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.received[0].senderPid, pid);
    EXPECT_EQ(recorder.received[0].object, peer.bundleIdentifier());
    EXPECT_EQ(recorder.received[0].userInfo.value(QStringLiteral("pid")).toInt(), pid);
}
