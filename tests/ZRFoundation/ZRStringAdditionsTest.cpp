#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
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

using platform::ComparisonResult;
using platform::NotFoundRange;
using platform::Range;

namespace {

QString text(const char16_t* units)
{
    return QString::fromUtf16(units);
}

std::string show(const QString& s)
{
    return s.isNull() ? std::string("(null)") : '"' + s.toStdString() + '"';
}

bool isUpper(QChar c)
{
    return c.isUpper();
}

} // namespace

// ---- Unique names

TEST(ZRStringAdditionsTest, UniqueNamesCountFromTwo)
{
    const struct Row {
        QString base;
        QString format;
        QStringList taken;
        QString expected;
    } rows[] = {
        {"Summer", " %d", {"Summer", "Summer 2"}, "Summer 3"},
        {"Summer", " %d", {"Summer 2"}, "Summer"},
        {"base", "-%d", {}, "base"},
        {"base", "-%d", {"base", "base-2"}, "base-3"},
        {"base", "-%d", {"base", "base-3"}, "base-2"},
        // A "%" in the base is text, not a conversion.
        {"100%d", " %d", {"100%d"}, "100%d 2"},
        {"50% off", " (%d)", {"50% off"}, "50% off (2)"},
        // The counter is unsigned.
        {"x", "%u", {"x"}, "x2"},
        // A format that ignores the counter has one name to offer.
        {"x", "-copy", {"x"}, "x-copy"},
        {"x", "-copy", {"x", "x-copy"}, QString()},
    };
    for (const Row& row : rows) {
        const QString found = uniqueStringWithBaseString(row.base, row.format, row.taken);
        EXPECT_EQ(found, row.expected) << show(row.base) << " " << show(row.format);
        EXPECT_EQ(found.isNull(), row.expected.isNull()) << show(row.base) << " " << show(row.format);
        const QSet<QString> set(row.taken.begin(), row.taken.end());
        EXPECT_EQ(uniqueStringWithBaseString(row.base, row.format, set), row.expected);
    }
}

TEST(ZRStringAdditionsTest, UniqueNamesAskAnyMembershipTest)
{
    // Many names taken, through each kind of collection.
    QStringList taken{"Album"};
    for (int i = 2; i < 500; ++i)
        taken << QStringLiteral("Album %1").arg(i);
    EXPECT_EQ(uniqueStringWithBaseString("Album", " %d", taken), "Album 500");
    EXPECT_EQ(uniqueStringWithBaseString("Album", " %d", QSet<QString>(taken.begin(), taken.end())), "Album 500");

    int asked = 0;
    const auto isTaken = [&asked](const QString& name) {
        ++asked;
        return name != "Album 7";
    };
    EXPECT_EQ(uniqueStringWithBaseString("Album", " %d", isTaken), "Album 7");
    EXPECT_EQ(asked, 7);  // the base, then 2 to 7
}

// ---- Building paths

TEST(ZRStringAdditionsTest, PathsFromComponents)
{
    EXPECT_EQ(stringWithPathComponents({"/", "Users", "me"}), "/Users/me");
    EXPECT_EQ(stringWithPathComponents({"Users", "me"}), "/Users/me");
    EXPECT_EQ(stringWithPathComponents({}), "/");
    EXPECT_EQ(stringWithPathComponents({"/"}), "/");

    EXPECT_EQ(stringByAppendingPathComponents("/a", {"b", "c/", "d"}), "/a/b/c/d");
    EXPECT_EQ(stringByAppendingPathComponents("/a/", {}), "/a/");
    EXPECT_EQ(stringByAppendingPathComponents("", {"b", "c"}), "b/c");
    EXPECT_EQ(stringByPrependingPathComponent("photo.jpg", "/Pictures/"), "/Pictures/photo.jpg");
}

