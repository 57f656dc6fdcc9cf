#include "Platform/Foundation/Format.h"

#include "Platform/Foundation/Logging.h"
#include "Platform/Foundation/Object.h"

#include <QtCore/QDebug>

#include <locale.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace platform {

// ---- arguments

void FormatArgument::setSigned(std::int64_t value, unsigned bits) noexcept
{
    m_kind = Kind::Signed;
    m_bits = static_cast<std::uint8_t>(bits);
    m_signed = value;
}

void FormatArgument::setUnsigned(std::uint64_t value, unsigned bits) noexcept
{
    m_kind = Kind::Unsigned;
    m_bits = static_cast<std::uint8_t>(bits);
    m_unsigned = value;
}

void FormatArgument::setObject(std::shared_ptr<const Object> object) noexcept
{
    // get(), not the owner: a reference that does not own is still an object.
    if (!object.get())
        return;
    m_kind = Kind::Object;
    m_object = std::move(object);
}

FormatArgument::FormatArgument(QChar character) noexcept
{
    m_kind = Kind::Character;
    m_unsigned = character.unicode();
}

FormatArgument::FormatArgument(const char* text) noexcept
{
    m_kind = Kind::CString;
    m_cString = text;
}

FormatArgument::FormatArgument(const unsigned char* text) noexcept
    : FormatArgument(reinterpret_cast<const char*>(text))
{
}

FormatArgument::FormatArgument(const char16_t* text)
{
    if (!text)
        return;
    m_kind = Kind::String;
    m_string = QStringView(text).toString();
}

FormatArgument::FormatArgument(const std::string& text) : FormatArgument(std::string_view(text)) {}

FormatArgument::FormatArgument(std::string_view text)
{
    m_kind = Kind::String;
    m_string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

FormatArgument::FormatArgument(const QString& text) noexcept
{
    m_kind = Kind::String;
    m_string = text;
}

FormatArgument::FormatArgument(QString&& text) noexcept
{
    m_kind = Kind::String;
    m_string = std::move(text);
}

FormatArgument::FormatArgument(QStringView text) : FormatArgument(text.toString()) {}
FormatArgument::FormatArgument(QLatin1String text) : FormatArgument(QString(text)) {}

FormatArgument::FormatArgument(const QStringList& strings)
{
    ValueArray array;
    array.reserve(static_cast<std::size_t>(strings.size()));
    for (const QString& s : strings)
        array.emplace_back(s);
    m_kind = Kind::Value;
    m_value = Value(std::move(array));
}

FormatArgument::FormatArgument(const QByteArray& bytes)
{
    m_kind = Kind::Bytes;
    m_value = Value(bytes);
}

FormatArgument::FormatArgument(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::None:
        break;
    case Value::Kind::Boolean:
        setSigned(value.toBool() ? 1 : 0, 8);
        break;
    case Value::Kind::Integer: {
        unsigned bits = 64;
        switch (value.integerKind()) {
        case IntegerKind::Int8:
        case IntegerKind::UInt8: bits = 8; break;
        case IntegerKind::Int16:
        case IntegerKind::UInt16: bits = 16; break;
        case IntegerKind::Int32:
        case IntegerKind::UInt32: bits = 32; break;
        default: break;
        }
        if (isSigned(value.integerKind()))
            setSigned(value.toInt64(), bits);
        else
            setUnsigned(value.toUInt64(), bits);
        break;
    }
    case Value::Kind::Float:
    case Value::Kind::Double:
        m_kind = Kind::Real;
        m_bits = value.kind() == Value::Kind::Float ? 32 : 64;
        m_real = value.toDouble();
        break;
    case Value::Kind::String:
        m_kind = Kind::String;
        m_string = value.string();
        break;
    case Value::Kind::Data:
        m_kind = Kind::Bytes;
        m_value = value;
        break;
    case Value::Kind::Object:
        setObject(value.object());
        break;
    default:
        m_kind = Kind::Value;
        m_value = value;
        break;
    }
}

