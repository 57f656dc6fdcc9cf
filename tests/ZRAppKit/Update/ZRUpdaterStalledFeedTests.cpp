// The compatibility check holds the start up while it reads the feed: a
// feed server that takes the connection and never answers must not hold it
// for longer than the check's own transfer timeout, even when the updater's
// other transfers may wait for ever.

#include "UpdateTestFixture.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace updatetest {
namespace stalledfeedtests {

TEST_F(UpdaterFixture, aStalledFeedEndsTheCompatibilityCheckAtItsTimeout)
{
    QTcpServer stalled;
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket*> held;
    QObject::connect(&stalled, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = stalled.nextPendingConnection())
            held.push_back(socket);
    });
    updater->setFeedURL(QUrl(QStringLiteral("https://127.0.0.1:%1/feed.xml").arg(stalled.serverPort())));
    updater->setTransferTimeout(0);
    updater->setCompatibilityTransferTimeout(300);
    defaults->setString(QStringLiteral("9.4"), QStringLiteral("iPhotoMaxVersion"));

    ModalTestHook hook;
    UpdateLogCapture log;
    EXPECT_TRUE(updater->checkCompatibilityOfVersion(QStringLiteral("9.5"), QStringLiteral("varn"), QStringLiteral("iPhoto")));
    EXPECT_FALSE(held.empty()) << "the feed server was never reached";
    EXPECT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(hook.records().empty());
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("iPhotoMaxVersion")), QStringLiteral("9.4"));
    EXPECT_EQ(terminations, 0);
    // The updater's own timeout is back for its later checks.
    EXPECT_EQ(updater->transferTimeout(), 0);
}

} // namespace stalledfeedtests
} // namespace updatetest
