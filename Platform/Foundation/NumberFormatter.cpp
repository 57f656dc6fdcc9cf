#include "Platform/Foundation/NumberFormatter.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/IcuSupport_p.h"
#include "Platform/Foundation/Logging.h"

#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>

#include <cmath>

namespace platform {

namespace {

// Sections of a pattern, split at each ';' outside quotes.
QStringList splitSections(const QString& pattern)
{
    QStringList sections;
    QString current;
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (c == QLatin1Char(';') && !quoted) {
            sections.append(current);
            current.clear();
            continue;
        }
        current.append(c);
    }
    sections.append(current);
    return sections;
}

bool hasDigitPlaceholder(const QString& section)
{
    bool quoted = false;
    for (const QChar c : section) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && (c.isDigit() || c == QLatin1Char('#') || c == QLatin1Char('@')))
            return true;
    }
    return false;
}

// "'none'" -> "none", "o''clock" -> "o'clock".
QString unquote(const QString& section)
{
    QString text;
    for (qsizetype i = 0; i < section.size(); ++i) {
        if (section[i] != QLatin1Char('\'')) {
            text.append(section[i]);
        } else if (i + 1 < section.size() && section[i + 1] == QLatin1Char('\'')) {
            text.append(QLatin1Char('\''));
            ++i;
        }
    }
    return text;
}

UNumberFormatStyle icuStyle(NumberFormatter::Style style)
{
    switch (style) {
    case NumberFormatter::Style::Currency:
        return UNUM_CURRENCY;
    case NumberFormatter::Style::Percent:
        return UNUM_PERCENT;
    case NumberFormatter::Style::Scientific:
        return UNUM_SCIENTIFIC;
    case NumberFormatter::Style::None:
    case NumberFormatter::Style::Decimal:
        break;
    }
    return UNUM_DECIMAL;
}

QString stylePattern(NumberFormatter::Style style, const icu::Locale& locale)
{
    if (style == NumberFormatter::Style::None)
        return QStringLiteral("#");
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, icuStyle(style), status));
    const auto* decimal = dynamic_cast<const icu::DecimalFormat*>(format.get());
    if (U_FAILURE(status) || !decimal)
        return QStringLiteral("#");
    icu::UnicodeString pattern;
    decimal->toPattern(pattern);
    return icusupport::toQString(pattern);
}

// Parses the whole text; nullopt unless every character was used.
std::optional<icu::Formattable> parseWhole(const icu::DecimalFormat& format, const icu::UnicodeString& text)
{
    icu::Formattable result;
    icu::ParsePosition position(0);
    format.parse(text, result, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() == 0 || position.getIndex() != text.length())
        return std::nullopt;
    return result;
}

// A non-negative whole number from ICU's decimal text ("1.8446744073709551615E+19").
std::optional<quint64> unsignedFromDecimalText(const QByteArray& text)
{
    QByteArray mantissa = text;
    int exponent = 0;
    const qsizetype e = text.indexOf('E');
    if (e >= 0) {
        bool ok = false;
        exponent = text.mid(e + 1).toInt(&ok);
        if (!ok)
            return std::nullopt;
        mantissa = text.left(e);
    }
    const qsizetype point = mantissa.indexOf('.');
    QByteArray digits = mantissa;
    if (point >= 0) {
        digits.remove(point, 1);
        exponent -= static_cast<int>(mantissa.size() - point - 1);
    }
    if (exponent < 0) {
        const QByteArray dropped = digits.right(-exponent);
        if (dropped.count('0') != dropped.size())
            return std::nullopt;
        digits.chop(-exponent);
    } else {
        digits.append(QByteArray(exponent, '0'));
    }
    bool ok = false;
    const quint64 number = digits.toULongLong(&ok);
    return ok ? std::optional<quint64>(number) : std::nullopt;
}