FormatArgument::FormatArgument(Date date) : FormatArgument(Value(date)) {}
FormatArgument::FormatArgument(const ValueArray& array) : FormatArgument(Value(array)) {}
FormatArgument::FormatArgument(const ValueDictionary& dictionary) : FormatArgument(Value(dictionary)) {}
FormatArgument::FormatArgument(const ValueSet& set) : FormatArgument(Value(set)) {}

FormatArgument::FormatArgument(const void* pointer) noexcept
{
    m_kind = Kind::Pointer;
    m_pointer = pointer;
}

FormatArgument::FormatArgument(FourCharCode code) noexcept
{
    m_kind = Kind::Code;
    m_unsigned = code.value();
}

// ---- formatting

namespace {

// Larger widths and numeric precisions are a mistake, not a request for
// megabytes of blanks or digits.
constexpr int MaximumWidth = 100000;

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// snprintf in the C locale, whatever the thread's or process's locale is.
QString printC(const char* spec, ...)
{
    const locale_t c = cLocale();
    const locale_t previous = c ? uselocale(c) : locale_t(0);
    va_list arguments;
    va_start(arguments, spec);
    va_list again;
    va_copy(again, arguments);
    char small[128];
    const int length = std::vsnprintf(small, sizeof small, spec, arguments);
    QString result;
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
        result = QString::fromLatin1(small, length);
    } else if (length >= 0) {
        QByteArray large(length + 1, Qt::Uninitialized);
        std::vsnprintf(large.data(), static_cast<std::size_t>(length) + 1, spec, again);
        result = QString::fromLatin1(large.constData(), length);
    }
    va_end(again);
    va_end(arguments);
    if (c)
        uselocale(previous);
    return result;
}

// A number's description as platform::Value gives it, in the C locale.
QString describeReal(double value, int digits)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return printC("%.*g", digits, value);
}

qsizetype codePointCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString firstCodePoints(const QString& text, qsizetype count)
{
    qsizetype i = 0;
    for (qsizetype n = 0; n < count && i < text.size(); ++n) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++i;
    }
    return i >= text.size() ? text : text.left(i);
}

// A C string read as UTF-8. With a precision, at most that many bytes are
// read, as C's printf does: "%.4s" is how a four-byte code without a
// terminating NUL is printed, and the byte after it may not be readable. A
// character cut off at the end decodes as U+FFFD.
QString decodeCString(const char* text, int maximum)
{
    if (maximum < 0)
        return QString::fromUtf8(text);
    const std::size_t length = strnlen(text, static_cast<std::size_t>(maximum));
    // A sequence the precision cut short is one replacement character, not one per byte.
    std::size_t lead = length;
    while (lead > 0 && length - lead < 3 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        const auto byte = static_cast<unsigned char>(text[lead - 1]);
        const std::size_t size = byte >= 0xF0 && byte < 0xF5 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 1;
        if (size > 1 && length - (lead - 1) < size)
            return QString::fromUtf8(text, static_cast<qsizetype>(lead - 1)) + QChar(QChar::ReplacementCharacter);
    }
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

struct Spec {
    bool leftAlign = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zeroPad = false;
    int width = -1;
    int precision = -1;
    unsigned lengthBits = 0;  // 0 when no length modifier was written
    char conversion = 0;      // as C spells it
    char written = 0;         // as the format spells it
};

// An integer argument as 64 bits (signed ones sign-extended) and its width.
struct Integer {
    std::uint64_t bits = 0;
    unsigned width = 64;
};

} // namespace

struct FormatWriter {
    using Kind = FormatArgument::Kind;

    const QString& format;
    const std::vector<FormatArgument>& arguments;
    QString out;
    std::size_t sequential = 0;  // arguments taken without N$

    void run();

    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
    int readNumber(qsizetype& i) const;
    std::optional<std::size_t> readPosition(qsizetype& i) const;
    const FormatArgument* take(std::optional<std::size_t> position, std::size_t& number);
    std::optional<int> starValue(std::optional<std::size_t> position, const Spec& spec);

