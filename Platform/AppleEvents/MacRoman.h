#pragma once

// Mac OS Roman, the eight-bit text of 'TEXT' descriptors, four-character codes
// and Pascal strings, converted through ICU's "macintosh" table. Any thread.

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace platform {

// Every byte has a character: 0x8E reads as "é".
QString decodeMacRoman(QByteArrayView bytes);
// Nothing when any character has no Mac OS Roman byte.
std::optional<QByteArray> encodeMacRoman(QStringView text);

} // namespace platform
