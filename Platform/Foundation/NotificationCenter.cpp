#include "Platform/Foundation/NotificationCenter.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Executor.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationObserverToken.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// One observer. `block` is null once removed; `running` lists the threads
// inside the block now (one entry per call, so nested posts count twice).
struct NotificationCenter::Registration
{
    QString name;
    const Object* object = nullptr;
    std::shared_ptr<Executor> queue;

    std::mutex mutex;
    std::condition_variable callEnded;
    std::shared_ptr<const Block> block;
    std::vector<std::thread::id> running;

    bool matches(const Notification& notification) const
    {
        return (name.isEmpty() || name == notification.name()) && (!object || object == notification.object());
    }
};

class NotificationCenter::Private
{
public:
    std::mutex mutex;
    std::vector<std::shared_ptr<Registration>> registrations;   // in the order added
};

NotificationCenter::NotificationCenter(Passkey)
    : d(std::make_unique<Private>())
{
}

NotificationCenter::~NotificationCenter() = default;

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter()
{
    static const std::shared_ptr<NotificationCenter> center = create();
    return center;
}

std::shared_ptr<NotificationCenter> NotificationCenter::create()
{
    return std::make_shared<NotificationCenter>(Passkey{});
}

std::shared_ptr<NotificationObserverToken> NotificationCenter::addObserver(const QString& name, const Object* object,
                                                                           std::shared_ptr<Executor> queue, Block block)
{
    PLATFORM_ASSERT(block != nullptr);
    auto registration = std::make_shared<Registration>();
    registration->name = name;
    registration->object = object;
    registration->queue = std::move(queue);
    registration->block = std::make_shared<const Block>(std::move(block));
    {
        std::lock_guard lock(d->mutex);
        d->registrations.push_back(registration);
    }
    return std::make_shared<NotificationObserverToken>(NotificationObserverToken::Passkey{}, weak_from_this(),
                                                       std::move(registration));
}

void NotificationCenter::removeObserver(const std::shared_ptr<NotificationObserverToken>& token)
{
    if (token)
        token->remove();
}

void NotificationCenter::removeRegistration(const std::shared_ptr<NotificationCenter>& center,
                                            const std::shared_ptr<Registration>& registration)
{
    if (center) {
        std::lock_guard lock(center->d->mutex);
        auto& list = center->d->registrations;
        list.erase(std::remove(list.begin(), list.end(), registration), list.end());
    }
    // The block goes when the last call under way lets go of it, outside any lock.
    std::shared_ptr<const Block> released;
    std::unique_lock lock(registration->mutex);
    released.swap(registration->block);
    const auto self = std::this_thread::get_id();
    registration->callEnded.wait(lock, [&] {
        return std::all_of(registration->running.begin(), registration->running.end(),
                           [self](std::thread::id id) { return id == self; });
    });
    lock.unlock();
}

void NotificationCenter::deliver(Registration& registration, const Notification& notification)
{
    std::shared_ptr<const Block> block;
    {
        std::lock_guard lock(registration.mutex);
        if (!registration.block)
            return;
        block = registration.block;
        registration.running.push_back(std::this_thread::get_id());
    }
    try {
        (*block)(notification);
    } catch (const std::exception& e) {
        reportCaughtException(e, QStringLiteral("observer of %1").arg(notification.name()));
    } catch (...) {
        reportCaughtUnknownException(QStringLiteral("observer of %1").arg(notification.name()));
    }
    {
        std::lock_guard lock(registration.mutex);
        auto& running = registration.running;
        running.erase(std::find(running.begin(), running.end(), std::this_thread::get_id()));
        registration.callEnded.notify_all();
    }
    // When the observer was removed during the call, the block goes here.
    block.reset();
}

void NotificationCenter::postNotification(const Notification& notification)
{
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(d->mutex);
        for (const auto& registration : d->registrations) {
            if (registration->matches(notification))
                matching.push_back(registration);
        }
    }
    for (const auto& registration : matching) {
        if (registration->queue) {
            registration->queue->execute(
                [registration, notification] { deliver(*registration, notification); });
        } else {
            deliver(*registration, notification);
        }
    }
}

void NotificationCenter::postNotification(const QString& name, const Object* object, const ValueDictionary& userInfo)
{
    postNotification(Notification(name, object, userInfo));
}

} // namespace platform