    static const char* kindName(const FormatArgument& a);
    static std::optional<Integer> integerOf(const FormatArgument& a);
    static std::optional<double> realOf(const FormatArgument& a);
    static std::optional<std::uint64_t> codePointOf(const FormatArgument& a);
    static std::optional<std::uint64_t> addressOf(const FormatArgument& a);
    static QString textOf(const FormatArgument& a, int precision, bool forS);

    void writeText(QString text, const Spec& spec, bool cut);
    void pad(QString& text, const Spec& spec);
    void writeInteger(const Integer& integer, const Spec& spec);
    void writeReal(double value, const Spec& spec);
    void writeMismatch(const FormatArgument& a, std::size_t number, const Spec& spec);
    void warnMissing(std::size_t number, const Spec& spec);
};

int FormatWriter::readNumber(qsizetype& i) const
{
    int value = 0;
    while (i < format.size() && isDigit(format[i])) {
        if (value < 1000000000 / 10)
            value = value * 10 + (format[i].unicode() - u'0');
        else
            value = 1000000000;
        ++i;
    }
    return value;
}

// "N$" at i: the argument number N (0 when N is 0, which names no argument).
std::optional<std::size_t> FormatWriter::readPosition(qsizetype& i) const
{
    qsizetype j = i;
    const int number = readNumber(j);
    if (j == i || j >= format.size() || format[j] != u'$')
        return std::nullopt;
    i = j + 1;
    return static_cast<std::size_t>(number);
}

const FormatArgument* FormatWriter::take(std::optional<std::size_t> position, std::size_t& number)
{
    number = position ? *position : ++sequential;
    if (number == 0 || number > arguments.size())
        return nullptr;
    return &arguments[number - 1];
}

std::optional<int> FormatWriter::starValue(std::optional<std::size_t> position, const Spec& spec)
{
    std::size_t number = 0;
    const FormatArgument* a = take(position, number);
    if (!a) {
        warnMissing(number, spec);
        return std::nullopt;
    }
    const bool isNumber = a->m_kind == Kind::Signed || a->m_kind == Kind::Unsigned || a->m_kind == Kind::Real;
    const std::optional<Integer> integer = isNumber ? integerOf(*a) : std::nullopt;
    if (!integer) {
        qCWarning(lcFoundation).nospace().noquote() << "Format \"" << format << "\": argument " << number << " ("
                                                    << kindName(*a) << ") is no width or precision";
        return std::nullopt;
    }
    if (a->m_kind == Kind::Unsigned && integer->bits > static_cast<std::uint64_t>(INT_MAX))
        return INT_MAX;
    const auto value = static_cast<std::int64_t>(integer->bits);
    return static_cast<int>(std::clamp<std::int64_t>(value, -INT_MAX, INT_MAX));
}

const char* FormatWriter::kindName(const FormatArgument& a)
{
    switch (a.m_kind) {
    case Kind::Nil: return "nil";
    case Kind::Signed:
    case Kind::Unsigned: return "integer";
    case Kind::Real: return "real";
    case Kind::Character: return "character";
    case Kind::CString:
    case Kind::String: return "string";
    case Kind::Bytes: return "data";
    case Kind::Value: return a.m_value.kindName();
    case Kind::Object: return "object";
    case Kind::Pointer: return "pointer";
    case Kind::Code: return "four-character code";
    }
    return "?";
}

std::optional<Integer> FormatWriter::integerOf(const FormatArgument& a)
{
    switch (a.m_kind) {
    case Kind::Nil:
        return Integer{0, 64};
    case Kind::Signed:
        return Integer{static_cast<std::uint64_t>(a.m_signed), a.m_bits};
    case Kind::Unsigned:
        return Integer{a.m_unsigned, a.m_bits};
    case Kind::Real: {
        // Toward zero, as a C cast, but clamped instead of undefined.
        const double d = a.m_real;
        if (std::isnan(d))
            return Integer{0, 64};
        if (d >= 9.2233720368547758e18 && d < 1.8446744073709552e19)
            return Integer{static_cast<std::uint64_t>(d), 64};
        if (d >= 9.2233720368547758e18)
            return Integer{~std::uint64_t(0), 64};
        if (d <= -9.2233720368547758e18)
            return Integer{static_cast<std::uint64_t>(INT64_MIN), 64};
        return Integer{static_cast<std::uint64_t>(static_cast<std::int64_t>(d)), 64};
    }
    case Kind::Character:
    case Kind::Code:
        return Integer{a.m_unsigned, 32};
    case Kind::Pointer:
    case Kind::Object:
        return Integer{*addressOf(a), 64};
    case Kind::CString:  // text, whose address is no number anyone meant
    case Kind::String:
    case Kind::Bytes:
    case Kind::Value:
        break;
    }
    return std::nullopt;
}

