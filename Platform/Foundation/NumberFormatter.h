#pragma once

// Numbers as text and back, through ICU decimal formats, with Unicode number
// patterns ("#,##0", "#,##0.00") or a style of a locale.
//
// A pattern has one, two or three sections separated by ';' (outside quotes):
// - one: every number ("0.0" shows -2.5 as "-2.5");
// - two, "positive;negative": the second gives the prefix and suffix of
//   negative numbers ("#,##0.00;(#,##0.00)" shows -5 as "(5.00)");
// - three, "positive;zero;negative": zero (of either sign) shows in the second
//   section, and negative numbers show their magnitude in the third, which is
//   a whole pattern of its own and shows a minus sign only where it writes one.
//   So "#,##0.0;0;#,##0.0" shows 1234.5 as "1,234.5", 0 as "0" and -2.26 as
//   "2.3". A zero section without digits is literal text ("'none'" shows
//   "none"); an empty section falls back to the first.
// ICU knows only the first two forms; three sections are split here.
//
// Rounding is half-even unless set otherwise (-2.25 with one decimal is "2.2",
// 2.35 is "2.4"). Integer values (64-bit, signed or not) are shown exactly.
//
// Defaults: style None (whole numbers without grouping, "1235" for 1234.6),
// the current locale ("en_US_POSIX" under the C locale). Setting a style or a
// pattern replaces the grouping and fraction settings with the pattern's own;
// setting those afterwards overrides the pattern in every section but the zero
// section, which shows zero as written.
//
// Not thread-safe: one instance per thread where shared.

#include "Platform/Foundation/Formatter.h"

#include <memory>
#include <optional>

namespace platform {

class NumberFormatter : public Formatter
{
    PLATFORM_OBJECT(NumberFormatter, Formatter)

public:
    // The platform's style numbers.
    enum class Style { None = 0, Decimal = 1, Currency = 2, Percent = 3, Scientific = 4 };
    // The platform's rounding-mode numbers.
    enum class RoundingMode { Ceiling = 0, Floor = 1, Down = 2, Up = 3, HalfEven = 4, HalfDown = 5, HalfUp = 6 };

    NumberFormatter();
    // A pattern formatter; an empty locale identifier means the current locale.
    explicit NumberFormatter(const QString& format, const QString& localeIdentifier = {});
    ~NumberFormatter() override;

    // The pattern in use: the one set, or the locale's pattern for the style.
    QString format() const;
    void setFormat(const QString& pattern);

    Style numberStyle() const;
    void setNumberStyle(Style style);

    // "en_US_POSIX", "de_DE", "en-US"; empty for the current locale.
    // localeIdentifier() answers the identifier in use.
    QString localeIdentifier() const;
    void setLocale(const QString& identifier);

    bool usesGroupingSeparator() const;
    void setUsesGroupingSeparator(bool uses);
    int groupingSize() const;
    void setGroupingSize(int size);
    int minimumFractionDigits() const;
    void setMinimumFractionDigits(int digits);
    int maximumFractionDigits() const;
    void setMaximumFractionDigits(int digits);
    RoundingMode roundingMode() const;
    void setRoundingMode(RoundingMode mode);

    QString stringFromNumber(double number) const;
    // Numbers (booleans as 0 and 1); a null string for any other value.
    QString stringFromNumber(const Value& number) const;
    // The number that the whole string gives: an integer where the number is
    // whole and fits in 64 bits, else a double; nullopt when it does not match.
    std::optional<Value> numberFromString(const QString& string) const;

    QString stringForObjectValue(const Value& value) const override;
    bool getObjectValue(Value* object, const QString& string, QString* errorDescription) const override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
