#pragma once

// Notifications between processes, as signals on the session bus: a name, an
// object string and property-list user info. Observers run on the main thread
// and learn the process id of the sender (from the bus, which vouches for it:
// a sender cannot claim another's id), so they can check who sent it.
//
// post() from any thread; addObserver and removal on any thread, delivery on
// the main thread (a QCoreApplication must exist).

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <sys/types.h>

#include <functional>
#include <memory>

namespace platform {

inline constexpr char DistributedNotificationPath[] = "/org/varnel/DistributedNotifications";
inline constexpr char DistributedNotificationInterface[] = "org.varnel.DistributedNotifications";
inline constexpr char DistributedNotificationSignal[] = "Notification";

struct DistributedNotification
{
    QString name;
    QString object;       // null when posted without one
    Value userInfo;       // a dictionary, or None when posted without one
    pid_t senderPid = 0;  // 0 when the bus could not tell
};

class DistributedNotificationObserver;

class DistributedNotificationCenter
{
public:
    DistributedNotificationCenter() = delete;

    // False (with the error) when the user info has no property-list form or
    // the bus is not there.
    static bool post(const QString& name, const QString& object, const Value& userInfo, ErrorPtr* error = nullptr);

    // Observes notifications of that name (every name when empty) and that
    // object (any when null). Observing ends when the token is dropped.
    using Handler = std::function<void(const DistributedNotification&)>;
    static std::shared_ptr<DistributedNotificationObserver> addObserver(const QString& name, const QString& object,
                                                                        Handler handler);
};

} // namespace platform
