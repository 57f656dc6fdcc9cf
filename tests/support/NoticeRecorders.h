#pragma once

// Two ways for a test to hear the desktop notices the program posts:
//   - RecordingNotifier, put in place of the shared notifier, keeps each
//     notice instead of posting it (no bus needed);
//   - RecordingNotificationServer, a notification server of the test's own,
//     takes the service's name on a session-bus connection of its own, keeps
//     every Notify call it receives and answers each with an id, as a
//     notification daemon does, so that the notifier's real D-Bus path is
//     run. Calls arrive on the bus's thread; received() may be read from any.

#include "Platform/Desktop/DesktopNotifier.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include <mutex>
#include <utility>
#include <vector>

namespace testsupport {

class RecordingNotifier : public platform::DesktopNotifier
{
public:
    void post(const platform::DesktopNotice& notice) override
    {
        std::lock_guard lock(m_mutex);
        m_notices.push_back(notice);
    }
    std::vector<platform::DesktopNotice> notices() const
    {
        std::lock_guard lock(m_mutex);
        return m_notices;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<platform::DesktopNotice> m_notices;
};

// One Notify call as the server received it.
struct ReceivedNotice
{
    QString appName;
    QString title;
    QString text;
    QVariantMap hints;
    int timeout = 0;

    // The notice's name, which the program passes as a hint.
    QString name() const { return hints.value(platform::DesktopNotifier::NameHint).toString(); }
};

class RecordingNotificationServer : public QDBusVirtualObject
{
public:
    explicit RecordingNotificationServer(QString connectionName) : m_connectionName(std::move(connectionName)) {}
    ~RecordingNotificationServer() override { stop(); }

    // Takes the service's name; false, with the bus's words, when it cannot.
    bool serve(QString* problem = nullptr)
    {
        QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
        m_serving = connection.isConnected() && connection.registerVirtualObject(platform::DesktopNotifier::ObjectPath, this)
                    && connection.registerService(platform::DesktopNotifier::ServiceName);
        if (!m_serving && problem)
            *problem = connection.lastError().message();
        return m_serving;
    }

    // Gives the name up and leaves the bus.
    void stop()
    {
        if (m_serving) {
            QDBusConnection connection(m_connectionName);
            connection.unregisterObject(platform::DesktopNotifier::ObjectPath);
            connection.unregisterService(platform::DesktopNotifier::ServiceName);
            m_serving = false;
        }
        QDBusConnection::disconnectFromBus(m_connectionName);
    }

    std::vector<ReceivedNotice> received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("Notify") || message.arguments().size() != 8)
            return false;
        const QVariantList arguments = message.arguments();
        ReceivedNotice notice;
        notice.appName = arguments[0].toString();
        notice.title = arguments[3].toString();
        notice.text = arguments[4].toString();
        arguments[6].value<QDBusArgument>() >> notice.hints;
        notice.timeout = arguments[7].toInt();
        std::size_t count = 0;
        {
            std::lock_guard lock(m_mutex);
            m_received.push_back(std::move(notice));
            count = m_received.size();
        }
        connection.send(message.createReply(QVariant::fromValue(static_cast<unsigned>(count))));
        return true;
    }

private:
    const QString m_connectionName;
    bool m_serving = false;
    mutable std::mutex m_mutex;
    std::vector<ReceivedNotice> m_received;
};

} // namespace testsupport
