#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <limits>

namespace {

// A letter part is the letter's code minus this.
constexpr std::int32_t letterBase = 122;

// Reads a version the way the platform's text scanner did: white space is
// skipped before each item, and parsing stops at the first item that is
// neither a number nor a run of "a" and "b".
class VersionScanner
{
public:
    explicit VersionScanner(const QString& text) : m_text(text) {}

    bool isAtEnd()
    {
        skipWhiteSpace();
        return m_position >= m_text.size();
    }

    // An optional sign and decimal digits; values beyond 32 bits are clamped
    // to the nearest limit, as the scanner did.
    bool scanInt(std::int32_t& result)
    {
        skipWhiteSpace();
        qsizetype position = m_position;
        bool negative = false;
        if (position < m_text.size() && (m_text[position] == u'-' || m_text[position] == u'+')) {
            negative = m_text[position] == u'-';
            ++position;
        }
        const qsizetype firstDigit = position;
        std::int64_t magnitude = 0;
        constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
        while (position < m_text.size() && m_text[position] >= u'0' && m_text[position] <= u'9') {
            magnitude = std::min(limit, magnitude * 10 + (m_text[position].unicode() - u'0'));
            ++position;
        }
        if (position == firstDigit)
            return false;
        m_position = position;
        const std::int64_t value = negative ? -magnitude : magnitude;
        result = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
        return true;
    }

    bool scanCharacter(char16_t c)
    {
        skipWhiteSpace();
        if (m_position < m_text.size() && m_text[m_position] == c) {
            ++m_position;
            return true;
        }
        return false;
    }

    // A run of "a" and "b"; gives the run's first character.
    bool scanLetterRun(char16_t& first)
    {
        skipWhiteSpace();
        qsizetype position = m_position;
        while (position < m_text.size() && (m_text[position] == u'a' || m_text[position] == u'b'))
            ++position;
        if (position == m_position)
            return false;
        first = m_text[m_position].unicode();
        m_position = position;
        return true;
    }

private:
    void skipWhiteSpace()
    {
        while (m_position < m_text.size() && m_text[m_position].isSpace())
            ++m_position;
    }

