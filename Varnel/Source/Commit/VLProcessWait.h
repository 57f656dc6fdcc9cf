#pragma once

// The wait that the quit and launch tasks share: after asking an application
// to quit or to start, the task's thread blocks until the application's
// running state is the one asked for, the time-out has passed, or the task is
// cancelled.
//
// Order of calls: make the wait (it starts hearing the controller's
// notification at once, so an announcement that comes while the request is
// still being made is not lost), make the request, then waitWhile(). The
// notification only wakes the waiter early; the state itself is tested at
// least every 0.1 s, so an announcement that comes while nobody waits is
// harmless.
//
// Any worker thread; one waiter per object.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class NotificationObserverToken;
} // namespace platform

class CUProcessController;
class ZROperation;

// The time-out of the tasks that drive iPhoto, in seconds: the user default
// "iPhotoTimeout" read as an integer when that is a positive number, else
// 120. A value that is absent, not a number, zero or negative means the
// default: a wait of 0 would fail every quit and launch at once with 1611.
std::uint32_t VLIPhotoTimeout();

class VLProcessWait
{
public:
    using ErrorMaker = std::function<platform::ErrorPtr()>;

    // Hears `notificationName` (CUProcessDidQuitNotification or
    // CUProcessDidLaunchNotification) posted by the controller.
    VLProcessWait(const std::shared_ptr<CUProcessController>& controller, const QString& notificationName);
    ~VLProcessWait();
    VLProcessWait(const VLProcessWait&) = delete;
    VLProcessWait& operator=(const VLProcessWait&) = delete;

    // Blocks while keepWaiting() holds. None once it no longer holds (also
    // at the first test); the error of timeoutError() once `timeout` has
    // passed since the call; the task's cancellation error, checked after
    // every wake-up, when it is cancelled.
    platform::ErrorPtr waitWhile(ZROperation& task, const std::function<bool()>& keepWaiting,
                                 std::chrono::seconds timeout, const ErrorMaker& timeoutError);

    // How often the state is tested at the latest.
    static constexpr std::chrono::milliseconds PollInterval{100};

private:
    struct Signal;
    std::shared_ptr<Signal> m_signal;
    std::shared_ptr<platform::NotificationObserverToken> m_token;
};
