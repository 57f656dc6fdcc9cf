#pragma once

// Character sets as predicates over UTF-16 units, and the digit tests that
// several parsers share.

#include <QtCore/QChar>

#include <functional>

namespace platform {

using CharacterSetPredicate = std::function<bool(QChar)>;

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1.
inline int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace platform