// Whole numbers that fit become integers, the rest doubles.
Value numberValue(const icu::Formattable& number, bool negate)
{
    UErrorCode status = U_ZERO_ERROR;
    if (number.getType() == icu::Formattable::kLong || number.getType() == icu::Formattable::kInt64) {
        const int64_t integer = number.getInt64(status);
        if (!negate)
            return Value::integer(integer);
        if (integer != INT64_MIN)
            return Value::integer(-integer);
    }
    const double real = number.getDouble(status);
    constexpr double TwoTo63 = 9223372036854775808.0;
    if (std::isfinite(real) && real == std::trunc(real)) {
        if (real >= -TwoTo63 && real < TwoTo63) {
            const auto integer = static_cast<int64_t>(real);
            return Value::integer(negate ? -integer : integer);
        }
        // Up to 2^64 - 1, which the double rounds to 2^64.
        if (!negate && real > 0 && real <= 2.0 * TwoTo63) {
            const icu::StringPiece text = const_cast<icu::Formattable&>(number).getDecimalNumber(status);
            if (U_SUCCESS(status)) {
                if (std::optional<quint64> unsignedInteger =
                        unsignedFromDecimalText(QByteArray(text.data(), text.length())))
                    return Value::unsignedInteger(*unsignedInteger);
            }
        }
    }
    return Value(negate ? -real : real);
}

} // namespace

class NumberFormatter::Private
{
public:
    // One section of a three-part pattern: a format, or literal text where the
    // section has no digits.
    struct Section
    {
        std::unique_ptr<icu::DecimalFormat> format;
        QString literal;
    };

    Style style = Style::None;
    std::optional<QString> pattern; // set explicitly; else the style's
    QString localeIdentifier;
    std::optional<bool> grouping;
    std::optional<int> groupingSize;
    std::optional<int> minimumFractionDigits;
    std::optional<int> maximumFractionDigits;
    RoundingMode roundingMode = RoundingMode::HalfEven;

    // Built on first use; dropped on any change.
    mutable bool built = false;
    mutable std::unique_ptr<icu::DecimalFormat> positive; // null when the pattern is unusable
    mutable std::optional<Section> zero;
    mutable std::optional<Section> negative;

    void invalidate()
    {
        built = false;
        positive.reset();
        zero.reset();
        negative.reset();
    }

    void clearOverrides()
    {
        grouping.reset();
        groupingSize.reset();
        minimumFractionDigits.reset();
        maximumFractionDigits.reset();
    }

    icu::Locale locale() const { return icusupport::locale(localeIdentifier, LocaleCategory::Numeric); }

    QString effectivePattern() const { return pattern ? *pattern : stylePattern(style, locale()); }

    // Grouping, fractions and rounding set on the formatter apply to every
    // section but the zero section, which shows zero as written.
    std::unique_ptr<icu::DecimalFormat> makeFormat(const QString& text, const icu::Locale& locale,
                                                   bool applySettings = true) const
    {
        UErrorCode status = U_ZERO_ERROR;
        auto* symbols = new icu::DecimalFormatSymbols(locale, status);
        auto format = std::make_unique<icu::DecimalFormat>(icusupport::toUnicode(text), symbols, status);
        if (U_FAILURE(status)) {
            qCWarning(lcFoundation) << "Unusable number format" << text << u_errorName(status);
            return nullptr;
        }
        if (!applySettings)
            return format;
        if (grouping)
            format->setGroupingUsed(*grouping);
        if (groupingSize)
            format->setGroupingSize(*groupingSize);
        if (minimumFractionDigits)
            format->setMinimumFractionDigits(*minimumFractionDigits);
        if (maximumFractionDigits)
            format->setMaximumFractionDigits(*maximumFractionDigits);
        format->setRoundingMode(static_cast<icu::DecimalFormat::ERoundingMode>(roundingMode));
        return format;
    }

    // An empty section gives nullopt: the first section serves instead.
    std::optional<Section> makeSection(const QString& text, const icu::Locale& locale, bool applySettings) const
    {
        if (text.isEmpty())
            return std::nullopt;
        Section section;
        if (hasDigitPlaceholder(text))
            section.format = makeFormat(text, locale, applySettings);
        else
            section.literal = unquote(text);
        return section;
    }

