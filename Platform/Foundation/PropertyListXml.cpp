// XML property lists: the writer, and the text forms of scalars for the
// streaming reader (PropertyListReader.cpp).
//
// Read with our own reader rather than libplist 2.2, whose XML reader takes
// malformed content silently (a date or number it cannot parse becomes 0, a
// dictionary key without a value is dropped, bad base64 becomes empty data) and
// keeps dates as 32-bit seconds, so dates before 1933 or after 2069 come back
// wrong. Here anything malformed fails the whole read.

#include "Platform/Foundation/PropertyList_p.h"
#include "Platform/Foundation/PropertyListReader.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace platform::plistdetail {
namespace {

constexpr std::int64_t SecondsPerDay = 86400;
// Days from 1970-01-01 to 2001-01-01.
constexpr std::int64_t ReferenceDateDays = 11323;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t* year, unsigned* month, unsigned* day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<std::int64_t>(yoe) + era * 400 + (*month <= 2);
}

bool isLeapYear(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(std::int64_t y, unsigned m)
{
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// "2010-01-01T00:00:00Z", optionally with a fraction of a second before the Z.
bool parseDateText(QByteArrayView text, Date* date)
{
    const QByteArrayView s = text.trimmed();
    const auto digits = [&s](qsizetype from, qsizetype count, unsigned* out) {
        unsigned v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            if (i >= s.size() || s[i] < '0' || s[i] > '9')
                return false;
            v = v * 10 + static_cast<unsigned>(s[i] - '0');
        }
        *out = v;
        return true;
    };
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (s.size() < 20 || !digits(0, 4, &year) || s[4] != '-' || !digits(5, 2, &month) || s[7] != '-'
        || !digits(8, 2, &day) || s[10] != 'T' || !digits(11, 2, &hour) || s[13] != ':'
        || !digits(14, 2, &minute) || s[16] != ':' || !digits(17, 2, &second))
        return false;
    double fraction = 0.0;
    qsizetype end = 19;
    if (s[end] == '.') {
        qsizetype i = end + 1;
        double scale = 0.1;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            fraction += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == end + 1)
            return false;
        end = i;
    }
    if (end != s.size() - 1 || s[end] != 'Z')
        return false;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return false;
    const std::int64_t days = daysFromCivil(year, month, day) - ReferenceDateDays;
    const std::int64_t seconds = days * SecondsPerDay + hour * 3600 + minute * 60 + second;
    *date = Date(static_cast<double>(seconds) + fraction);
    return true;
}

// Whole seconds, rounded down so that the text names the second the date falls in.
bool formatDate(Date date, QByteArray* out)
{
    // Years 0 to 9999, the four digits of the form. The calendar is the proleptic
    // Gregorian one, so the reference platform's "distant past" (year 1 of the
    // Julian calendar) reads 0000-12-30, as its own files have it.
    static const double first = static_cast<double>((daysFromCivil(0, 1, 1) - ReferenceDateDays) * SecondsPerDay);
    static const double last = static_cast<double>((daysFromCivil(10000, 1, 1) - ReferenceDateDays) * SecondsPerDay);
    const double seconds = std::floor(date.timeIntervalSinceReferenceDate());
    if (!std::isfinite(seconds) || seconds < first || seconds >= last)
        return false;
    const auto whole = static_cast<std::int64_t>(seconds);
    std::int64_t days = whole / SecondsPerDay;
    std::int64_t rest = whole % SecondsPerDay;
    if (rest < 0) {
        rest += SecondsPerDay;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days + ReferenceDateDays, &year, &month, &day);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(year), month,
                  day, static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    *out = QByteArray(text);
    return true;
}

