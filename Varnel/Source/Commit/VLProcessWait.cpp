#include "Varnel/Source/Commit/VLProcessWait.h"

#include "EventGlue/CUProcessController.h"
#include "ZRFoundation/ZROperation.h"

#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace vlprocesswait {

constexpr std::int64_t DefaultTimeoutSeconds = 120;

} // namespace vlprocesswait

std::uint32_t VLIPhotoTimeout()
{
    // Strings that are no number and kinds that are none read as 0.
    const std::int64_t seconds = platform::UserDefaults::standardUserDefaults()->integerForKey(QStringLiteral("iPhotoTimeout"));
    if (seconds <= 0)
        return static_cast<std::uint32_t>(vlprocesswait::DefaultTimeoutSeconds);
    return static_cast<std::uint32_t>(std::min<std::int64_t>(seconds, UINT32_MAX));
}

// Wakes the waiting thread when the application's state change is announced.
struct VLProcessWait::Signal
{
    std::mutex mutex;
    std::condition_variable condition;
    bool announced = false;
};

VLProcessWait::VLProcessWait(const std::shared_ptr<CUProcessController>& controller, const QString& notificationName)
    : m_signal(std::make_shared<Signal>())
{
    // The handler runs on the posting thread (the main thread) and may outlive
    // this object by a moment: it holds the signal, not the wait.
    m_token = platform::NotificationCenter::defaultCenter()->addObserver(
        notificationName, controller.get(), nullptr, [signal = m_signal](const platform::Notification&) {
            {
                std::lock_guard lock(signal->mutex);
                signal->announced = true;
            }
            signal->condition.notify_all();
        });
}

// Dropping the token ends the observation.
VLProcessWait::~VLProcessWait() = default;

platform::ErrorPtr VLProcessWait::waitWhile(ZROperation& task, const std::function<bool()>& keepWaiting,
                                            std::chrono::seconds timeout, const ErrorMaker& timeoutError)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    platform::ErrorPtr failure;
    while (!failure && keepWaiting()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            failure = timeoutError();
            break;
        }
        {
            std::unique_lock lock(m_signal->mutex);
            m_signal->condition.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + PollInterval),
                                           [&] { return m_signal->announced; });
            m_signal->announced = false;
        }
        failure = task.checkForCancellation();
    }
    return failure;
}