    bool build() const
    {
        if (built)
            return positive != nullptr;
        built = true;
        const icu::Locale locale = this->locale();
        const QString pattern = effectivePattern();
        const QStringList sections = splitSections(pattern);
        if (sections.size() <= 2) {
            positive = makeFormat(pattern, locale);
        } else {
            if (sections.size() > 3)
                qCWarning(lcFoundation) << "Number format with more than three sections" << pattern;
            positive = makeFormat(sections[0], locale);
            zero = makeSection(sections[1], locale, false);
            negative = makeSection(sections[2], locale, true);
        }
        return positive != nullptr;
    }

    static QString formatSection(const Section& section, const icu::Formattable& magnitude)
    {
        if (!section.format)
            return section.literal;
        icu::UnicodeString text;
        UErrorCode status = U_ZERO_ERROR;
        section.format->format(magnitude, text, status);
        return U_SUCCESS(status) ? icusupport::toQString(text) : QString();
    }

    QString formatDouble(double number) const
    {
        if (!build())
            return {};
        if (number == 0 && zero)
            return formatSection(*zero, icu::Formattable(0.0));
        if (number < 0 && negative)
            return formatSection(*negative, icu::Formattable(-number));
        icu::UnicodeString text;
        positive->format(number, text);
        return icusupport::toQString(text);
    }

    // An integer as decimal digits, so that every 64-bit value shows exactly.
    QString formatInteger(const QByteArray& digits, bool isNegative) const
    {
        if (!build())
            return {};
        UErrorCode status = U_ZERO_ERROR;
        if (digits == "0" && zero)
            return formatSection(*zero, icu::Formattable(0.0));
        if (isNegative && negative) {
            const icu::Formattable magnitude(icu::StringPiece(digits.constData(), digits.size()), status);
            return U_SUCCESS(status) ? formatSection(*negative, magnitude) : QString();
        }
        const QByteArray signedDigits = isNegative ? "-" + digits : digits;
        icu::UnicodeString text;
        positive->format(icu::StringPiece(signedDigits.constData(), signedDigits.size()), text, nullptr, status);
        return U_SUCCESS(status) ? icusupport::toQString(text) : QString();
    }
};

// What a stored description may set by name.
const Class& NumberFormatter::staticClass()
{
    using F = NumberFormatter;
    static const Class cls(ClassBuilder<F>(QStringLiteral("NumberFormatter"))
                               .factory()
                               .attribute<&F::format, &F::setFormat>(QStringLiteral("format"))
                               .attribute<&F::numberStyle, &F::setNumberStyle>(QStringLiteral("numberStyle"))
                               .attribute<&F::localeIdentifier, &F::setLocale>(QStringLiteral("localeIdentifier"))
                               .attribute<&F::usesGroupingSeparator, &F::setUsesGroupingSeparator>(QStringLiteral("usesGroupingSeparator"))
                               .attribute<&F::groupingSize, &F::setGroupingSize>(QStringLiteral("groupingSize"))
                               .attribute<&F::minimumFractionDigits, &F::setMinimumFractionDigits>(QStringLiteral("minimumFractionDigits"))
                               .attribute<&F::maximumFractionDigits, &F::setMaximumFractionDigits>(QStringLiteral("maximumFractionDigits"))
                               .attribute<&F::roundingMode, &F::setRoundingMode>(QStringLiteral("roundingMode")));
    return cls;
}
PLATFORM_REGISTER_CLASS(NumberFormatter);

NumberFormatter::NumberFormatter() : d(std::make_unique<Private>())
{
}

NumberFormatter::NumberFormatter(const QString& format, const QString& localeIdentifier) : NumberFormatter()
{
    d->pattern = format;
    d->localeIdentifier = localeIdentifier;
}

NumberFormatter::~NumberFormatter() = default;

QString NumberFormatter::format() const
{
    return d->effectivePattern();
}

void NumberFormatter::setFormat(const QString& pattern)
{
    d->pattern = pattern;
    d->clearOverrides();
    d->invalidate();
}

NumberFormatter::Style NumberFormatter::numberStyle() const
{
    return d->style;
}

