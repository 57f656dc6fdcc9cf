#pragma once

// Desktop notices: short messages the desktop shows outside the program's
// windows ("Library duplication complete"), posted to the notification
// server of the session bus (org.freedesktop.Notifications).
//
// A notice carries a title, a text, a name (the kind of notice, passed to the
// server as the hint "x-varnel-notification-name"), a priority from -2 (very
// low) to 2 (emergency), which becomes the server's urgency (below 0 low, 2
// critical, else normal), and stickiness: a sticky notice stays until the
// user dismisses it, the others go after the server's own time.
//
// Posting never waits and never fails: the call goes out from the main
// thread without waiting for the answer. Without a notification server (or
// with one that refuses the call) the first failure is logged once and
// nothing else happens. Any thread.

#include <QtCore/QString>

#include <memory>

namespace platform {

struct DesktopNotice
{
    QString title;
    QString text;
    QString name;
    int priority = 0;
    bool sticky = false;
};

class DesktopNotifier
{
public:
    static const QString ServiceName;     // "org.freedesktop.Notifications"
    static const QString ObjectPath;      // "/org/freedesktop/Notifications"
    static const QString InterfaceName;   // "org.freedesktop.Notifications"
    static const QString NameHint;        // "x-varnel-notification-name"

    // Posts on the session bus.
    DesktopNotifier();
    // Posts on the bus of the connection with that name (QDBusConnection).
    explicit DesktopNotifier(const QString& connectionName);
    virtual ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // The program's notifier.
    static std::shared_ptr<DesktopNotifier> shared();
    // Replaces the program's notifier (null restores the session bus's); for tests.
    static void setShared(std::shared_ptr<DesktopNotifier> notifier);

    virtual void post(const DesktopNotice& notice);
    void post(const QString& title, const QString& text, const QString& name, int priority, bool sticky);

    // Whether a failed post has been logged (once per notifier).
    bool hasLoggedFailure() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
