#pragma once

// What a NotificationCenter delivers: a name, the sender and a user-info
// dictionary.
//
// The sender is kept in two ways: its address, by which observers that named
// a sender match it (and which stays valid only as long as the sender lives),
// and a strong reference when the sender is owned by a std::shared_ptr (made
// from its address when the notification is made), so that an observer on a
// queue can still use it later. A sender posting from its destructor, or one
// not owned by a shared_ptr, gives no reference.
//
// A value type; copies share nothing mutable.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <memory>

namespace platform {

class Object;

class Notification
{
public:
    explicit Notification(QString name, const Object* object = nullptr, ValueDictionary userInfo = {});

    const QString& name() const { return m_name; }
    // The sender's identity, or null.
    const Object* object() const { return m_object; }
    // The sender, kept alive by the notification; null when none is at hand.
    const std::shared_ptr<Object>& objectReference() const { return m_reference; }
    const ValueDictionary& userInfo() const { return m_userInfo; }

private:
    QString m_name;
    const Object* m_object;
    std::shared_ptr<Object> m_reference;
    ValueDictionary m_userInfo;
};

} // namespace platform
