#include "Platform/Foundation/Formatter.h"

#include "Platform/Foundation/Class.h"

namespace platform {

// Abstract: no factory, so a stored description names one of the subclasses.
const Class& Formatter::staticClass()
{
    static const Class cls(ClassBuilder<Formatter>(QStringLiteral("Formatter")));
    return cls;
}
PLATFORM_REGISTER_CLASS(Formatter);

QString Formatter::editingStringForObjectValue(const Value& value) const
{
    return stringForObjectValue(value);
}

} // namespace platform
