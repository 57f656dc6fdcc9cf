#include "Platform/Foundation/Notification.h"

#include "Platform/Foundation/Object.h"

namespace platform {

Notification::Notification(QString name, const Object* object, ValueDictionary userInfo)
    : m_name(std::move(name))
    , m_object(object)
    , m_userInfo(std::move(userInfo))
{
    if (object)
        m_reference = std::const_pointer_cast<Object>(object->weak_from_this().lock());
}

} // namespace platform
