#include "Platform/Foundation/Formatter.h"

namespace platform {

QString Formatter::editingStringForObjectValue(const Value& value) const
{
    return stringForObjectValue(value);
}

} // namespace platform
