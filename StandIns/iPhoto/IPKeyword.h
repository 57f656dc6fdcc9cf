#pragma once

// The host's keyword. Scripting names keywords by name; no command makes one.

#include "StandIns/iPhoto/LibraryObject.h"

namespace iphotostandin {

class IPKeyword : public LibraryObject
{
    PLATFORM_OBJECT(IPKeyword, LibraryObject)
public:
    using LibraryObject::LibraryObject;

    std::int64_t uniqueID() const { return m_key; }
    QString name() const;
    QString shortcut() const { return QString(); }
};

} // namespace iphotostandin
