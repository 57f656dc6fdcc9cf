#pragma once

// Broadcast of named notifications within the process.
//
// addObserver(name, object, queue, block) registers a block: an empty name
// matches every name, a null object every sender (senders match by address).
// With no queue the block runs synchronously on the posting thread, inside
// postNotification(); with a queue (a DispatchQueue or an OperationQueue, both
// Executors) it runs there later. Observers run in the order they were added.
// An exception escaping a block is caught and reported; the remaining
// observers are still called.
//
// The registration lasts as long as the returned token: dropping its last
// reference, removeObserver(token) or token->remove() ends it. Once removal
// has returned the block is not called again: deliveries still waiting on a
// queue are dropped, and a call under way on another thread is waited for.
// Removing from inside the block itself does not wait (the call finishes
// normally). Because removal may wait, never remove an observer while holding
// something its block waits for: a lock it takes, or the main thread when the
// block calls MainQueue::sync().
//
// Any thread.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace platform {

class Executor;
class Notification;
class NotificationObserverToken;
class Object;

class NotificationCenter : public std::enable_shared_from_this<NotificationCenter>
{
    struct Passkey
    {
    };

public:
    using Block = std::function<void(const Notification&)>;
    struct Registration;

    static std::shared_ptr<NotificationCenter> defaultCenter();
    static std::shared_ptr<NotificationCenter> create();

    explicit NotificationCenter(Passkey);
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    [[nodiscard]] std::shared_ptr<NotificationObserverToken> addObserver(const QString& name, const Object* object,
                                                                         std::shared_ptr<Executor> queue, Block block);
    void removeObserver(const std::shared_ptr<NotificationObserverToken>& token);

    void postNotification(const Notification& notification);
    void postNotification(const QString& name, const Object* object, const ValueDictionary& userInfo = {});

private:
    friend class NotificationObserverToken;

    static void removeRegistration(const std::shared_ptr<NotificationCenter>& center,
                                   const std::shared_ptr<Registration>& registration);
    static void deliver(Registration& registration, const Notification& notification);

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