// Decimal with an optional sign, or hexadecimal after "0x"; nothing else.
bool parseIntegerText(QByteArrayView text, Value* value)
{
    const QByteArrayView s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    unsigned base = 10;
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == s.size())
        return false;
    std::uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / base)
            return false;
        magnitude = magnitude * base + digit;
    }
    constexpr auto int64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > int64Max + 1)
            return false;
        *value = Value::integer(static_cast<std::int64_t>(0 - magnitude));
    } else {
        *value = magnitude > int64Max ? Value::unsignedInteger(magnitude)
                                      : Value::integer(static_cast<std::int64_t>(magnitude));
    }
    return true;
}

bool parseRealText(QByteArrayView text, double* value)
{
    // Text with nothing to trim and no capitals (nearly all) is read where it
    // stands; other text as a trimmed lower-case copy.
    const auto asIs = [](QByteArrayView t) {
        // The blanks trimmed() takes away.
        const auto blank = [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        };
        if (t.isEmpty() || blank(t.front()) || blank(t.back()))
            return false;
        return std::none_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    };
    const bool plain = asIs(text);
    QByteArray lowered;
    if (!plain)
        lowered = text.trimmed().toByteArray().toLower();
    const QByteArrayView s = plain ? text : QByteArrayView(lowered);
    if (s == "nan") {
        *value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    for (const char* name : {"inf", "+inf", "infinity", "+infinity", "-inf", "-infinity"}) {
        if (s == name) {
            *value = name[0] == '-' ? -std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::infinity();
            return true;
        }
    }
    if (s.isEmpty() || s.contains('n') || s.contains('i'))  // no "nan" or "inf" spellings inside
        return false;
    bool ok = false;
    *value = s.toDouble(&ok);
    return ok;
}

// Characters XML 1.0 cannot hold, not even as a character reference.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

class XmlWriter
{
public:
    bool write(const Value& value, QByteArray* out, WriteProblem* problem)
    {
        m_out = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                  "<plist version=\"1.0\">\n");
        if (!writeValue(value, 0, 1, problem))
            return false;
        m_out.append("</plist>\n");
        *out = std::move(m_out);
        return true;
    }

private:
    void indent(unsigned level) { m_out.append(static_cast<qsizetype>(level), '\t'); }

    // Escapes what XML would misread: markup characters, and carriage returns,
    // which a reader turns into line feeds.
    bool appendEscaped(const QString& string, WriteProblem* problem)
    {
        QString escaped;
        escaped.reserve(string.size());
        for (qsizetype i = 0; i < string.size(); ++i) {
            const QChar c = string[i];
            char32_t code = c.unicode();
            if (c.isHighSurrogate() && i + 1 < string.size() && string[i + 1].isLowSurrogate()) {
                escaped.append(c);
                escaped.append(string[++i]);
                continue;
            }
            if (c.isSurrogate() || !isXmlCharacter(code)) {
                problem->what = QStringLiteral("a string holding the character U+%1 cannot be written as XML")
                                    .arg(QString::number(static_cast<unsigned>(code), 16).toUpper().rightJustified(4, u'0'));
                return false;
            }
            switch (code) {
            case '&': escaped.append(u"&amp;"); break;
            case '<': escaped.append(u"&lt;"); break;
            case '>': escaped.append(u"&gt;"); break;
            case '\r': escaped.append(u"&#13;"); break;
            default: escaped.append(c);
            }
        }
        m_out.append(escaped.toUtf8());
        return true;
    }

    bool writeValue(const Value& value, unsigned level, unsigned depth, WriteProblem* problem)
    {
        indent(level);
        switch (value.kind()) {
        case Value::Kind::Boolean:
            m_out.append(value.toBool() ? "<true/>\n" : "<false/>\n");
            return true;
        case Value::Kind::Integer:
            m_out.append("<integer>");
            m_out.append(isSigned(value.integerKind()) ? QByteArray::number(value.toInt64())
                                                       : QByteArray::number(value.toUInt64()));
            m_out.append("</integer>\n");
            return true;
        case Value::Kind::Float:
        case Value::Kind::Double: {
            // Floats are written as the double they widen to, so the value read back is the same.
            const double real = value.toDouble();
            m_out.append("<real>");
            if (std::isnan(real))
                m_out.append("nan");
            else if (std::isinf(real))
                m_out.append(real > 0 ? "+infinity" : "-infinity");
            else if (real == 0)
                m_out.append(std::signbit(real) ? "-0" : "0");
            else
                m_out.append(QByteArray::number(real, 'g', QLocale::FloatingPointShortest));
            m_out.append("</real>\n");
            return true;
        }
        case Value::Kind::Date: {
            QByteArray text;
            if (!formatDate(value.toDate(), &text)) {
                problem->what = QStringLiteral("a date outside the years 0 to 9999 cannot be written as XML");
                return false;
            }
            m_out.append("<date>" + text + "</date>\n");
            return true;
        }
        case Value::Kind::String:
            m_out.append("<string>");
            if (!appendEscaped(value.string(), problem))
                return false;
            m_out.append("</string>\n");
            return true;
        case Value::Kind::Data: {
            const QByteArray base64 = value.toData().toBase64();
            if (base64.isEmpty()) {
                m_out.append("<data></data>\n");
                return true;
            }
            m_out.append("<data>\n");
            constexpr qsizetype LineLength = 68;
            for (qsizetype i = 0; i < base64.size(); i += LineLength) {
                indent(level);
                m_out.append(base64.mid(i, LineLength));
                m_out.append('\n');
            }
            indent(level);
            m_out.append("</data>\n");
            return true;
        }
        case Value::Kind::Array:
        case Value::Kind::Dictionary:
            return writeContainer(value, level, depth, problem);
        default:
            problem->what = unwritableKindProblem(value);
            return false;
        }
    }

    bool writeContainer(const Value& value, unsigned level, unsigned depth, WriteProblem* problem)
    {
        if (depth > MaximumDepth) {
            problem->what = QStringLiteral("containers nested deeper than %1 levels cannot be written").arg(MaximumDepth);
            return false;
        }
        const bool isArray = value.isArray();
        if (value.count() == 0) {
            m_out.append(isArray ? "<array/>\n" : "<dict/>\n");
            return true;
        }
        if (isArray) {
            m_out.append("<array>\n");
            const ValueArray& array = value.array();
            for (std::size_t i = 0; i < array.size(); ++i) {
                if (!writeValue(array[i], level + 1, depth + 1, problem)) {
                    problem->path.prepend(QString::number(i));
                    return false;
                }
            }
        } else {
            m_out.append("<dict>\n");
            for (const auto& [key, element] : value.dictionary()) {
                indent(level + 1);
                m_out.append("<key>");
                bool written = appendEscaped(key, problem);
                if (written) {
                    m_out.append("</key>\n");
                    written = writeValue(element, level + 1, depth + 1, problem);
                }
                if (!written) {
                    problem->path.prepend(key);
                    return false;
                }
            }
        }
        indent(level);
        m_out.append(isArray ? "</array>\n" : "</dict>\n");
        return true;
    }

    QByteArray m_out;
};

} // namespace

bool parseXmlInteger(QByteArrayView text, Value* value)
{
    return parseIntegerText(text, value);
}

bool parseXmlReal(QByteArrayView text, double* value)
{
    return parseRealText(text, value);
}

bool parseXmlDate(QByteArrayView text, Date* date)
{
    return parseDateText(text, date);
}

Value readXmlPropertyList(const QByteArray& data, QString* problem)
{
    PropertyListReader reader;
    reader.openData(data);
    Value value;
    if (reader.next() != PropertyListReader::Kind::End)
        value = reader.value();
    if (reader.finish() && value.hasValue())
        return value;
    const ErrorPtr error = reader.error();
    *problem = error ? error->localizedFailureReason() : QStringLiteral("no value");
    return Value();
}

bool writeXmlPropertyList(const Value& value, QByteArray* out, WriteProblem* problem)
{
    return XmlWriter().write(value, out, problem);
}

} // namespace platform::plistdetail