void NumberFormatter::setNumberStyle(Style style)
{
    d->style = style;
    d->pattern.reset();
    d->clearOverrides();
    d->invalidate();
}

QString NumberFormatter::localeIdentifier() const
{
    return icusupport::effectiveLocaleIdentifier(d->localeIdentifier, LocaleCategory::Numeric);
}

void NumberFormatter::setLocale(const QString& identifier)
{
    d->localeIdentifier = identifier;
    d->invalidate();
}

bool NumberFormatter::usesGroupingSeparator() const
{
    return d->build() && d->positive->isGroupingUsed();
}

void NumberFormatter::setUsesGroupingSeparator(bool uses)
{
    d->grouping = uses;
    d->invalidate();
}

int NumberFormatter::groupingSize() const
{
    return d->build() ? d->positive->getGroupingSize() : 0;
}

void NumberFormatter::setGroupingSize(int size)
{
    d->groupingSize = size;
    d->invalidate();
}

int NumberFormatter::minimumFractionDigits() const
{
    return d->build() ? d->positive->getMinimumFractionDigits() : 0;
}

void NumberFormatter::setMinimumFractionDigits(int digits)
{
    d->minimumFractionDigits = digits;
    d->invalidate();
}

int NumberFormatter::maximumFractionDigits() const
{
    return d->build() ? d->positive->getMaximumFractionDigits() : 0;
}

void NumberFormatter::setMaximumFractionDigits(int digits)
{
    d->maximumFractionDigits = digits;
    d->invalidate();
}

NumberFormatter::RoundingMode NumberFormatter::roundingMode() const
{
    return d->roundingMode;
}

void NumberFormatter::setRoundingMode(RoundingMode mode)
{
    d->roundingMode = mode;
    d->invalidate();
}

QString NumberFormatter::stringFromNumber(double number) const
{
    return d->formatDouble(number);
}

QString NumberFormatter::stringFromNumber(const Value& number) const
{
    switch (number.kind()) {
    case Value::Kind::Boolean:
        return d->formatInteger(number.toBool() ? "1" : "0", false);
    case Value::Kind::Integer:
        if (isSigned(number.integerKind())) {
            QByteArray digits = QByteArray::number(static_cast<qint64>(number.toInt64()));
            const bool isNegative = digits.startsWith('-');
            if (isNegative)
                digits.remove(0, 1);
            return d->formatInteger(digits, isNegative);
        }
        return d->formatInteger(QByteArray::number(static_cast<quint64>(number.toUInt64())), false);
    case Value::Kind::Float:
    case Value::Kind::Double:
        return d->formatDouble(number.toDouble());
    default:
        return {};
    }
}

std::optional<Value> NumberFormatter::numberFromString(const QString& string) const
{
    if (!d->build() || string.isEmpty())
        return std::nullopt;
    const icu::UnicodeString text = icusupport::toUnicode(string);
    if (std::optional<icu::Formattable> number = parseWhole(*d->positive, text))
        return numberValue(*number, false);
    if (d->zero) {
        if (!d->zero->format) {
            if (string == d->zero->literal)
                return Value::integer(0);
        } else if (std::optional<icu::Formattable> number = parseWhole(*d->zero->format, text)) {
            UErrorCode status = U_ZERO_ERROR;
            if (number->getDouble(status) == 0)
                return Value::integer(0);
        }
    }
    if (d->negative && d->negative->format) {
        if (std::optional<icu::Formattable> number = parseWhole(*d->negative->format, text))
            return numberValue(*number, true);
    }
    return std::nullopt;
}

QString NumberFormatter::stringForObjectValue(const Value& value) const
{
    return stringFromNumber(value);
}

bool NumberFormatter::getObjectValue(Value* object, const QString& string, QString* errorDescription) const
{
    const std::optional<Value> number = numberFromString(string);
    if (!number) {
        if (errorDescription)
            *errorDescription = QStringLiteral("The value \u201C%1\u201D is invalid.").arg(string);
        return false;
    }
    if (object)
        *object = *number;
    return true;
}

} // namespace platform
