// Desktop notices against a notification server of the test's own on the
// suite's private session bus, and without any server.

#include "Platform/Desktop/DesktopNotifier.h"

#include "Platform/Foundation/MainQueue.h"
#include "support/NoticeRecorders.h"
#include "support/TestSupport.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using platform::DesktopNotifier;

namespace desktopnotifiertest {

const QString RecorderConnection = QStringLiteral("desktop-notice-recorder");

class DesktopNotifierTest : public ::testing::Test
{
protected:
    void TearDown() override { m_server.stop(); }

    // Owns the server's name on a connection of its own.
    void serve()
    {
        QString problem;
        ASSERT_TRUE(m_server.serve(&problem)) << problem.toStdString();
    }

    testsupport::RecordingNotificationServer m_server{RecorderConnection};
};

// Title, text and the notice's name reach the server; the priority becomes
// its urgency and stickiness its expiry.
TEST_F(DesktopNotifierTest, theServerReceivesEveryPartOfTheNotice)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    serve();
    const struct
    {
        int priority;
        bool sticky;
        unsigned char urgency;
        int timeout;
    } cases[] = {
        {0, false, 1, -1},
        {-2, false, 0, -1},
        {1, true, 1, 0},
        {2, false, 2, -1},
    };
    DesktopNotifier notifier;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.priority);
        const std::size_t before = m_server.received().size();
        notifier.post(QStringLiteral("Library duplication complete"),
                      QStringLiteral("The library “Trip: 2012” has been successfully duplicated."),
                      QStringLiteral("Duplicating Library Complete"), row.priority, row.sticky);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return m_server.received().size() > before; }, 20s));
        const testsupport::ReceivedNotice call = m_server.received().back();
        EXPECT_EQ(call.appName, QStringLiteral("Varnel"));
        EXPECT_EQ(call.title, QStringLiteral("Library duplication complete"));
        EXPECT_EQ(call.text, QStringLiteral("The library “Trip: 2012” has been successfully duplicated."));
        EXPECT_EQ(call.hints.value(DesktopNotifier::NameHint).toString(), QStringLiteral("Duplicating Library Complete"));
        EXPECT_EQ(call.hints.value(QStringLiteral("urgency")).value<unsigned char>(), row.urgency);
        EXPECT_EQ(call.timeout, row.timeout);
    }
    EXPECT_FALSE(notifier.hasLoggedFailure());
}

// Without a server nothing fails: the first refusal is logged, once.
TEST_F(DesktopNotifierTest, withoutAServerTheFailureIsLoggedOnce)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(DesktopNotifier::ServiceName).value());
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context,
                                                                const QString& message) {
        if (QLatin1String(context.category) == QLatin1String("platform.ui.desktopnotices"))
            logged << message;
    });
    DesktopNotifier notifier;
    notifier.post(QStringLiteral("One"), QStringLiteral("first"), QStringLiteral("Test"), 0, false);
    notifier.post(QStringLiteral("Two"), QStringLiteral("second"), QStringLiteral("Test"), 0, false);
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return notifier.hasLoggedFailure(); }, 20s));
    // Both answers have come back once a call made after them has.
    (void)QDBusConnection::sessionBus().interface()->isServiceRegistered(DesktopNotifier::ServiceName);
    platform::runMainLoopUntil([] { return false; }, 300ms);
    qInstallMessageHandler(previous);
    EXPECT_EQ(logged.size(), 1) << logged.join(u'\n').toStdString();
}

// The program's notifier can be replaced, and a null one restores its own.
TEST(DesktopNotifierShared, aReplacementIsUsedUntilItIsTakenAway)
{
    const auto own = DesktopNotifier::shared();
    ASSERT_NE(own, nullptr);
    const auto replacement = std::make_shared<DesktopNotifier>(QStringLiteral("nowhere"));
    DesktopNotifier::setShared(replacement);
    EXPECT_EQ(DesktopNotifier::shared(), replacement);
    DesktopNotifier::setShared(nullptr);
    EXPECT_NE(DesktopNotifier::shared(), replacement);
}

} // namespace desktopnotifiertest
