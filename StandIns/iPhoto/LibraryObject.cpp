#include "StandIns/iPhoto/LibraryObject.h"

namespace iphotostandin {

const platform::Class& LibraryObject::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<LibraryObject>(QStringLiteral("LibraryObject"))
                                         .attribute<&LibraryObject::key>(QStringLiteral("key")));
    return cls;
}

QString LibraryObject::description() const
{
    return QStringLiteral("<%1 %2>").arg(className()).arg(m_key);
}

} // namespace iphotostandin