    const QString& m_text;
    qsizetype m_position = 0;
};

std::vector<std::int32_t> parseDigits(const QString& string)
{
    std::vector<std::int32_t> digits;
    VersionScanner scanner(string);
    while (!scanner.isAtEnd()) {
        std::int32_t number = 0;
        char16_t letter = 0;
        if (scanner.scanInt(number)) {
            digits.push_back(number);
            scanner.scanCharacter(u'.');
        } else if (scanner.scanLetterRun(letter)) {
            digits.push_back(std::int32_t(letter) - letterBase);
        } else {
            break;
        }
    }
    return digits;
}

std::int32_t clampedDigit(const platform::Value& value)
{
    if (!value.isNumber())
        return 0;
    if (value.kind() == platform::Value::Kind::Integer && !platform::isSigned(value.integerKind()))
        return static_cast<std::int32_t>(
            std::min<std::uint64_t>(value.toUInt64(), std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value.toInt64(), std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

[[noreturn]] void raiseRange(const char* operation, std::uint32_t index, std::size_t count)
{
    platform::Exception::raise(platform::Exception::RangeError,
                               QStringLiteral("ZRVersionNumber %1: index %2 beyond bounds [0 .. %3]")
                                   .arg(QLatin1String(operation))
                                   .arg(index)
                                   .arg(qint64(count) - 1));
}

} // namespace

const platform::Class& ZRVersionNumber::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<ZRVersionNumber>(QStringLiteral("ZRVersionNumber"))
                                         .attribute<&ZRVersionNumber::versionString>(QStringLiteral("versionString")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRVersionNumber);

std::shared_ptr<ZRVersionNumber> ZRVersionNumber::versionWithString(const QString& string)
{
    if (string.isNull())
        return nullptr;
    return std::make_shared<ZRVersionNumber>(string);
}

std::shared_ptr<ZRVersionNumber> ZRVersionNumber::versionWithInfoValue(const platform::Value& value)
{
    if (value.isString())
        return versionWithString(value.string());
    // A property list edited by hand may carry the version as a number.
    if (value.isNumber() && value.kind() != platform::Value::Kind::Boolean)
        return versionWithString(value.toString());
    return nullptr;
}

platform::ComparisonResult ZRVersionNumber::compareVersionString(const QString& a, const QString& b)
{
    return ZRVersionNumber(a).compare(ZRVersionNumber(b));
}

ZRVersionNumber::ZRVersionNumber(const QString& string) : m_digits(parseDigits(string)) {}

ZRVersionNumber::ZRVersionNumber(std::vector<std::int32_t> digits) : m_digits(std::move(digits)) {}

ZRVersionNumber::ZRVersionNumber(const platform::ValueArray& digits)
{
    m_digits.reserve(digits.size());
    for (const platform::Value& digit : digits)
        m_digits.push_back(clampedDigit(digit));
}

QString ZRVersionNumber::description() const
{
    platform::ValueArray parts(m_digits.begin(), m_digits.end());
    return QStringLiteral("%1: {digits = %2, versionString = %3}")
        .arg(shortDescription(), platform::Value(std::move(parts)).description(), versionString());
}

// Written so that parsing reads the same parts back. The parser knows the
// letters "a" (-25) and "b" (-24) only, reads a run of them as one part, and
// skips one "." after a number and nowhere else. So "a" and "b" are written as
// letters unless a letter comes just before (1, -24, -25 is "1b-25", not
// "1ba"); every other part is written in decimal with its sign; and a "." goes
// before a non-negative part that follows a number (1, -200, 5 is "1-200.5").
QString ZRVersionNumber::versionString() const
{
    QString text;
    bool afterLetter = false;
    for (std::size_t i = 0; i < m_digits.size(); ++i) {
        const std::int32_t digit = m_digits[i];
        if ((digit == u'a' - letterBase || digit == u'b' - letterBase) && !afterLetter) {
            text += QChar(char16_t(digit + letterBase));
            afterLetter = true;
            continue;
        }
        if (i > 0 && !afterLetter && digit >= 0)
            text += u'.';
        text += QString::number(digit);
        afterLetter = false;
    }
    return text;
}

bool ZRVersionNumber::isEqual(const platform::Object& other) const
{
    if (const auto* version = dynamic_cast<const ZRVersionNumber*>(&other))
        return compare(*version) == platform::ComparisonResult::OrderedSame;
    return platform::Object::isEqual(other);
}

std::size_t ZRVersionNumber::hash() const
{
    // Trailing zeros do not change the ordering, so they must not change the hash.
    std::size_t count = m_digits.size();
    while (count > 0 && m_digits[count - 1] == 0)
        --count;
    std::size_t h = count;
    for (std::size_t i = 0; i < count; ++i)
        h = h * 1000003u ^ std::hash<std::int32_t>()(m_digits[i]);
    return h;
}

platform::ComparisonResult ZRVersionNumber::compare(const ZRVersionNumber& other) const
{
    using platform::ComparisonResult;
    const std::vector<std::int32_t>& a = m_digits;
    const std::vector<std::int32_t>& b = other.m_digits;
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? ComparisonResult::OrderedAscending : ComparisonResult::OrderedDescending;
    }
    // The longer version decides by its first remaining part that is not 0:
    // a number makes it the greater, a letter the smaller.
    const bool aIsLonger = a.size() > b.size();
    const std::vector<std::int32_t>& longer = aIsLonger ? a : b;
    for (std::size_t i = common; i < longer.size(); ++i) {
        if (longer[i] == 0)
            continue;
        const bool longerIsGreater = longer[i] > 0;
        return longerIsGreater == aIsLonger ? ComparisonResult::OrderedDescending
                                            : ComparisonResult::OrderedAscending;
    }
    return ComparisonResult::OrderedSame;
}

platform::ComparisonResult ZRVersionNumber::compare(const QString& versionString) const
{
    return compare(ZRVersionNumber(versionString));
}

std::uint32_t ZRVersionNumber::majorVersionNumber() const
{
    return m_digits.empty() ? 0 : static_cast<std::uint32_t>(m_digits.front());
}

void ZRVersionNumber::setDigits(std::vector<std::int32_t> digits)
{
    m_digits = std::move(digits);
}

std::uint32_t ZRVersionNumber::countOfDigits() const
{
    return static_cast<std::uint32_t>(m_digits.size());
}

std::int32_t ZRVersionNumber::objectInDigitsAtIndex(std::uint32_t index) const
{
    if (index >= m_digits.size())
        raiseRange("objectInDigitsAtIndex", index, m_digits.size());
    return m_digits[index];
}

void ZRVersionNumber::insertObjectInDigitsAtIndex(std::int32_t digit, std::uint32_t index)
{
    if (index > m_digits.size())
        raiseRange("insertObjectInDigitsAtIndex", index, m_digits.size() + 1);
    m_digits.insert(m_digits.begin() + index, digit);
}

void ZRVersionNumber::removeObjectFromDigitsAtIndex(std::uint32_t index)
{
    if (index >= m_digits.size())
        raiseRange("removeObjectFromDigitsAtIndex", index, m_digits.size());
    m_digits.erase(m_digits.begin() + index);
}

void ZRVersionNumber::addDigit(std::int32_t digit)
{
    // Observers of "digits" are to be told of this insertion once key-value observing exists.
    insertObjectInDigitsAtIndex(digit, countOfDigits());
}

bool ZRVersionNumberIsAtLeast(const std::shared_ptr<const ZRVersionNumber>& version, const QString& least)
{
    return version && version->compare(least) != platform::ComparisonResult::OrderedAscending;
}
