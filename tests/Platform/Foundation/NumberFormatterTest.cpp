#include "Platform/Foundation/NumberFormatter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using platform::NumberFormatter;
using platform::Value;

namespace numberformattertest {

using Style = platform::NumberFormatter::Style;

const QString StorageSize = QStringLiteral("#,##0.0;0;#,##0.0");

// Three sections are positive;zero;negative. The negative section is a whole
// pattern for the magnitude: without a minus sign of its own it shows none.
TEST(NumberFormatter, patternsGiveExactTexts)
{
    struct Case
    {
        QString pattern;
        double number;
        const char* expected;
    };
    const Case cases[] = {
        {StorageSize, 1234.5, "1,234.5"},
        {StorageSize, 0, "0"},
        {StorageSize, -0.0, "0"},
        {StorageSize, 0.04, "0.0"},
        {StorageSize, -2.25, "2.2"}, // half-even
        {StorageSize, -2.26, "2.3"},
        {StorageSize, 2.35, "2.4"},
        {StorageSize, 1000000, "1,000,000.0"},
        {StorageSize, 999.96, "1,000.0"},
        {QStringLiteral("#,##0.00;0;#,##0.00"), 1536.0 / 1000, "1.54"},
        {QStringLiteral("#,##0.00;0.00;(#,##0.00)"), -1234.5, "(1,234.50)"},
        {QStringLiteral("#,##0.00;0.00;(#,##0.00)"), 0, "0.00"},
        {QStringLiteral("#,##0.0;'none';-#,##0"), 0, "none"},
        {QStringLiteral("#,##0.0;'none';-#,##0"), -1234.5, "-1,234"},
        {QStringLiteral("#,##0.0;;#,##0.0"), 0, "0.0"}, // an empty section falls back to the first
        {QStringLiteral("#,##0.00;(#,##0.00)"), -5, "(5.00)"},
        {QStringLiteral("#,##0.00;(#,##0.00)"), 0, "0.00"},
        {QStringLiteral("0.0"), -2.5, "-2.5"},
        {QStringLiteral("#,##0"), 1234567, "1,234,567"},
        {QStringLiteral("'#'0"), 7, "#7"},
        {QStringLiteral("#,##0.0' ;-)'"), 1, "1.0 ;-)"}, // quoted ';' is not a section break
    };
    for (const char* locale : {"en_US_POSIX", "en_US"}) {
        for (const Case& c : cases) {
            const NumberFormatter formatter(c.pattern, QString::fromUtf8(locale));
            EXPECT_EQ(formatter.stringFromNumber(c.number), QString::fromUtf8(c.expected))
                << locale << " " << c.pattern.toStdString() << " " << c.number;
        }
    }
}

TEST(NumberFormatter, integersShowExactly)
{
    const NumberFormatter grouped(QStringLiteral("#,##0"), QStringLiteral("en_US_POSIX"));
    const NumberFormatter storage(StorageSize, QStringLiteral("en_US_POSIX"));
    struct Case
    {
        const NumberFormatter& formatter;
        Value number;
        const char* expected;
    };
    const Case cases[] = {
        {grouped, Value::integer(9007199254740993), "9,007,199,254,740,993"}, // not a double
        {grouped, Value(std::numeric_limits<std::uint64_t>::max()), "18,446,744,073,709,551,615"},
        {grouped, Value(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808"},
        {storage, Value(std::numeric_limits<std::int64_t>::min()), "9,223,372,036,854,775,808.0"},
        {storage, Value(0), "0"},
        {storage, Value(-3), "3.0"},
        {storage, Value(static_cast<unsigned char>(200)), "200.0"},
        {storage, Value(true), "1.0"},
        {storage, Value(false), "0"},
        {storage, Value(1.5f), "1.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.formatter.stringFromNumber(c.number), QString::fromUtf8(c.expected)) << c.expected;
    EXPECT_TRUE(storage.stringFromNumber(Value(QStringLiteral("12"))).isNull());
    EXPECT_TRUE(storage.stringForObjectValue(Value()).isNull());
}

TEST(NumberFormatter, stylesGiveTheLocalesTexts)
{
    struct Case
    {
        Style style;
        const char* locale;
        double number;
        const char* expected;
    };
    const Case cases[] = {
        {Style::None, "en_US", 1234.6, "1235"},
        {Style::None, "en_US", 1234.5, "1234"},
        {Style::Decimal, "en_US", 1234.5678, "1,234.568"},
        {Style::Decimal, "en_US_POSIX", 1234.5678, "1234.5678"},
        {Style::Decimal, "de_DE", 1234.5678, "1.234,568"},
        {Style::Percent, "en_US", 0.256, "26%"},
        {Style::Percent, "en_US", -0.5, "-50%"},
        {Style::Currency, "en_US", 1234.5, "$1,234.50"},
    };
    for (const Case& c : cases) {
        NumberFormatter formatter;
        formatter.setLocale(QString::fromUtf8(c.locale));
        formatter.setNumberStyle(c.style);
        EXPECT_EQ(formatter.stringFromNumber(c.number), QString::fromUtf8(c.expected))
            << c.locale << " " << int(c.style) << " " << c.number;
    }
    // Tests run with LC_ALL=C.UTF-8.
    EXPECT_EQ(NumberFormatter().localeIdentifier(), QStringLiteral("en_US_POSIX"));
    EXPECT_EQ(NumberFormatter().format(), QStringLiteral("#"));
}

TEST(NumberFormatter, settingsOverrideThePatternUntilTheNextPattern)
{
    NumberFormatter formatter(StorageSize, QStringLiteral("en_US"));
    EXPECT_TRUE(formatter.usesGroupingSeparator());
    EXPECT_EQ(formatter.groupingSize(), 3);
    EXPECT_EQ(formatter.minimumFractionDigits(), 1);
    EXPECT_EQ(formatter.maximumFractionDigits(), 1);

    formatter.setUsesGroupingSeparator(false);
    EXPECT_EQ(formatter.stringFromNumber(1234567.5), QStringLiteral("1234567.5"));
    EXPECT_EQ(formatter.stringFromNumber(-1234567.5), QStringLiteral("1234567.5")); // every section
    formatter.setUsesGroupingSeparator(true);
    formatter.setGroupingSize(2);
    EXPECT_EQ(formatter.stringFromNumber(1234567.5), QStringLiteral("1,23,45,67.5"));
    formatter.setGroupingSize(3);
    formatter.setMaximumFractionDigits(3);
    formatter.setMinimumFractionDigits(2);
    EXPECT_EQ(formatter.stringFromNumber(2.5), QStringLiteral("2.50"));
    EXPECT_EQ(formatter.stringFromNumber(2.12345), QStringLiteral("2.123"));
    EXPECT_EQ(formatter.stringFromNumber(-2.5), QStringLiteral("2.50"));
    EXPECT_EQ(formatter.stringFromNumber(0), QStringLiteral("0")); // the zero section stays as written

    formatter.setRoundingMode(NumberFormatter::RoundingMode::HalfUp);
    formatter.setMaximumFractionDigits(1);
    formatter.setMinimumFractionDigits(1);
    EXPECT_EQ(formatter.stringFromNumber(2.25), QStringLiteral("2.3"));
    formatter.setRoundingMode(NumberFormatter::RoundingMode::Down);
    EXPECT_EQ(formatter.stringFromNumber(2.29), QStringLiteral("2.2"));

    formatter.setFormat(QStringLiteral("#,##0.00"));
    EXPECT_EQ(formatter.maximumFractionDigits(), 2);
    EXPECT_EQ(formatter.stringFromNumber(1234.5), QStringLiteral("1,234.50"));
}

TEST(NumberFormatter, parsedTextsGiveNumbersBack)
{
    struct Case
    {
        QString pattern;
        const char* text;
        Value expected;
        Value::Kind kind;
    };
    const Case cases[] = {
        {QStringLiteral("#,##0"), "1,234", Value::integer(1234), Value::Kind::Integer},
        {QStringLiteral("#,##0"), "1234", Value::integer(1234), Value::Kind::Integer},
        {QStringLiteral("#,##0"), "-17", Value::integer(-17), Value::Kind::Integer},
        {QStringLiteral("#,##0.0"), "1,234.5", Value(1234.5), Value::Kind::Double},
        {QStringLiteral("#,##0.0"), "2.0", Value::integer(2), Value::Kind::Integer},
        {QStringLiteral("#,##0"), "9,223,372,036,854,775,807", Value::integer(INT64_MAX), Value::Kind::Integer},
        {QStringLiteral("#,##0"), "18,446,744,073,709,551,615", Value(UINT64_MAX), Value::Kind::Integer},
        {QStringLiteral("#,##0"), "100,000,000,000,000,000,000", Value(1e20), Value::Kind::Double},
        {StorageSize, "1,234.5", Value(1234.5), Value::Kind::Double},
        {StorageSize, "0", Value::integer(0), Value::Kind::Integer},
        {QStringLiteral("#,##0.00;0.00;(#,##0.00)"), "(1,234.50)", Value(-1234.5), Value::Kind::Double},
        {QStringLiteral("#,##0.00;0.00;(#,##0.00)"), "(5.00)", Value::integer(-5), Value::Kind::Integer},
        {QStringLiteral("#,##0.0;'none';-#,##0"), "none", Value::integer(0), Value::Kind::Integer},
        {QStringLiteral("#,##0.00;(#,##0.00)"), "(5.25)", Value(-5.25), Value::Kind::Double},
    };
    for (const Case& c : cases) {
        const NumberFormatter formatter(c.pattern, QStringLiteral("en_US_POSIX"));
        const std::optional<Value> number = formatter.numberFromString(QString::fromUtf8(c.text));
        ASSERT_TRUE(number.has_value()) << c.text;
        EXPECT_EQ(*number, c.expected) << c.text;
        EXPECT_EQ(number->kind(), c.kind) << c.text;
    }
    // The unsigned maximum keeps every digit.
    const NumberFormatter grouped(QStringLiteral("#,##0"), QStringLiteral("en_US_POSIX"));
    EXPECT_EQ(grouped.numberFromString(QStringLiteral("18,446,744,073,709,551,615"))->toUInt64(), UINT64_MAX);

    NumberFormatter percent;
    percent.setLocale(QStringLiteral("en_US"));
    percent.setNumberStyle(Style::Percent);
    EXPECT_EQ(percent.numberFromString(QStringLiteral("50%")), std::optional<Value>(Value(0.5)));
}

TEST(NumberFormatter, textsThatDoNotMatchGiveNothing)
{
    const NumberFormatter formatter(StorageSize, QStringLiteral("en_US_POSIX"));
    for (const char* text : {"", "abc", "12 ", " 12", "12abc", "1.5%", "--3"})
        EXPECT_FALSE(formatter.numberFromString(QString::fromUtf8(text)).has_value()) << text;

    Value value;
    QString error;
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("abc"), &error));
    EXPECT_EQ(error, QStringLiteral("The value \u201C" "abc\u201D is invalid."));
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("1,234.5"), &error));
    EXPECT_EQ(value, Value(1234.5));
}

TEST(NumberFormatter, notANumberAndInfinity)
{
    const NumberFormatter formatter(StorageSize, QStringLiteral("en_US"));
    EXPECT_EQ(formatter.stringFromNumber(std::nan("")), QStringLiteral("NaN"));
    EXPECT_EQ(formatter.stringFromNumber(std::numeric_limits<double>::infinity()), QStringLiteral("\u221E"));
    EXPECT_EQ(formatter.stringFromNumber(-std::numeric_limits<double>::infinity()), QStringLiteral("\u221E"));
    // The POSIX locale spells infinity out.
    EXPECT_EQ(NumberFormatter(StorageSize, QStringLiteral("en_US_POSIX")).stringFromNumber(HUGE_VAL), QStringLiteral("INF"));
}

} // namespace numberformattertest
