#pragma once

// The host's event (a roll in iPhoto 8 libraries, a project in iPhoto 9
// ones). Its unique ID in scripting is its key.

#include "StandIns/iPhoto/LibraryObject.h"

namespace standin {
struct ContentsEvent;
}

namespace iphotostandin {

class IPEventObjCProxy : public LibraryObject
{
    PLATFORM_OBJECT(IPEventObjCProxy, LibraryObject)
public:
    using LibraryObject::LibraryObject;

    std::int64_t uniqueID() const { return m_key; }
    QString name() const;
    void setName(const QString& name);
    QString comment() const;
    void setComment(const QString& comment);
    platform::Value date() const;
    std::int64_t keyPhotoKey() const;
    void setKeyPhotoKey(std::int64_t key);
    platform::ValueArray photos() const;

    const standin::ContentsEvent* record() const;
};

} // namespace iphotostandin
