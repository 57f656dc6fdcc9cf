#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Files/TypeIdentifier.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/Logging.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QStringDecoder>
#include <QtCore/QStringView>
#include <QtCore/QUuid>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using platform::NotFoundRange;
using platform::Range;

namespace {

// Empty results are empty strings, not null ones (null means "none").
QString nonNull(QString string)
{
    if (string.isNull())
        return QStringLiteral("");
    return string;
}

// ---- Scanning numbers as the platform's scanner does

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// An optionally signed run of decimal digits after white space, clamped to
// [minimum, maximum]. False, with `position` unchanged, when there are no digits.
bool scanInteger(QStringView text, qsizetype& position, std::int64_t minimum, std::int64_t maximum,
                 std::int64_t& value)
{
    qsizetype i = position;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype digitsStart = i;
    constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t magnitude = 0;
    for (; i < text.size() && isAsciiDigit(text[i]); ++i) {
        const unsigned digit = text[i].unicode() - u'0';
        magnitude = magnitude > (saturated - digit) / 10 ? saturated : magnitude * 10 + digit;
    }
    if (i == digitsStart)
        return false;
    position = i;
    if (negative) {
        const std::uint64_t limit = std::uint64_t(-(minimum + 1)) + 1;
        value = magnitude >= limit ? minimum : -std::int64_t(magnitude);
    } else {
        value = magnitude > std::uint64_t(maximum) ? maximum : std::int64_t(magnitude);
    }
    return true;
}

// The scanner counts trailing white space as the end.
bool onlySpaceFrom(QStringView text, qsizetype position)
{
    return std::all_of(text.begin() + position, text.end(), [](QChar c) { return c.isSpace(); });
}

// ---- HFS names and paths

// A "/" inside an HFS name is stored as ":" in the POSIX name, and back.
QString swapSeparators(QString name, QChar from, QChar to)
{
    return name.replace(from, to);
}

bool isSameVolumeName(const QString& a, const QString& b)
{
    return QString::compare(a.normalized(QString::NormalizationForm_D), b.normalized(QString::NormalizationForm_D),
                            Qt::CaseInsensitive)
        == 0;
}

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u"..";
}

// ---- Paths

// The components of a path as pathComponents() gives them, as views into the
// path (so their place in the text is known), without a trailing "/".
std::vector<QStringView> componentViews(const QString& path)
{
    std::vector<QStringView> components;
    const QStringView text(path);
    if (text.startsWith(u'/'))
        components.push_back(text.left(1));
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == u'/')
            ++i;
        const qsizetype start = i;
        while (i < text.size() && text[i] != u'/')
            ++i;
        if (i > start)
            components.push_back(text.mid(start, i - start));
    }
    return components;
}

// The components componentViews() gives, one at a time.
class PathComponentReader
{
public:
    explicit PathComponentReader(const QString& path) : m_text(path), m_root(m_text.startsWith(u'/')) {}

    bool next(QStringView* component)
    {
        if (m_root) {
            m_root = false;
            *component = m_text.left(1);
            return true;
        }
        while (m_at < m_text.size() && m_text[m_at] == u'/')
            ++m_at;
        if (m_at >= m_text.size())
            return false;
        const qsizetype start = m_at;
        while (m_at < m_text.size() && m_text[m_at] != u'/')
            ++m_at;
        *component = m_text.mid(start, m_at - start);
        return true;
    }

private:
    QStringView m_text;
    bool m_root;
    qsizetype m_at = 0;
};

// ---- Lines

bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Where the line that starts at `start` ends, after its terminator.
qsizetype endOfLine(const QString& string, qsizetype start)
{
    qsizetype i = start;
    while (i < string.size() && !isLineTerminator(string[i]))
        ++i;
    if (i == string.size())
        return i;
    if (string[i] == u'\r' && i + 1 < string.size() && string[i + 1] == u'\n')
        return i + 2;
    return i + 1;
}

// ---- Comparison

bool hasUnitsFrom(const QString& string, char16_t first)
{
    return std::any_of(string.begin(), string.end(), [first](QChar c) { return c.unicode() >= first; });
}

// The text as the platform's non-literal comparisons see it: composed and
// decomposed spellings alike, and case-folded when asked.
QString comparableText(const QString& string, bool ignoringCase)
{
    // Nothing below U+00C0 has another canonical spelling.
    QString text = hasUnitsFrom(string, 0xC0) ? string.normalized(QString::NormalizationForm_D) : string;
    return ignoringCase ? text.toCaseFolded() : text;
}

platform::ComparisonResult order(int difference)
{
    using enum platform::ComparisonResult;
    return difference < 0 ? OrderedAscending : difference > 0 ? OrderedDescending : OrderedSame;
}

