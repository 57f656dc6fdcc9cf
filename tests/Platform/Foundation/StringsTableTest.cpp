#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/TestSupport.h"

#include <QtCore/QStringEncoder>

#include <gtest/gtest.h>

using platform::parseStringsTable;
using platform::Value;
using platform::ValueDictionary;

namespace {

QByteArray utf16(const QString& text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

} // namespace

TEST(StringsTableTest, ReadsTheTextForm)
{
    struct Row {
        const char* name;
        QByteArray text;
        ValueDictionary expected;
    } rows[] = {
        {"empty", "", {}},
        {"only comments", "/* nothing */\n// here\n", {}},
        {"one pair", R"("key" = "value";)", {{"key", "value"}}},
        {"spacing and comments everywhere",
         "/* a */ \"a\" /* b */ = // c\n \"1\" ; \n\t\"b\"=\"2\";// end",
         {{"a", "1"}, {"b", "2"}}},
        {"words", "OK_1 = Done.; path = /usr/lib:x-y$; \"q\" = word;",
         {{"OK_1", "Done."}, {"path", "/usr/lib:x-y$"}, {"q", "word"}}},
        {"escapes", R"("k" = "a\nb\tc\rd\"e\\f\'g";)", {{"k", QString("a\nb\tc\rd\"e\\f'g")}}},
        {"unicode escapes", R"("\U00e9t\u00E9" = "\U2026 \UD83D\UDE00";)",
         {{QString::fromUtf8("été"), QString::fromUtf8("… 😀")}}},
        {"utf-8 text and raw newline", "\"caf\xC3\xA9\" = \"two\nlines\";",
         {{QString::fromUtf8("café"), "two\nlines"}}},
        {"utf-8 with a byte-order mark", "\xEF\xBB\xBF\"a\" = \"b\";", {{"a", "b"}}},
        {"later duplicate wins", R"("a" = "1"; "a" = "2";)", {{"a", "2"}}},
        {"empty strings", R"("" = "";)", {{"", ""}}},
    };
    for (const Row& row : rows) {
        const auto table = parseStringsTable(row.text);
        ASSERT_TRUE(table) << row.name;
        EXPECT_EQ(Value(*table), Value(row.expected)) << row.name;
    }
}

TEST(StringsTableTest, RefusesMalformedTextWhole)
{
    struct Row {
        const char* name;
        QByteArray text;
    } rows[] = {
        {"unterminated string", R"("a" = "1"; "b" = "2)"},
        {"missing semicolon", R"("a" = "1" "b" = "2";)"},
        {"missing final semicolon", R"("a" = "1"; "b" = "2")"},
        {"missing equals", R"("a" "1";)"},
        {"key alone", R"("a";)"},
        {"missing value", R"("a" = ;)"},
        {"stray character", R"("a" = "1"; # "b" = "2";)"},
        {"stray brace", R"({ "a" = "1"; })"},
        {"unterminated comment", R"("a" = "1"; /* no end)"},
        {"unknown escape", R"("a" = "\q";)"},
        {"short unicode escape", R"("a" = "\U12";)"},
        {"bad hex digit", R"("a" = "\U12G4";)"},
        {"lone surrogate", R"("a" = "\UD83D";)"},
        {"backslash at end", "\"a\" = \"\\"},
        {"invalid utf-8", "\"a\" = \"\xC3\x28\";"},
        {"truncated utf-8", "\"a\" = \"\xE2\x80"},
        {"embedded NUL", QByteArray("\"a\" = \"1\";\0\"b\" = \"2\";", 21)},
        {"odd-sized utf-16", QByteArray("\xFF\xFE\x22\x00\x61", 5)},
    };
    for (const Row& row : rows)
        EXPECT_FALSE(parseStringsTable(row.text)) << row.name;
}

TEST(StringsTableTest, ReadsUtf16WithByteOrderMark)
{
    const QString text = QString::fromUtf8("/* Fran\u00e7ais */\n\"Cancel\" = \"Annuler\";\n\"\u2026\" = \"\U0001F600\";\n");
    const ValueDictionary expected{{"Cancel", "Annuler"}, {QString::fromUtf8("\u2026"), QString::fromUtf8("\U0001F600")}};
    for (auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        const QByteArray data = utf16(text, encoding);
        ASSERT_TRUE(data.startsWith(encoding == QStringConverter::Utf16LE ? "\xFF\xFE" : "\xFE\xFF"));
        const auto table = parseStringsTable(data);
        ASSERT_TRUE(table);
        EXPECT_EQ(Value(*table), Value(expected));
    }
    // UTF-16 without its mark is not guessed at.
    EXPECT_FALSE(parseStringsTable(utf16(text, QStringConverter::Utf16LE).mid(2)));
}

TEST(StringsTableTest, ReadsAPropertyListDictionaryOfStrings)
{
    using platform::PropertyListFormat;
    const ValueDictionary strings{{"Cancel", "Annuler"}, {"OK", ""}};
    for (const auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        const QByteArray data = platform::dataFromPropertyList(Value(strings), format, nullptr);
        ASSERT_FALSE(data.isEmpty());
        const auto table = parseStringsTable(data);
        ASSERT_TRUE(table);
        EXPECT_EQ(Value(*table), Value(strings));

        // Only a dictionary of strings is a table; a damaged list is no table at all.
        EXPECT_FALSE(parseStringsTable(
            platform::dataFromPropertyList(Value(ValueDictionary{{"a", "b"}, {"n", 1}}), format, nullptr)));
        EXPECT_FALSE(parseStringsTable(platform::dataFromPropertyList(Value(platform::ValueArray{"a"}), format, nullptr)));
        EXPECT_FALSE(parseStringsTable(data.left(data.size() - 4)));
    }
}
