#pragma once

// A dotted version such as "10.6.8" or "1.0b2", held as a list of signed 32-bit
// parts. A run of the letters "a" or "b" is one negative part (its first
// letter's code minus 122: "a" is -25, "b" is -24), so that a pre-release orders
// before its release; a missing trailing part counts as 0, so 1.0 equals 1.0.0.
//
// Versions are shared through std::shared_ptr; copying a version means sharing
// the pointer. Not synchronised: mutate a version on one thread only.
// Key-value coding reads "versionString" (the info pane shows a library's
// version through it).

#include "Platform/Foundation/ComparisonResult.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

class ZRVersionNumber : public platform::Object
{
    PLATFORM_OBJECT(ZRVersionNumber, platform::Object)

public:
    // Null for a null string; otherwise the parsed version.
    static std::shared_ptr<ZRVersionNumber> versionWithString(const QString& string);
    // The version an information-property-list value gives: a string parsed,
    // a number by its decimal text; null for a missing value or another kind.
    static std::shared_ptr<ZRVersionNumber> versionWithInfoValue(const platform::Value& value);
    static platform::ComparisonResult compareVersionString(const QString& a, const QString& b);

    ZRVersionNumber() = default;
    // Parses the string; text after the last readable part is ignored, and a
    // string with nothing readable (a null one included) gives no parts.
    explicit ZRVersionNumber(const QString& string);
    explicit ZRVersionNumber(std::vector<std::int32_t> digits);
    // Numbers are taken as integers clamped to 32 bits; other values count as 0.
    explicit ZRVersionNumber(const platform::ValueArray& digits);

    // "<ZRVersionNumber: 0x...>: {digits = (...), versionString = 1.0b2}".
    QString description() const override;

    // Negative parts as letters, other parts in decimal, "." between a number
    // and a following number: 1, 0, -24, 2 gives "1.0b2".
    QString versionString() const;

    // With another version: compare() gives OrderedSame. Otherwise identity.
    bool isEqual(const platform::Object& other) const override;
    std::size_t hash() const override;

    platform::ComparisonResult compare(const ZRVersionNumber& other) const;
    platform::ComparisonResult compare(const QString& versionString) const;

    // The first part, read as unsigned (a letter part reads as a large number);
    // 0 for a version with no parts.
    std::uint32_t majorVersionNumber() const;

    std::vector<std::int32_t> digits() const { return m_digits; }
    void setDigits(std::vector<std::int32_t> digits);

    // Indexed access to the parts. An index out of range throws a
    // platform::Exception named RangeError.
    std::uint32_t countOfDigits() const;
    std::int32_t objectInDigitsAtIndex(std::uint32_t index) const;
    void insertObjectInDigitsAtIndex(std::int32_t digit, std::uint32_t index);
    void removeObjectFromDigitsAtIndex(std::uint32_t index);
    void addDigit(std::int32_t digit);

private:
    std::vector<std::int32_t> m_digits;
};

// A version is given and is `least` or later.
bool ZRVersionNumberIsAtLeast(const std::shared_ptr<const ZRVersionNumber>& version, const QString& least);
