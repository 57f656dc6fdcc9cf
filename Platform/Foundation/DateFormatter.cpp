#include "Platform/Foundation/DateFormatter.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/IcuSupport_p.h"
#include "Platform/Foundation/Logging.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>

namespace platform {

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::Style::None:
        return icu::DateFormat::kNone;
    case DateFormatter::Style::Short:
        return icu::DateFormat::kShort;
    case DateFormatter::Style::Medium:
        return icu::DateFormat::kMedium;
    case DateFormatter::Style::Long:
        return icu::DateFormat::kLong;
    case DateFormatter::Style::Full:
        return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

QString stylePattern(DateFormatter::Style dateStyle, DateFormatter::Style timeStyle, const QString& localeIdentifier)
{
    // ICU has a pattern even for no date and no time; the platform formats nothing.
    if (dateStyle == DateFormatter::Style::None && timeStyle == DateFormatter::Style::None)
        return {};
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icuStyle(dateStyle), icuStyle(timeStyle), icusupport::locale(localeIdentifier, LocaleCategory::Time)));
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format.get());
    if (!simple)
        return {};
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return icusupport::toQString(pattern).replace(QChar(0x202F), QLatin1Char(' '));
}

} // namespace

class DateFormatter::Private
{
public:
    QString pattern;
    bool patternFromStyles = false;
    Style dateStyle = Style::None;
    Style timeStyle = Style::None;
    QString localeIdentifier;
    TimeZone zone = TimeZone::system();
    bool lenient = false;

    // Built on first use; dropped when the pattern or the locale changes.
    mutable std::unique_ptr<icu::SimpleDateFormat> icuFormat;
    mutable bool icuFormatFailed = false;

    void invalidate()
    {
        icuFormat.reset();
        icuFormatFailed = false;
    }

    void applyStyles()
    {
        patternFromStyles = true;
        pattern = stylePattern(dateStyle, timeStyle, localeIdentifier);
        invalidate();
    }

    void applyLeniency() const
    {
        icuFormat->setLenient(lenient);
        UErrorCode status = U_ZERO_ERROR;
        for (UDateFormatBooleanAttribute attribute : {UDAT_PARSE_ALLOW_WHITESPACE, UDAT_PARSE_ALLOW_NUMERIC,
                                                      UDAT_PARSE_PARTIAL_LITERAL_MATCH,
                                                      UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH})
            icuFormat->setBooleanAttribute(attribute, lenient, status);
    }

    icu::SimpleDateFormat* format() const
    {
        if (icuFormat || icuFormatFailed)
            return icuFormat.get();
        UErrorCode status = U_ZERO_ERROR;
        auto format = std::make_unique<icu::SimpleDateFormat>(
            icusupport::toUnicode(pattern), icusupport::locale(localeIdentifier, LocaleCategory::Time), status);
        if (U_FAILURE(status)) {
            qCWarning(lcFoundation) << "Unusable date format" << pattern << u_errorName(status);
            icuFormatFailed = true;
            return nullptr;
        }
        format->adoptTimeZone(icusupport::cloneIcuTimeZone(zone).release());
        icuFormat = std::move(format);
        applyLeniency();
        return icuFormat.get();
    }
};

// What a stored description may set by name.
const Class& DateFormatter::staticClass()
{
    static const Class cls(ClassBuilder<DateFormatter>(QStringLiteral("DateFormatter"))
                               .factory()
                               .attribute<&DateFormatter::dateFormat, &DateFormatter::setDateFormat>(QStringLiteral("dateFormat"))
                               .attribute<&DateFormatter::dateStyle, &DateFormatter::setDateStyle>(QStringLiteral("dateStyle"))
                               .attribute<&DateFormatter::timeStyle, &DateFormatter::setTimeStyle>(QStringLiteral("timeStyle"))
                               .attribute<&DateFormatter::localeIdentifier, &DateFormatter::setLocale>(QStringLiteral("localeIdentifier"))
                               .attribute<&DateFormatter::isLenient, &DateFormatter::setLenient>(QStringLiteral("lenient")));
    return cls;
}
PLATFORM_REGISTER_CLASS(DateFormatter);

DateFormatter::DateFormatter() : d(std::make_unique<Private>())
{
}

DateFormatter::DateFormatter(const QString& dateFormat, const QString& localeIdentifier,
                             std::optional<TimeZone> timeZone)
    : DateFormatter()
{
    d->pattern = dateFormat;
    d->localeIdentifier = localeIdentifier;
    if (timeZone)
        d->zone = *timeZone;
}

DateFormatter::~DateFormatter() = default;

QString DateFormatter::dateFormat() const
{
    return d->pattern;
}

void DateFormatter::setDateFormat(const QString& pattern)
{
    d->pattern = pattern;
    d->patternFromStyles = false;
    d->invalidate();
}

DateFormatter::Style DateFormatter::dateStyle() const
{
    return d->dateStyle;
}

void DateFormatter::setDateStyle(Style style)
{
    d->dateStyle = style;
    d->applyStyles();
}

DateFormatter::Style DateFormatter::timeStyle() const
{
    return d->timeStyle;
}

void DateFormatter::setTimeStyle(Style style)
{
    d->timeStyle = style;
    d->applyStyles();
}

QString DateFormatter::localeIdentifier() const
{
    return icusupport::effectiveLocaleIdentifier(d->localeIdentifier, LocaleCategory::Time);
}

void DateFormatter::setLocale(const QString& identifier)
{
    d->localeIdentifier = identifier;
    if (d->patternFromStyles)
        d->applyStyles();
    else
        d->invalidate();
}

TimeZone DateFormatter::timeZone() const
{
    return d->zone;
}

void DateFormatter::setTimeZone(const TimeZone& zone)
{
    d->zone = zone;
    if (d->icuFormat)
        d->icuFormat->adoptTimeZone(icusupport::cloneIcuTimeZone(zone).release());
}

bool DateFormatter::isLenient() const
{
    return d->lenient;
}

void DateFormatter::setLenient(bool lenient)
{
    d->lenient = lenient;
    if (d->icuFormat)
        d->applyLeniency();
}

QString DateFormatter::stringFromDate(Date date) const
{
    const icu::SimpleDateFormat* format = d->format();
    if (!format || d->pattern.isEmpty() || !std::isfinite(date.timeIntervalSinceReferenceDate()))
        return QString(QLatin1String(""));
    icu::UnicodeString text;
    format->format(icusupport::toDisplayUDate(date), text);
    return icusupport::toQString(text);
}

std::optional<Date> DateFormatter::dateFromString(const QString& string) const
{
    const icu::SimpleDateFormat* format = d->format();
    if (!format || d->pattern.isEmpty() || string.isEmpty())
        return std::nullopt;
    const icu::UnicodeString text = icusupport::toUnicode(string);
    icu::ParsePosition position(0);
    const UDate udate = format->parse(text, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length())
        return std::nullopt;
    return icusupport::fromUDate(udate);
}

QString DateFormatter::stringForObjectValue(const Value& value) const
{
    if (!value.isDate())
        return {};
    return stringFromDate(value.toDate());
}

bool DateFormatter::getObjectValue(Value* object, const QString& string, QString* errorDescription) const
{
    const std::optional<Date> date = dateFromString(string);
    if (!date) {
        if (errorDescription)
            *errorDescription = QStringLiteral("The value \u201C%1\u201D is invalid.").arg(string);
        return false;
    }
    if (object)
        *object = Value(*date);
    return true;
}

} // namespace platform