TEST(ZRStringAdditionsTest, StringBeforeThePathExtension)
{
    const struct Row {
        QString name;
        QString appended;
        QString expected;
    } rows[] = {
        {"photo.jpg", " 2", "photo 2.jpg"},
        {"photo", " 2", "photo 2"},
        {"/a.b/photo", "-x", "/a.b/photo-x"},
        {"/a/archive.tar.gz", " 2", "/a/archive.tar 2.gz"},
        {".profile", " 2", ".profile 2"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(stringByAppendingStringBeforePathExtension(row.name, row.appended), row.expected) << show(row.name);

    EXPECT_TRUE(hasPathExtension("/a/photo.jpg", "jpg"));
    EXPECT_FALSE(hasPathExtension("/a/photo.JPG", "jpg"));
    EXPECT_FALSE(hasPathExtension("/a/photo.jpg", "pg"));
    EXPECT_TRUE(hasPathExtension("/a/photo", ""));
}

TEST(ZRStringAdditionsTest, ContainedPathsAndTheirRelativePart)
{
    const struct Row {
        QString base;
        QString path;
        bool contains;
        QString relative;  // null when not contained
    } rows[] = {
        {"/a/b", "/a/b", true, ""},
        {"/a/b", "/a/b/c", true, "c"},
        {"/a/b", "/a/bc", false, QString()},
        {"/a/b", "/a", false, QString()},
        {"/a", "/a/b/c", true, "b/c"},
        {"/x", "/a/b/c", false, QString()},
        {"/A", "/a/b", false, QString()},  // exact, case-sensitive
        {"/", "/a/b", true, "a/b"},
        {"a", "/a", false, QString()},  // a relative path is not inside an absolute one
        {"a", "a/b", true, "b"},
        // Doubled and trailing slashes do not make other paths.
        {"/a/b/", "/a/b/c", true, "c"},
        {"/a//b", "/a/b/c", true, "c"},
        {"/a/b", "/a//b//c/", true, "c/"},
        {"/a/b/", "/a/b", true, ""},
        // An empty path is no path.
        {"", "/a", false, QString()},
        {"/a", "", false, QString()},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(containsPath(row.base, row.path), row.contains) << show(row.base) << " " << show(row.path);
        const QString relative = relativePathForBasePath(row.path, row.base);
        EXPECT_EQ(relative, row.relative) << show(row.base) << " " << show(row.path);
        EXPECT_EQ(relative.isNull(), row.relative.isNull()) << show(row.base) << " " << show(row.path);
    }
}

// ---- Prefixes and numbers

TEST(ZRStringAdditionsTest, ReplacesAPrefix)
{
    const struct Row {
        QString string;
        QString prefix;
        QString replacement;
        QString expected;
    } rows[] = {
        {"/a/b", "/a", "/x", "/x/b"},
        {"/a", "/a", "/x", "/x"},
        {"/c", "/a", "/x", "/c"},
        {"/a/b", "", "/x", "/a/b"},  // an empty prefix begins nothing
        {"/A/b", "/a", "/x", "/A/b"},
        {"/a", "/a", "", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(stringByReplacingPrefix(row.string, row.prefix, row.replacement), row.expected)
            << show(row.string) << " " << show(row.prefix);
    }
    EXPECT_EQ(stringByPrependingString("b", "a"), "ab");
    EXPECT_EQ(longestPrefixInStrings("/a/b/c", QStringList{"/a", "/a/b", "/a/c", "", "/a/b/c/d"}), "/a/b");
    EXPECT_EQ(longestPrefixInStrings("abc", QStringList{"ab", "bc", "ab"}), "ab");
    EXPECT_TRUE(longestPrefixInStrings("abc", QStringList{"x", ""}).isNull());
    EXPECT_EQ(longestPrefixInStrings("abc", QSet<QString>{"a"}), "a");
}

TEST(ZRStringAdditionsTest, DeletesACounterFromTheEnd)
{
    const struct Row {
        QString string;
        QString expected;
    } rows[] = {
        {"Album 12", "Album"},
        {"Album 0", "Album 0"},
        {"Album 12b", "Album 12b"},
        {"Album", "Album"},
        {"Album -3", "Album -3"},
        {"Album +3", "Album"},
        {"My Album 2", "My Album"},
        {"Album 2\n", "Album"},         // the scanner takes trailing white space as the end
        {"Album 99999999999", "Album"},  // clamped to the largest 32-bit value, still positive
        {"Album ", "Album "},
        {" 5", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(stringByDeletingNumberFromEnd(row.string), row.expected) << show(row.string);
}

TEST(ZRStringAdditionsTest, ReadsLeadingIntegers)
{
    const struct Row {
        QString string;
        std::uint32_t unsignedValue;
        std::int64_t longLong;
    } rows[] = {
        {"42", 42, 42},
        {"  42abc", 42, 42},
        {"+7", 7, 7},
        {"-7", 0, -7},
        {"abc", 0, 0},
        {"", 0, 0},
        {"- 7", 0, 0},
        {"4294967296", 2147483647, 4294967296},  // as a signed 32-bit value reads it
        {"99999999999999999999", 2147483647, std::numeric_limits<std::int64_t>::max()},
        {"-99999999999999999999", 0, std::numeric_limits<std::int64_t>::min()},
        {"-9223372036854775808", 0, std::numeric_limits<std::int64_t>::min()},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(unsignedIntValue(row.string), row.unsignedValue) << show(row.string);
        EXPECT_EQ(longLongValue(row.string), row.longLong) << show(row.string);
    }
}

TEST(ZRStringAdditionsTest, SmallConversions)
{
    EXPECT_EQ(fourCharCode("albm").value(), 0x616C626Du);
    EXPECT_EQ(fourCharCode("ID  ").value(), 0x49442020u);
    EXPECT_EQ(fourCharCode("albums").value(), 0x616C6275u);
    EXPECT_EQ(fourCharCode("ab").value(), 0x61620000u);
    EXPECT_EQ(fourCharCode(text(u"alb\u00E9")).value(), 0u);

    EXPECT_EQ(lowercaseFirst("ABC"), "aBC");
    EXPECT_EQ(uppercaseFirst("abc"), "Abc");
    EXPECT_EQ(uppercaseFirst(text(u"\u00DFa")), "SSa");  // the platform's full case mapping
    EXPECT_EQ(lowercaseFirst(""), "");

    EXPECT_EQ(fullRange("abc"), (Range{0, 3}));
    EXPECT_EQ(stringValue("abc"), "abc");
    EXPECT_EQ(stringWithCharacter(QChar(0x2318)), commandSymbolString());
    EXPECT_EQ(horizontalEllipsisString(), text(u"\u2026"));
    EXPECT_EQ(longDashString(), text(u"\u2014"));
    EXPECT_EQ(commandSymbolString(), text(u"\u2318"));
    EXPECT_EQ(&horizontalEllipsisString(), &horizontalEllipsisString());

    QString s = "ab";
    appendCharacter(s, u'c');
    EXPECT_EQ(s, "abc");
    deleteLastCharacter(s);
    deleteLastCharacter(s);
    deleteLastCharacter(s);
    deleteLastCharacter(s);
    EXPECT_EQ(s, "");

    const QString uuid = UUIDString();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(uuid).hasMatch())
        << show(uuid);
    EXPECT_NE(UUIDString(), uuid);

    EXPECT_TRUE(zr_conformsToUTI("public.jpeg", "public.image"));
    EXPECT_FALSE(zr_conformsToUTI("public.image", "public.jpeg"));
}

// ---- Lines

TEST(ZRStringAdditionsTest, CountsAndFindsLines)
{
    const struct Row {
        QString string;
        std::uint32_t lines;
        std::vector<Range> ranges;
    } rows[] = {
        {"", 0, {}},
        {"x", 1, {{0, 1}}},
        {"x\n", 1, {{0, 2}}},
        {"a\nb", 2, {{0, 2}, {2, 1}}},
        {"a\r\nb\rc", 3, {{0, 3}, {3, 2}, {5, 1}}},
        {"\n\n", 2, {{0, 1}, {1, 1}}},
        {"a\r\n", 1, {{0, 3}}},
        {"a\n\rb", 3, {{0, 2}, {2, 1}, {3, 1}}},  // LF CR is two terminators
        {text(u"a\u2028b\u2029c\u0085d"), 4, {{0, 2}, {2, 2}, {4, 2}, {6, 1}}},
        {"a\tb\fc", 1, {{0, 5}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(numberOfLines(row.string), row.lines) << show(row.string);
        for (std::size_t line = 0; line < row.ranges.size(); ++line)
            EXPECT_EQ(rangeForLineNumber(row.string, std::int32_t(line)), row.ranges[line]) << show(row.string);
        EXPECT_EQ(rangeForLineNumber(row.string, std::int32_t(row.ranges.size())), NotFoundRange) << show(row.string);
        EXPECT_EQ(rangeForLineNumber(row.string, -1), NotFoundRange) << show(row.string);
    }
    EXPECT_EQ(rangeForLineNumber("a", std::numeric_limits<std::int32_t>::max()), NotFoundRange);
}

// ---- Searches of a kind

TEST(ZRStringAdditionsTest, SearchKindsJudgeWhereTheTextWasFound)
{
    using enum ZRSearchKind;
    const struct Row {
        QString string;
        QString target;
        ZRSearchKind kind;
        Range expected;
    } rows[] = {
        {"abc", "ab", AtStart, {0, 2}},
        {"abc", "bc", AtStart, NotFoundRange},
        {"abc", "ab", AtEnd, NotFoundRange},
        {"abc", "bc", AtEnd, {1, 2}},
        {"abc", "b", Anywhere, {1, 1}},
        {"abc", "x", Anywhere, NotFoundRange},
        {"abc", "ab", Absent, NotFoundRange},
        {"abc", "x", Absent, {0, 3}},
        {"abc", "abc", WholeString, {0, 3}},
        {"abc", "ab", WholeString, NotFoundRange},
        {"abc", "x", AtStart, NotFoundRange},
        {"abc", "x", AtEnd, NotFoundRange},
        {"abc", "x", WholeString, NotFoundRange},
        {"", "x", Absent, {0, 0}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(rangeOfString(row.string, row.target, {}, fullRange(row.string), row.kind), row.expected)
            << show(row.string) << " " << show(row.target) << " kind " << int(row.kind);
    }
    // The options and the range go to the search.
    EXPECT_EQ(rangeOfString("ABC", "bc", platform::StringSearchOption::CaseInsensitive, Range{0, 3}, AtEnd),
              (Range{1, 2}));
    EXPECT_EQ(rangeOfString("abcab", "ab", {}, Range{1, 4}, AtStart), NotFoundRange);
    EXPECT_EQ(rangeOfString("abcab", "ab", {}, Range{1, 4}, AtEnd), (Range{3, 2}));
}

TEST(ZRStringAdditionsTest, IllegalSearchKindsAndRangesRaise)
{
    for (const std::int32_t kind : {4, 6, -1}) {
        try {
            rangeOfString("abc", "ab", {}, Range{0, 3}, static_cast<ZRSearchKind>(kind));
            ADD_FAILURE() << "no exception for kind " << kind;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), platform::Exception::InternalInconsistency);
            EXPECT_EQ(e.reason(), QStringLiteral("Illegal value for search kind (%1)").arg(kind));
        }
    }
    EXPECT_THROW(rangeOfString("abc", "ab", {}, Range{1, 3}, ZRSearchKind::Anywhere), platform::Exception);
}

// ---- Splitting and queries

TEST(ZRStringAdditionsTest, SplitsBeforeMembersOfTheSet)
{
    const struct Row {
        QString string;
        QStringList pieces;
    } rows[] = {
        {"ReadMeFirst", {"Read", "Me", "First"}},
        {"ABC", {"A", "B", "C"}},
        {"abc", {"abc"}},
        {"", {""}},
        {"aB", {"a", "B"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(stringsBySeparatingAtCharactersInSet(row.string, isUpper), row.pieces) << show(row.string);

    EXPECT_EQ(stringByReplacingCharactersInSet("aBCd", isUpper, "--"), "a----d");
    EXPECT_EQ(stringByReplacingCharactersInSet("aBCd", isUpper, ""), "ad");
}

TEST(ZRStringAdditionsTest, SubstringUpToASeparator)
{
    QString rest = "unchanged";
    EXPECT_EQ(substringUpToString("key=", "=", &rest), "key");
    EXPECT_EQ(rest, "");
    EXPECT_FALSE(rest.isNull());

    EXPECT_EQ(substringUpToString("a=b=c", "=", &rest), "a");
    EXPECT_EQ(rest, "b=c");

    const QString before = substringUpToString("=v", "=", &rest);
    EXPECT_EQ(before, "");
    EXPECT_FALSE(before.isNull());
    EXPECT_EQ(rest, "v");

    EXPECT_TRUE(substringUpToString("abc", "=", &rest).isNull());
    EXPECT_TRUE(rest.isNull());
    EXPECT_TRUE(substringUpToString("abc", "=").isNull());
    EXPECT_TRUE(substringUpToString("abc", "").isNull());
}

TEST(ZRStringAdditionsTest, ParsesQueryStrings)
{
    const platform::ValueDictionary query = parseQueryString("a=1&b=&c&a=2&d=x=y&e=%20");
    const platform::ValueDictionary expected{
        {"a", platform::Value(QString("2"))},
        {"b", platform::Value(QString(""))},
        {"d", platform::Value(QString("x=y"))},
        {"e", platform::Value(QString("%20"))},
    };
    EXPECT_EQ(query, expected);
    EXPECT_TRUE(parseQueryString("").empty());
    EXPECT_EQ(parseQueryString("=1").count(""), 1u);
}

TEST(ZRStringAdditionsTest, DecodesPercentEscapes)
{
    const struct Row {
        QString string;
        QString expected;  // null when it does not decode
    } rows[] = {
        {"a%20b", "a b"},
        {"%C3%A9t%C3%A9", text(u"\u00E9t\u00E9")},
        {"%e2%80%a6", text(u"\u2026")},
        {"100%", QString()},
        {"%4", QString()},
        {"%zz", QString()},
        {"%+1", QString()},
        {"%C3", QString()},        // half a character
        {"%C3x%A9", QString()},    // split by plain text
        {"%FF", QString()},        // no UTF-8 byte
        {"%EF%BB%BFa", QChar(0xFEFF) + QString("a")},  // a decoded BOM is kept
        {"plain", "plain"},
        {"", ""},
    };
    for (const Row& row : rows) {
        const QString decoded = stringByReplacingPercentEscapes(row.string);
        EXPECT_EQ(decoded, row.expected) << show(row.string);
        EXPECT_EQ(decoded.isNull(), row.expected.isNull()) << show(row.string);
    }
}

// ---- Comparing

TEST(ZRStringAdditionsTest, ComparesIgnoringCase)
{
    const QString composed = text(u"\u00C9t\u00E9");
    const QString decomposed = text(u"e\u0301T\u00C9");
    EXPECT_TRUE(isEqualCaseInsensitive("Album", "aLBUM"));
    EXPECT_TRUE(isEqualCaseInsensitive(composed, decomposed));
    EXPECT_FALSE(isEqualCaseInsensitive("Album", "Albums"));
    EXPECT_TRUE(isEqualCaseInsensitive("Album", platform::Value(QString("ALBUM"))));
    EXPECT_FALSE(isEqualCaseInsensitive("1", platform::Value(1)));
    EXPECT_FALSE(isEqualCaseInsensitive("", platform::Value()));
}

TEST(ZRStringAdditionsTest, ComparesNumbersByValue)
{
    using enum ComparisonResult;
    const struct Row {
        QString a;
        QString b;
        ComparisonResult numeric;
        ComparisonResult ignoringCase;
    } rows[] = {
        {"file9", "file10", OrderedAscending, OrderedAscending},
        {"file10", "file9", OrderedDescending, OrderedDescending},
        {"file10", "file10", OrderedSame, OrderedSame},
        {"file01", "file1", OrderedSame, OrderedSame},
        {"file2a", "file2b", OrderedAscending, OrderedAscending},
        {"a", "ab", OrderedAscending, OrderedAscending},
        {"File9", "file10", OrderedAscending, OrderedAscending},
        {"file9", "File10", OrderedDescending, OrderedAscending},
        {"Zebra", "apple", OrderedAscending, OrderedDescending},
        {"ABC", "abc", OrderedAscending, OrderedSame},
        {"x99999999999999999999999", "x100000000000000000000000", OrderedAscending, OrderedAscending},
        {text(u"\u00E9"), text(u"e\u0301"), OrderedSame, OrderedSame},
        {"", "", OrderedSame, OrderedSame},
        {"", "0", OrderedAscending, OrderedAscending},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(numericCompare(row.a, row.b), row.numeric) << show(row.a) << " " << show(row.b);
        EXPECT_EQ(numericCaseInsensitiveCompare(row.a, row.b), row.ignoringCase) << show(row.a) << " " << show(row.b);
    }
}

// ---- HFS name records

TEST(ZRStringAdditionsTest, HFSNameRecords)
{
    HFSUniStr255 record;
    std::memset(&record, 0xAB, sizeof record);
    getHFSUniStr255(text(u"Photos \u00E9"), record);
    EXPECT_EQ(record.length, 8);
    EXPECT_EQ(stringWithHFSUniStr255(record), text(u"Photos \u00E9"));
    for (int i = 8; i < 255; ++i)
        ASSERT_EQ(record.unicode[i], 0) << i;  // the rest is cleared

    const QString long300 = QString(300, QChar(u'n'));
    getHFSUniStr255(long300, record);
    EXPECT_EQ(record.length, 255);
    EXPECT_EQ(stringWithHFSUniStr255(record), long300.left(255));

    // A surrogate pair across the limit is left out whole.
    const QString pairAtLimit = QString(254, QChar(u'n')) + text(u"\U0001F600");
    getHFSUniStr255(pairAtLimit, record);
    EXPECT_EQ(record.length, 254);
    EXPECT_EQ(record.unicode[254], 0);

    // Units are copied as they are, byte-order marks included.
    const QString marked = QString(QChar(0xFFFE)) + QChar(0xFEFF) + "x";
    getHFSUniStr255(marked, record);
    EXPECT_EQ(stringWithHFSUniStr255(record), marked);

    getHFSUniStr255("", record);
    EXPECT_EQ(record.length, 0);
    const QString empty = stringWithHFSUniStr255(record);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());

    // A damaged length never reads past the record.
    std::memset(&record, 0, sizeof record);
    for (char16_t& unit : record.unicode)
        unit = u'z';
    record.length = 0xFFFF;
    EXPECT_EQ(stringWithHFSUniStr255(record), QString(255, QChar(u'z')));
}

// ---- HFS paths

TEST(ZRStringAdditionsTest, ConvertsHFSPathsToPOSIXPaths)
{
    ScopedEnvironment environment;
    environment.unset("VARNEL_ROOT_VOLUME_NAME");
    const struct Row {
        QString hfs;
        QString posix;  // null when it does not convert
    } rows[] = {
        {"Macintosh HD:Users:me:photo.jpg", "/Users/me/photo.jpg"},
        {"Macintosh HD:Users:me:", "/Users/me"},
        {"Macintosh HD:", "/"},
        {"macintosh hd:Users", "/Users"},  // volume names ignore case
        {"Backup:Photos:2009", "/Volumes/Backup/Photos/2009"},
        {"Backup:", "/Volumes/Backup"},
        {"Macintosh HD:a/b:c", "/a:b/c"},
        {"Back/up:x", "/Volumes/Back:up/x"},
        {"Macintosh HD:..:etc", QString()},
        {"Macintosh HD:.", QString()},
        {"..:etc", QString()},
        {"Macintosh HD:a::b", QString()},
        {"Macintosh HD::", QString()},
        {":relative:path", QString()},
        {"no colon", QString()},
        {"", QString()},
        {"Macintosh HD:a" + QString(QChar(0)) + "b", QString()},
    };
    for (const Row& row : rows) {
        const QString posix = POSIXPathFromCarbonPath(row.hfs);
        EXPECT_EQ(posix, row.posix) << show(row.hfs);
        EXPECT_EQ(posix.isNull(), row.posix.isNull()) << show(row.hfs);
    }

    // Decomposed and composed spellings name the same volume.
    environment.set("VARNEL_ROOT_VOLUME_NAME", text(u"Caf\u00E9"));
    EXPECT_EQ(POSIXPathFromCarbonPath(text(u"CAFE\u0301:x")), "/x");
    EXPECT_EQ(POSIXPathFromCarbonPath("Macintosh HD:x"), "/Volumes/Macintosh HD/x");
}

TEST(ZRStringAdditionsTest, ConvertsPOSIXPathsToHFSPaths)
{
    ScopedEnvironment environment;
    environment.set("VARNEL_ROOT_VOLUME_NAME", "Data");
    const struct Row {
        QString posix;
        QString hfs;  // null when it does not convert
    } rows[] = {
        {"/Users/me/photo.jpg", "Data:Users:me:photo.jpg"},
        {"/Users/me/", "Data:Users:me"},
        {"/", "Data:"},
        {"//Users//me", "Data:Users:me"},
        {"/Users/./me", "Data:Users:me"},
        {"/Volumes/Backup/Photos", "Backup:Photos"},
        {"/Volumes/Backup", "Backup:"},
        {"/Volumes", "Data:Volumes"},
        {"/a:b/c", "Data:a/b:c"},
        {"/Volumes/Back:up/x", "Back/up:x"},
        {"/Users/../etc", QString()},
        {"Users/me", QString()},
        {"", QString()},
    };
    for (const Row& row : rows) {
        const QString hfs = carbonPathFromPOSIXPath(row.posix);
        EXPECT_EQ(hfs, row.hfs) << show(row.posix);
        EXPECT_EQ(hfs.isNull(), row.hfs.isNull()) << show(row.posix);
    }

    // Full paths go there and back unchanged.
    for (const QString hfs : {"Data:Users:me:a/b.jpg", "Backup:x", "Data:", "Backup:"})
        EXPECT_EQ(carbonPathFromPOSIXPath(POSIXPathFromCarbonPath(hfs)), hfs) << show(hfs);
}
