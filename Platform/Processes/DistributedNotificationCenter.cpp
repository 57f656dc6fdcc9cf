#include "Platform/Processes/DistributedNotificationCenter.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Processes/DistributedNotificationCenter_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <cerrno>

namespace platform {

Q_LOGGING_CATEGORY(lcDistributedNotifications, "varnel.processes.notifications")

bool DistributedNotificationCenter::post(const QString& name, const QString& object, const Value& userInfo,
                                         ErrorPtr* error)
{
    QByteArray data;
    if (userInfo.hasValue()) {
        if (!userInfo.isDictionary()) {
            if (error)
                *error = Error::create(CocoaErrorDomain, CocoaError::PropertyListWriteInvalid);
            return false;
        }
        data = dataFromPropertyList(userInfo, PropertyListFormat::Binary, error);
        if (data.isEmpty())
            return false;
    }
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(DistributedNotificationPath),
                                                     QString::fromLatin1(DistributedNotificationInterface),
                                                     QString::fromLatin1(DistributedNotificationSignal));
    // The object travels with a flag, so a null object and an empty one stay apart.
    signal << name << !object.isNull() << (object.isNull() ? QString() : object) << data;
    if (!QDBusConnection::sessionBus().send(signal)) {
        if (error)
            *error = Error::create(POSIXErrorDomain, ENOTCONN);
        return false;
    }
    return true;
}

std::shared_ptr<DistributedNotificationObserver>
DistributedNotificationCenter::addObserver(const QString& name, const QString& object, Handler handler)
{
    std::shared_ptr<DistributedNotificationObserver> observer;
    auto make = [&] {
        observer.reset(new DistributedNotificationObserver(name, object, std::move(handler)),
                       [](DistributedNotificationObserver* o) {
                           if (MainQueue::isMainThread())
                               delete o;
                           else
                               MainQueue::async([o] { delete o; });
                       });
    };
    if (MainQueue::isMainThread())
        make();
    else
        MainQueue::sync(make);
    return observer;
}

DistributedNotificationObserver::DistributedNotificationObserver(QString name, QString object,
                                                                 DistributedNotificationCenter::Handler handler)
    : m_name(std::move(name)), m_object(std::move(object)), m_handler(std::move(handler))
{
    m_connected = QDBusConnection::sessionBus().connect(
        QString(), QString::fromLatin1(DistributedNotificationPath),
        QString::fromLatin1(DistributedNotificationInterface), QString::fromLatin1(DistributedNotificationSignal),
        QStringLiteral("sbsay"), this, SLOT(receive(QDBusMessage)));
    if (!m_connected)
        qCWarning(lcDistributedNotifications) << "cannot observe distributed notifications";
}

DistributedNotificationObserver::~DistributedNotificationObserver()
{
    if (m_connected)
        QDBusConnection::sessionBus().disconnect(
            QString(), QString::fromLatin1(DistributedNotificationPath),
            QString::fromLatin1(DistributedNotificationInterface), QString::fromLatin1(DistributedNotificationSignal),
            QStringLiteral("sbsay"), this, SLOT(receive(QDBusMessage)));
}

void DistributedNotificationObserver::receive(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 4)
        return;
    DistributedNotification notification;
    notification.name = arguments.at(0).toString();
    if (!m_name.isEmpty() && notification.name != m_name)
        return;
    if (arguments.at(1).toBool())
        notification.object = arguments.at(2).toString();
    if (!m_object.isNull() && notification.object != m_object)
        return;
    const QByteArray data = arguments.at(3).toByteArray();
    if (!data.isEmpty()) {
        ErrorPtr error;
        notification.userInfo = propertyListFromData(data, nullptr, &error);
        if (!notification.userInfo.isDictionary()) {
            qCWarning(lcDistributedNotifications) << "dropped" << notification.name << "with unreadable user info";
            return;
        }
    }
    if (QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface())
        notification.senderPid = static_cast<pid_t>(bus->servicePid(message.service()).value());
    m_handler(notification);
}

} // namespace platform
