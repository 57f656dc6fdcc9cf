// Every process of these tests gets a session bus of its own: the stand-in
// they launch owns the bus name "com.apple.iPhoto", which tests of other
// suites running at the same time may want too. Started before the first
// test, so that nothing has connected to the shared bus by then; the stand-ins
// inherit its address.

#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace catalogueprivatebus {

class PrivateSessionBus : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A child process of a test that must share its parent's bus.
        if (qEnvironmentVariableIsSet("VARNEL_KEEP_SESSION_BUS"))
            return;
        m_daemon = std::make_unique<QProcess>();
        m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
        m_daemon->start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QByteArray address;
        while (!address.contains('\n') && m_daemon->waitForReadyRead(10000))
            address += m_daemon->readAllStandardOutput();
        ASSERT_FALSE(address.trimmed().isEmpty()) << "dbus-daemon gave no address";
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
    }

    void TearDown() override
    {
        if (m_daemon) {
            m_daemon->kill();
            m_daemon->waitForFinished(5000);
            m_daemon.reset();
        }
    }

private:
    std::unique_ptr<QProcess> m_daemon;
};

const ::testing::Environment* const privateSessionBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

} // namespace catalogueprivatebus
