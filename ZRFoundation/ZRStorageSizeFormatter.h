#pragma once

// Byte counts as text with a unit ("1.5 KB", "500.0 bytes") and such text read
// back. Mode 0 counts in powers of 1024, any other mode in powers of 1000; a
// new formatter takes mode 1, the decimal units current systems show.
//
// Writing: a value that is not a number gives a null string, a negative one
// "--"; otherwise the largest unit (TB, GB, MB, KB, bytes) whose size the
// count reaches, the count divided by that size written by the number format,
// a blank and the unit; 0 is "<number> bytes".
//
// Reading: the first of TB, GB, MB, KB, bytes found (searched from the end,
// ignoring case) is the unit; the text before it without blanks is the number,
// read by the number format and multiplied by the unit's size. Without a unit
// the whole text is a number of bytes. A fraction is kept ("1.5 KB" is 1536 in
// mode 0), rounded down to whole bytes.
//
// Not thread-safe, like every formatter; storageSizeStringForBytes() serializes
// the use of its shared instance and may be called from any thread.

#include "Platform/Foundation/NumberFormatter.h"

#include <cstdint>

class ZRStorageSizeFormatter : public platform::NumberFormatter
{
    PLATFORM_OBJECT(ZRStorageSizeFormatter, platform::NumberFormatter)

public:
    ZRStorageSizeFormatter();

    // The text for the count from one shared formatter with the format
    // "#,##0.0;0;#,##0.0".
    static QString storageSizeStringForBytes(std::uint64_t bytes);

    int storageSizeMode() const { return m_storageSizeMode; }
    void setStorageSizeMode(int mode) { m_storageSizeMode = mode; }

    bool getObjectValue(platform::Value* object, const QString& string, QString* errorDescription) const override;
    // The plain number, without unit.
    QString editingStringForObjectValue(const platform::Value& value) const override;
    QString stringForObjectValue(const platform::Value& value) const override;

private:
    int m_storageSizeMode = 1;
};
