#include "Platform/Desktop/DesktopNotifier.h"

#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusPendingCallWatcher>

#include <atomic>
#include <mutex>

namespace desktopnotifier {

Q_LOGGING_CATEGORY(lcDesktopNotices, "platform.ui.desktopnotices")

// The server's urgency levels.
constexpr unsigned char UrgencyLow = 0;
constexpr unsigned char UrgencyNormal = 1;
constexpr unsigned char UrgencyCritical = 2;

unsigned char urgencyForPriority(int priority)
{
    if (priority < 0)
        return UrgencyLow;
    return priority >= 2 ? UrgencyCritical : UrgencyNormal;
}

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<platform::DesktopNotifier>& sharedNotifier()
{
    static std::shared_ptr<platform::DesktopNotifier> notifier;
    return notifier;
}

} // namespace desktopnotifier

namespace platform {

const QString DesktopNotifier::ServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString DesktopNotifier::ObjectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString DesktopNotifier::InterfaceName = QStringLiteral("org.freedesktop.Notifications");
const QString DesktopNotifier::NameHint = QStringLiteral("x-varnel-notification-name");

struct DesktopNotifier::State
{
    QString connectionName;  // empty: the session bus
    std::atomic<bool> loggedFailure{false};
};

DesktopNotifier::DesktopNotifier()
    : m_state(std::make_shared<State>())
{
}

DesktopNotifier::DesktopNotifier(const QString& connectionName)
    : m_state(std::make_shared<State>())
{
    m_state->connectionName = connectionName;
}

DesktopNotifier::~DesktopNotifier() = default;

std::shared_ptr<DesktopNotifier> DesktopNotifier::shared()
{
    std::lock_guard lock(desktopnotifier::sharedMutex());
    auto& notifier = desktopnotifier::sharedNotifier();
    if (!notifier)
        notifier = std::make_shared<DesktopNotifier>();
    return notifier;
}

void DesktopNotifier::setShared(std::shared_ptr<DesktopNotifier> notifier)
{
    std::lock_guard lock(desktopnotifier::sharedMutex());
    desktopnotifier::sharedNotifier() = std::move(notifier);
}

bool DesktopNotifier::hasLoggedFailure() const
{
    return m_state->loggedFailure.load();
}

void DesktopNotifier::post(const QString& title, const QString& text, const QString& name, int priority, bool sticky)
{
    post(DesktopNotice{title, text, name, priority, sticky});
}

void DesktopNotifier::post(const DesktopNotice& notice)
{
    // The answer is watched from the main loop; the state outlives the notifier if need be.
    const std::shared_ptr<State> state = m_state;
    MainQueue::async([state, notice] {
        const auto failed = [state](const QString& reason) {
            if (!state->loggedFailure.exchange(true))
                qCInfo(desktopnotifier::lcDesktopNotices).noquote()
                    << "desktop notices are not shown:" << reason;
        };
        const QDBusConnection connection = state->connectionName.isEmpty()
            ? QDBusConnection::sessionBus()
            : QDBusConnection(state->connectionName);
        if (!connection.isConnected()) {
            failed(QStringLiteral("no session bus"));
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, InterfaceName,
                                                           QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("urgency"),
                     QVariant::fromValue<unsigned char>(desktopnotifier::urgencyForPriority(notice.priority)));
        if (!notice.name.isEmpty())
            hints.insert(NameHint, notice.name);
        // A sticky notice never expires; -1 leaves the time to the server.
        call << QStringLiteral("Varnel") << 0u << QString() << notice.title << notice.text << QStringList()
             << hints << (notice.sticky ? 0 : -1);
        auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [failed](QDBusPendingCallWatcher* finished) {
            if (finished->isError())
                failed(finished->error().message());
            finished->deleteLater();
        });
    });
}

} // namespace platform