// Unit order with digit runs compared by value.
// Local numeric comparison: point at the comparator registry once it has one.
platform::ComparisonResult compareNumerically(const QString& left, const QString& right, bool ignoringCase)
{
    const QString a = comparableText(left, ignoringCase);
    const QString b = comparableText(right, ignoringCase);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            // Leading zeros do not count; then the longer run is the larger number.
            while (i < a.size() && a[i] == u'0')
                ++i;
            while (j < b.size() && b[j] == u'0')
                ++j;
            const qsizetype aStart = i;
            const qsizetype bStart = j;
            while (i < a.size() && isAsciiDigit(a[i]))
                ++i;
            while (j < b.size() && isAsciiDigit(b[j]))
                ++j;
            if (i - aStart != j - bStart)
                return order(int(i - aStart > j - bStart) - int(i - aStart < j - bStart));
            const int digits = QStringView(a).mid(aStart, i - aStart).compare(QStringView(b).mid(bStart, j - bStart));
            if (digits != 0)
                return order(digits);
            continue;
        }
        if (a[i] != b[j])
            return order(int(a[i].unicode()) - int(b[j].unicode()));
        ++i;
        ++j;
    }
    return order(int(i < a.size()) - int(j < b.size()));
}

} // namespace

// ---- Making strings

QString stringWithHFSUniStr255(const HFSUniStr255& record)
{
    std::uint16_t length = record.length;
    if (length > 255) {
        qCWarning(platform::lcFoundation, "Illegal HFS string length 0x%x", unsigned(length));
        length = 255;
    }
    // Copied as they are: fromUtf16() would take a leading U+FEFF for a byte-order mark.
    return nonNull(QString(reinterpret_cast<const QChar*>(record.unicode), length));
}

QString UUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString uniqueStringWithBaseString(const QString& base, const QString& format,
                                   const std::function<bool(const QString&)>& isTaken)
{
    if (!isTaken(base))
        return base;
    QString pattern = base;
    pattern.replace(u'%', QStringLiteral("%%"));
    pattern += format;
    QString first;
    for (std::uint32_t counter = 2;; ++counter) {
        QString candidate = platform::format(pattern, counter);
        if (!isTaken(candidate))
            return candidate;
        if (counter == 2)
            first = std::move(candidate);
        else if (counter == 3 && candidate == first)
            return {};  // the format ignores the counter: it would never find a free name
        if (counter == std::numeric_limits<std::uint32_t>::max())
            return {};
    }
}

QString uniqueStringWithBaseString(const QString& base, const QString& format, const QSet<QString>& strings)
{
    return uniqueStringWithBaseString(base, format, [&strings](const QString& s) { return strings.contains(s); });
}

QString uniqueStringWithBaseString(const QString& base, const QString& format, const QStringList& strings)
{
    if (strings.size() < 16)
        return uniqueStringWithBaseString(base, format, [&strings](const QString& s) { return strings.contains(s); });
    return uniqueStringWithBaseString(base, format, QSet<QString>(strings.begin(), strings.end()));
}

QString stringWithPathComponents(const QStringList& components)
{
    QStringList kept;
    kept.reserve(components.size());
    for (const QString& component : components) {
        if (component != u"/")
            kept.append(component);
    }
    return u'/' + kept.join(u'/');
}

QString stringWithCharacter(QChar character)
{
    return QString(character);
}

const QString& horizontalEllipsisString()
{
    static const QString string(QChar(0x2026));
    return string;
}

const QString& longDashString()
{
    static const QString string(QChar(0x2014));
    return string;
}

const QString& commandSymbolString()
{
    static const QString string(QChar(0x2318));
    return string;
}

// ---- Operations on a string

void getHFSUniStr255(const QString& string, HFSUniStr255& record)
{
    std::memset(&record, 0, sizeof record);
    qsizetype length = std::min<qsizetype>(string.size(), 255);
    if (length == 255 && string.size() > 255 && string[254].isHighSurrogate() && string[255].isLowSurrogate())
        --length;
    record.length = std::uint16_t(length);
    std::memcpy(record.unicode, string.utf16(), std::size_t(length) * sizeof(char16_t));
}

QString stringByPrependingString(const QString& string, const QString& prefix)
{
    return prefix + string;
}

QString stringByReplacingPrefix(const QString& string, const QString& prefix, const QString& replacement)
{
    if (prefix.isEmpty() || !string.startsWith(prefix))
        return string;
    if (string.size() == prefix.size())
        return replacement;
    return replacement + string.mid(prefix.size());
}

QString stringByDeletingNumberFromEnd(const QString& string)
{
    const qsizetype blank = string.lastIndexOf(u' ');
    if (blank < 0)
        return string;
    const QStringView number = QStringView(string).mid(blank + 1);
    qsizetype position = 0;
    std::int64_t value = 0;
    if (scanInteger(number, position, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), value)
        && value > 0 && onlySpaceFrom(number, position))
        return string.left(blank);
    return string;
}

