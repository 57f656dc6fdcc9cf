#include "Platform/Foundation/StringSearch.h"

#include "Platform/Foundation/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace platform {
static void PrintTo(const Range& range, std::ostream* os)
{
    if (range.isNotFound())
        *os << "{NotFound, " << range.length << "}";
    else
        *os << "{" << range.location << ", " << range.length << "}";
}
} // namespace platform

using platform::NotFoundRange;
using platform::Range;
using platform::StringSearchOption;
using platform::StringSearchOptions;

namespace {

QString text(const char16_t* units)
{
    return QString::fromUtf16(units);
}

const QString decomposedE = QString(QChar(u'e')) + QChar(0x0301);  // "é" as Mac disks store it
const QString composedE = QString(QChar(0x00E9));

Range whole(const QString& s)
{
    return Range{0, std::size_t(s.size())};
}

} // namespace

TEST(StringSearchTest, FindsWithTheOptions)
{
    using enum StringSearchOption;
    const QString cafeDecomposed = "Caf" + decomposedE + " caf" + decomposedE;
    const struct Row {
        QString string;
        QString target;
        StringSearchOptions options;
        Range expected;
    } rows[] = {
        {"abcabc", "bc", {}, {1, 2}},
        {"abcabc", "bc", Backwards, {4, 2}},
        {"abcabc", "bc", Anchored, NotFoundRange},
        {"abcabc", "ab", Anchored, {0, 2}},
        {"abcabc", "bc", Anchored | Backwards, {4, 2}},
        {"abcabc", "ab", Anchored | Backwards, NotFoundRange},
        {"abcABC", "ABC", {}, {3, 3}},
        {"abcABC", "ABC", CaseInsensitive, {0, 3}},
        {"abc", "", {}, NotFoundRange},
        {"", "a", {}, NotFoundRange},
        {"abc", "abcd", {}, NotFoundRange},
        // Composed and decomposed spellings find each other unless literal.
        {"x" + decomposedE, composedE, {}, {1, 2}},
        {"x" + composedE, decomposedE, {}, {1, 1}},
        {"x" + decomposedE, composedE, Literal, NotFoundRange},
        // A base letter does not match inside a composed sequence, except literally.
        {decomposedE, "e", {}, NotFoundRange},
        {decomposedE, "e", Literal, {0, 1}},
        {cafeDecomposed, "CAFE", CaseInsensitive | DiacriticInsensitive, {0, 5}},
        {cafeDecomposed, "CAFE", CaseInsensitive | DiacriticInsensitive | Backwards, {6, 5}},
        {cafeDecomposed, "cafe", {}, NotFoundRange},
        {"STRASSE " + composedE.toUpper(), composedE, CaseInsensitive, {8, 1}},
        // Surrogate pairs stay whole.
        {text(u"a\U0001F600b"), text(u"\U0001F600b"), {}, {1, 3}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::rangeOfString(row.string, row.target, row.options, whole(row.string)), row.expected)
            << row.string.toStdString() << " / " << row.target.toStdString() << " options " << row.options.toInt();
    }
}

TEST(StringSearchTest, SearchesOnlyWithinTheRange)
{
    const QString s = "abcabc";
    EXPECT_EQ(platform::rangeOfString(s, "abc", {}, Range{1, 5}), (Range{3, 3}));
    EXPECT_EQ(platform::rangeOfString(s, "abc", {}, Range{1, 4}), NotFoundRange);
    EXPECT_EQ(platform::rangeOfString(s, "bc", StringSearchOption::Anchored, Range{1, 3}), (Range{1, 2}));
    EXPECT_EQ(platform::rangeOfString(s, "c", {}, Range{6, 0}), NotFoundRange);
}

TEST(StringSearchTest, BackwardSearchStaysWithinTheRange)
{
    // Ranges that end before the string's end, at it, and short of the match;
    // literal and character-aware searches alike.
    const struct Row {
        QString string;
        QString target;
        Range range;
        Range expected;
    } rows[] = {
        {"ab", "b", Range{0, 1}, NotFoundRange},
        {"ab", "b", Range{0, 2}, Range{1, 1}},
        {"photo.jpg.x", ".", Range{0, 9}, Range{5, 1}},
        {"photo.jpg.x", ".", Range{0, 11}, Range{9, 1}},
        {"photo.jpg.x", ".", Range{6, 3}, NotFoundRange},
        {"photo.jpg.x", "jpg.", Range{0, 9}, NotFoundRange},
        {"photo.jpg.x", "jpg.", Range{0, 10}, Range{6, 4}},
        {"abcabc", "abc", Range{1, 5}, Range{3, 3}},
        {"abcabc", "abc", Range{0, 5}, Range{0, 3}},
        {"a", QString(QChar(0)), Range{0, 1}, NotFoundRange},  // not the terminating NUL past the end
        {QString::fromLatin1("a\0b", 3), QString(QChar(0)), Range{0, 1}, NotFoundRange},
        {QString::fromLatin1("a\0b", 3), QString(QChar(0)), Range{0, 3}, Range{1, 1}},
        {"x", "xy", Range{0, 1}, NotFoundRange},
        {QStringLiteral("caf\u00e9s"), QStringLiteral("\u00e9"), Range{0, 4}, Range{3, 1}},
        {QStringLiteral("caf\u00e9s\u00e9"), QStringLiteral("\u00e9"), Range{0, 5}, Range{3, 1}},
    };
    for (const Row& row : rows) {
        for (const StringSearchOptions options :
             {StringSearchOptions(StringSearchOption::Backwards),
              StringSearchOptions(StringSearchOption::Backwards) | StringSearchOption::Literal,
              StringSearchOptions(StringSearchOption::Backwards) | StringSearchOption::CaseInsensitive}) {
            SCOPED_TRACE(row.string.toStdString() + " / " + row.target.toStdString() + " in {"
                         + std::to_string(row.range.location) + ", " + std::to_string(row.range.length) + "} options "
                         + std::to_string(options.toInt()));
            EXPECT_EQ(platform::rangeOfString(row.string, row.target, options, row.range), row.expected);
        }
    }
}

TEST(StringSearchTest, RangeOutsideTheStringRaisesRangeError)
{
    const QString s = "abc";
    for (const Range range : {Range{0, 4}, Range{4, 0}, Range{2, std::size_t(-1)}, Range{platform::NotFound, 0}}) {
        try {
            platform::rangeOfString(s, "a", {}, range);
            ADD_FAILURE() << "no exception for {" << range.location << ", " << range.length << "}";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), platform::Exception::RangeError);
        }
    }
}
