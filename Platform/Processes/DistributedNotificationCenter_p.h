#pragma once

#include "Platform/Processes/DistributedNotificationCenter.h"

#include <QtCore/QObject>
#include <QtDBus/QDBusMessage>

namespace platform {

// Receives the bus signal on the main thread and hands matching ones to the
// handler.
class DistributedNotificationObserver final : public QObject
{
    Q_OBJECT

public:
    DistributedNotificationObserver(QString name, QString object, DistributedNotificationCenter::Handler handler);
    ~DistributedNotificationObserver() override;

public Q_SLOTS:
    void receive(const QDBusMessage& message);

private:
    const QString m_name;
    const QString m_object;
    const DistributedNotificationCenter::Handler m_handler;
    bool m_connected = false;
};

} // namespace platform