std::optional<double> FormatWriter::realOf(const FormatArgument& a)
{
    switch (a.m_kind) {
    case Kind::Nil:
        return 0.0;
    case Kind::Signed:
        return static_cast<double>(a.m_signed);
    case Kind::Unsigned:
    case Kind::Character:
    case Kind::Code:
        return static_cast<double>(a.m_unsigned);
    case Kind::Real:
        return a.m_real;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint64_t> FormatWriter::codePointOf(const FormatArgument& a)
{
    switch (a.m_kind) {
    case Kind::Nil:
        return 0;
    case Kind::Signed:
        // A negative char is a byte of text, as C's %c reads it.
        if (a.m_bits == 8 && a.m_signed < 0)
            return static_cast<std::uint64_t>(a.m_signed) & 0xFF;
        return static_cast<std::uint64_t>(a.m_signed);
    case Kind::Unsigned:
    case Kind::Character:
    case Kind::Code:
        return a.m_unsigned;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint64_t> FormatWriter::addressOf(const FormatArgument& a)
{
    switch (a.m_kind) {
    case Kind::Nil:
        return 0;
    case Kind::CString:
        return reinterpret_cast<std::uintptr_t>(a.m_cString);
    case Kind::Pointer:
        return reinterpret_cast<std::uintptr_t>(a.m_pointer);
    case Kind::Object:
        return reinterpret_cast<std::uintptr_t>(a.m_object.get());
    case Kind::Signed:
    case Kind::Unsigned:
    case Kind::Character:
    case Kind::Code:
        return integerOf(a)->bits;
    default:
        return std::nullopt;
    }
}

// The argument as %@ prints it (with `forS`, as %s does). `precision` bounds
// how much of a C string is read.
QString FormatWriter::textOf(const FormatArgument& a, int precision, bool forS)
{
    switch (a.m_kind) {
    case Kind::Nil:
        return QStringLiteral("(null)");
    case Kind::Signed:
        return QString::number(a.m_signed);
    case Kind::Unsigned:
        return QString::number(a.m_unsigned);
    case Kind::Real:
        return describeReal(a.m_real, a.m_bits == 32 ? 7 : 16);
    case Kind::Character:
        return a.m_unsigned == 0 ? QString() : QString(QChar(static_cast<char16_t>(a.m_unsigned)));
    case Kind::CString:
        return a.m_cString ? decodeCString(a.m_cString, precision) : QStringLiteral("(null)");
    case Kind::String:
        return a.m_string;
    case Kind::Bytes:
        if (forS) {
            const QByteArray bytes = a.m_value.toData();
            const qsizetype end = bytes.indexOf('\0');
            return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
        }
        return a.m_value.description();
    case Kind::Value:
        return a.m_value.description();
    case Kind::Object:
        return a.m_object->description();
    case Kind::Pointer:
        return a.m_pointer ? addressString(a.m_pointer) : QStringLiteral("(null)");
    case Kind::Code:
        return FourCharCode(static_cast<std::uint32_t>(a.m_unsigned)).description();
    }
    return QString();
}

void FormatWriter::pad(QString& text, const Spec& spec)
{
    if (spec.width <= 0)
        return;
    const qsizetype count = codePointCount(text);
    if (count >= spec.width)
        return;
    const QString fill(spec.width - count, u' ');
    text = spec.leftAlign ? text + fill : fill + text;
}

void FormatWriter::writeText(QString text, const Spec& spec, bool cut)
{
    if (cut && spec.precision >= 0)
        text = firstCodePoints(text, spec.precision);
    pad(text, spec);
    out += text;
}

static std::string cSpec(const Spec& spec, const char* length)
{
    std::string s = "%";
    if (spec.leftAlign)
        s += '-';
    if (spec.plus)
        s += '+';
    if (spec.space)
        s += ' ';
    if (spec.alternate)
        s += '#';
    if (spec.zeroPad)
        s += '0';
    if (spec.width >= 0)
        s += std::to_string(spec.width);
    if (spec.precision >= 0)
        s += '.' + std::to_string(spec.precision);
    s += length;
    s += spec.conversion;
    return s;
}

void FormatWriter::writeInteger(const Integer& integer, const Spec& spec)
{
    const unsigned bits = spec.lengthBits ? spec.lengthBits : std::max(32u, integer.width);
    std::uint64_t raw = integer.bits;
    if (bits < 64)
        raw &= (std::uint64_t(1) << bits) - 1;
    const bool isSignedConversion = spec.conversion == 'd' || spec.conversion == 'i';
    const unsigned shift = 64 - bits;
    const auto value = static_cast<std::int64_t>(raw << shift) >> shift;
    // The plain "%d" and "%u" of most messages need no printf.
    const bool plain = !spec.plus && !spec.space && !spec.alternate && spec.width < 0 && spec.precision < 0;
    if (plain && isSignedConversion) {
        out += QString::number(value);
        return;
    }
    if (plain && spec.conversion == 'u') {
        out += QString::number(raw);
        return;
    }
    const std::string c = cSpec(spec, "ll");
    if (isSignedConversion)
        out += printC(c.c_str(), static_cast<long long>(value));
    else
        out += printC(c.c_str(), static_cast<unsigned long long>(raw));
}

void FormatWriter::writeReal(double value, const Spec& spec)
{
    out += printC(cSpec(spec, "").c_str(), value);
}

void FormatWriter::writeMismatch(const FormatArgument& a, std::size_t number, const Spec& spec)
{
    qCWarning(lcFoundation).nospace().noquote() << "Format \"" << format << "\": argument " << number << " ("
                                                << kindName(a) << ") does not fit %" << QChar(spec.written);
    writeText(textOf(a, -1, false), spec, false);
}

void FormatWriter::warnMissing(std::size_t number, const Spec& spec)
{
    qCWarning(lcFoundation).nospace().noquote() << "Format \"" << format << "\": no argument " << number << " for %"
                                                << QChar(spec.written);
}

void FormatWriter::run()
{
    const qsizetype size = format.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype percent = format.indexOf(u'%', i);
        if (percent < 0) {
            out += QStringView(format).mid(i);
            break;
        }
        out += QStringView(format).mid(i, percent - i);

        Spec spec;
        qsizetype j = percent + 1;
        const std::optional<std::size_t> position = readPosition(j);
        for (; j < size; ++j) {
            const char16_t c = format[j].unicode();
            if (c == u'-')
                spec.leftAlign = true;
            else if (c == u'+')
                spec.plus = true;
            else if (c == u' ')
                spec.space = true;
            else if (c == u'#')
                spec.alternate = true;
            else if (c == u'0')
                spec.zeroPad = true;
            else if (c != u'\'')  // ' asks for grouping, of which the C locale has none
                break;
        }
        bool widthStar = false;
        std::optional<std::size_t> widthPosition;
        if (j < size && format[j] == u'*') {
            ++j;
            widthStar = true;
            widthPosition = readPosition(j);
        } else if (j < size && isDigit(format[j])) {
            spec.width = readNumber(j);
        }
        bool precisionStar = false;
        std::optional<std::size_t> precisionPosition;
        if (j < size && format[j] == u'.') {
            ++j;
            if (j < size && format[j] == u'*') {
                ++j;
                precisionStar = true;
                precisionPosition = readPosition(j);
            } else {
                spec.precision = readNumber(j);
            }
        }
        while (j < size) {
            const char16_t c = format[j].unicode();
            if (c == u'h')
                spec.lengthBits = spec.lengthBits == 16 ? 8 : 16;
            else if (c == u'l' || c == u'q' || c == u'L' || c == u'z' || c == u't' || c == u'j')
                spec.lengthBits = 64;
            else
                break;
            ++j;
        }
        if (j >= size) {
            // An unfinished specifier at the end stays as written.
            out += QStringView(format).mid(percent);
            break;
        }
        const char16_t conversion = format[j].unicode();
        ++j;
        i = j;
        spec.written = conversion < 0x80 ? static_cast<char>(conversion) : '?';
        switch (conversion) {
        case u'D': spec.conversion = 'd'; spec.lengthBits = 64; break;
        case u'U': spec.conversion = 'u'; spec.lengthBits = 64; break;
        case u'O': spec.conversion = 'o'; spec.lengthBits = 64; break;
        case u'd': case u'i': case u'u': case u'o': case u'x': case u'X':
        case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
        case u'c': case u'C': case u's': case u'S': case u'@': case u'p':
            spec.conversion = static_cast<char>(conversion);
            break;
        case u'%':
            out += u'%';
            continue;
        default:
            // Unknown: copied through, taking no argument.
            out += QStringView(format).mid(percent, j - percent);
            continue;
        }

        if (widthStar) {
            if (const std::optional<int> width = starValue(widthPosition, spec)) {
                spec.leftAlign = spec.leftAlign || *width < 0;
                spec.width = std::abs(*width);
            }
        }
        if (precisionStar) {
            if (const std::optional<int> precision = starValue(precisionPosition, spec))
                spec.precision = *precision < 0 ? -1 : *precision;
        }
        if (spec.width > MaximumWidth) {
            qCWarning(lcFoundation).nospace().noquote()
                << "Format \"" << format << "\": width " << spec.width << " cut to " << MaximumWidth;
            spec.width = MaximumWidth;
        }

        std::size_t number = 0;
        const FormatArgument* argument = take(position, number);
        if (!argument) {
            warnMissing(number, spec);
            if (spec.conversion == '@')
                writeText(QStringLiteral("(null)"), spec, true);
            continue;
        }
        const FormatArgument& a = *argument;

        switch (spec.conversion) {
        case '@':
            writeText(textOf(a, spec.precision, false), spec, true);
            break;
        case 's':
        case 'S':
            writeText(textOf(a, spec.precision, true), spec, true);
            break;
        case 'c':
        case 'C':
            if (const std::optional<std::uint64_t> code = codePointOf(a)) {
                const bool valid = *code <= 0x10FFFF && !(*code >= 0xD800 && *code <= 0xDFFF);
                const char32_t character = valid ? static_cast<char32_t>(*code) : U'\uFFFD';
                writeText(*code == 0 ? QString() : QString::fromUcs4(&character, 1), spec, false);
            } else {
                writeMismatch(a, number, spec);
            }
            break;
        case 'p':
            if (const std::optional<std::uint64_t> address = addressOf(a))
                writeText(QStringLiteral("0x") + QString::number(*address, 16), spec, false);
            else
                writeMismatch(a, number, spec);
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            spec.precision = std::min(spec.precision, MaximumWidth);
            if (const std::optional<Integer> integer = integerOf(a))
                writeInteger(*integer, spec);
            else
                writeMismatch(a, number, spec);
            break;
        default:  // reals
            spec.precision = std::min(spec.precision, MaximumWidth);
            if (const std::optional<double> real = realOf(a))
                writeReal(*real, spec);
            else
                writeMismatch(a, number, spec);
            break;
        }
    }
}

QString formatArguments(const QString& format, const std::vector<FormatArgument>& arguments)
{
    FormatWriter writer{format, arguments, QString(), 0};
    writer.out.reserve(format.size() + 16 * static_cast<qsizetype>(arguments.size()));
    writer.run();
    return writer.out;
}

} // namespace platform