QString stringByReplacingCharactersInSet(const QString& string, const CharacterSetPredicate& set,
                                         const QString& replacement)
{
    QString result;
    result.reserve(string.size());
    for (const QChar c : string) {
        if (set(c))
            result += replacement;
        else
            result += c;
    }
    return nonNull(result);
}

QString POSIXPathFromCarbonPath(const QString& string)
{
    // A full HFS path starts with its volume's name and has at least one ":".
    if (string.indexOf(u':') <= 0 || string.contains(QChar(0)))
        return {};
    QStringList names = string.split(u':');
    if (names.last().isEmpty())
        names.removeLast();  // a trailing ":" marks a folder
    const QString volume = names.takeFirst();
    QStringList components;
    if (!isSameVolumeName(volume, platform::StandardPaths::rootVolumeName())) {
        const QString volumeName = swapSeparators(volume, u'/', u':');
        if (!isPlainName(volumeName))
            return {};
        components << QStringLiteral("Volumes") << volumeName;
    }
    for (const QString& name : std::as_const(names)) {
        // An empty name ("a::b") climbs a folder in HFS; "." and ".." are
        // plain names there but would climb in POSIX.
        if (!isPlainName(name))
            return {};
        components << swapSeparators(name, u'/', u':');
    }
    return u'/' + components.join(u'/');
}

QString carbonPathFromPOSIXPath(const QString& string)
{
    if (!string.startsWith(u'/') || string.contains(QChar(0)))
        return {};
    QStringList components;
    for (const QStringView component : QStringView(string).split(u'/', Qt::SkipEmptyParts)) {
        if (component == u"..")
            return {};
        if (component != u".")
            components << component.toString();
    }
    QString volume = platform::StandardPaths::rootVolumeName();
    if (components.size() >= 2 && components.first() == u"Volumes") {
        volume = swapSeparators(components[1], u':', u'/');
        components.remove(0, 2);
    }
    for (QString& component : components)
        component = swapSeparators(component, u':', u'/');
    return volume + u':' + components.join(u':');
}

QString stringByAppendingStringBeforePathExtension(const QString& string, const QString& appended)
{
    const QString extension = platform::pathExtension(string);
    if (extension.isEmpty())
        return string + appended;
    return platform::stringByDeletingPathExtension(string) + appended + u'.' + extension;
}

QString stringByPrependingPathComponent(const QString& string, const QString& path)
{
    return platform::stringByAppendingPathComponent(path, string);
}

QString stringByAppendingPathComponents(const QString& string, const QStringList& components)
{
    QString path = string;
    for (const QString& component : components)
        path = platform::stringByAppendingPathComponent(path, component);
    return path;
}

bool hasPathExtension(const QString& string, const QString& extension)
{
    return platform::pathExtension(string) == extension;
}

bool containsPath(const QString& string, const QString& path)
{
    if (string.isEmpty() || path.isEmpty())
        return false;
    // Component by component, without listing either path's components.
    PathComponentReader mine(string);
    PathComponentReader theirs(path);
    QStringView own;
    QStringView their;
    while (mine.next(&own)) {
        if (!theirs.next(&their) || own != their)
            return false;
    }
    return true;
}

QString relativePathForBasePath(const QString& string, const QString& basePath)
{
    if (!containsPath(basePath, string))
        return {};
    const std::size_t baseCount = componentViews(basePath).size();
    const QStringView lastShared = componentViews(string)[baseCount - 1];
    qsizetype position = (lastShared.data() - string.constData()) + lastShared.size();
    while (position < string.size() && string[position] == u'/')
        ++position;
    return nonNull(string.mid(position));
}

QString stringValue(const QString& string)
{
    return string;
}

Range fullRange(const QString& string)
{
    return Range{0, std::size_t(string.size())};
}

std::uint32_t unsignedIntValue(const QString& string)
{
    qsizetype position = 0;
    std::int64_t value = 0;
    if (!scanInteger(string, position, std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max(), value))
        return 0;
    return value < 0 ? 0 : std::uint32_t(value);
}

std::int64_t longLongValue(const QString& string)
{
    qsizetype position = 0;
    std::int64_t value = 0;
    if (!scanInteger(string, position, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max(), value))
        return 0;
    return value;
}

QString lowercaseFirst(const QString& string)
{
    if (string.isEmpty())
        return string;
    return QString(string[0]).toLower() + string.mid(1);
}

QString uppercaseFirst(const QString& string)
{
    if (string.isEmpty())
        return string;
    return QString(string[0]).toUpper() + string.mid(1);
}

platform::FourCharCode fourCharCode(const QString& string)
{
    if (hasUnitsFrom(string, 0x80))
        return 0;
    std::uint32_t code = 0;
    for (qsizetype i = 0; i < 4; ++i)
        code = code << 8 | (i < string.size() ? string[i].unicode() : 0u);
    return code;
}

std::uint32_t numberOfLines(const QString& string)
{
    std::uint32_t count = 0;
    for (qsizetype position = 0; position < string.size() && count < std::numeric_limits<std::uint32_t>::max();
         position = endOfLine(string, position))
        ++count;
    return count;
}

Range rangeForLineNumber(const QString& string, std::int32_t lineNumber)
{
    std::int32_t line = 0;
    for (qsizetype position = 0; position < string.size() && line <= lineNumber; ++line) {
        const qsizetype end = endOfLine(string, position);
        if (line == lineNumber)
            return Range{std::size_t(position), std::size_t(end - position)};
        position = end;
    }
    return NotFoundRange;
}

Range rangeOfString(const QString& string, const QString& target, platform::StringSearchOptions options, Range range,
                    ZRSearchKind kind)
{
    const Range found = platform::rangeOfString(string, target, options, range);
    const std::size_t length = std::size_t(string.size());
    switch (kind) {
    case ZRSearchKind::AtStart:
        return found.location == 0 ? found : NotFoundRange;
    case ZRSearchKind::AtEnd:
        return !found.isNotFound() && found.end() == length ? found : NotFoundRange;
    case ZRSearchKind::Anywhere:
        return found;
    case ZRSearchKind::Absent:
        return found.isNotFound() ? Range{0, length} : NotFoundRange;
    case ZRSearchKind::WholeString:
        return found.location == 0 && found.length == length ? found : NotFoundRange;
    }
    platform::Exception::raise(platform::Exception::InternalInconsistency,
                               platform::format("Illegal value for search kind (%d)", kind));
}

bool zr_conformsToUTI(const QString& string, const QString& uti)
{
    return platform::TypeIdentifier::conformsTo(string, uti);
}

QStringList stringsBySeparatingAtCharactersInSet(const QString& string, const CharacterSetPredicate& set)
{
    if (string.isEmpty())
        return {QStringLiteral("")};
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 1; i < string.size(); ++i) {
        if (set(string[i])) {
            pieces.append(string.mid(start, i - start));
            start = i;
        }
    }
    pieces.append(string.mid(start));
    return pieces;
}

QString substringUpToString(const QString& string, const QString& separator, QString* remainingString)
{
    const Range found = platform::rangeOfString(string, separator, {}, fullRange(string));
    if (found.isNotFound()) {
        if (remainingString)
            *remainingString = QString();
        return {};
    }
    if (remainingString)
        *remainingString = nonNull(string.mid(qsizetype(found.end())));
    return nonNull(string.left(qsizetype(found.location)));
}

QString stringByReplacingPercentEscapes(const QString& string)
{
    QString result;
    result.reserve(string.size());
    QByteArray escaped;
    // Each run of escapes must be whole UTF-8 on its own.
    const auto decodeRun = [&]() {
        if (escaped.isEmpty())
            return true;
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString text = decoder.decode(escaped);
        escaped.clear();
        if (decoder.hasError())
            return false;
        result += text;
        return true;
    };
    for (qsizetype i = 0; i < string.size();) {
        if (string[i] != u'%') {
            if (!decodeRun())
                return {};
            result += string[i++];
            continue;
        }
        if (i + 2 >= string.size())
            return {};
        const int high = platform::hexDigitValue(string[i + 1]);
        const int low = platform::hexDigitValue(string[i + 2]);
        if (high < 0 || low < 0)
            return {};
        const int byte = high << 4 | low;
        escaped.append(char(byte));
        i += 3;
    }
    if (!decodeRun())
        return {};
    return nonNull(result);
}

platform::ValueDictionary parseQueryString(const QString& string)
{
    platform::ValueDictionary dictionary;
    for (const QString& piece : string.split(u'&')) {
        QString value;
        const QString key = substringUpToString(piece, QStringLiteral("="), &value);
        if (!key.isNull())
            dictionary[key] = platform::Value(value);
    }
    return dictionary;
}

bool isEqualCaseInsensitive(const QString& string, const QString& other)
{
    return comparableText(string, true) == comparableText(other, true);
}

bool isEqualCaseInsensitiveToValue(const QString& string, const platform::Value& other)
{
    return other.isString() && isEqualCaseInsensitive(string, other.string());
}

platform::ComparisonResult numericCompare(const QString& string, const QString& other)
{
    return compareNumerically(string, other, false);
}

platform::ComparisonResult numericCaseInsensitiveCompare(const QString& string, const QString& other)
{
    return compareNumerically(string, other, true);
}

// ---- Changing a string

void appendCharacter(QString& string, QChar character)
{
    string.append(character);
}

void deleteLastCharacter(QString& string)
{
    if (!string.isEmpty())
        string.chop(1);
}
