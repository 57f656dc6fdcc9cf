// The old-style text form of property lists: each valid text reads as its
// XML twin; malformed and hostile texts end in an error.

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/OldStylePropertyList.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QScopeGuard>
#include <QtCore/QStringEncoder>

#include <gtest/gtest.h>

#include <random>

#include <sys/stat.h>

using platform::ErrorPtr;
using platform::Value;

namespace oldstyleplisttest {

QByteArray xmlPlist(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           + body + "\n</plist>\n";
}

TEST(OldStylePropertyListTest, ValidTextsReadAsTheirXmlTwins)
{
    struct Row {
        const char* name;
        QByteArray text;
        QByteArray xml;
    } rows[] = {
        {"bare word", "hello", "<string>hello</string>"},
        {"quoted string", R"("two words")", "<string>two words</string>"},
        {"escapes", R"("a\nb\tc\"d\\e")", "<string>a\nb\tc\"d\\e</string>"},
        {"unicode escape", R"("caf\U00e9 \u2026")", "<string>caf\xC3\xA9 \xE2\x80\xA6</string>"},
        {"octal escapes", R"("\101\102C\0123")", "<string>ABC\n3</string>"},
        {"utf-8 text", "\"\xC3\xA9t\xC3\xA9\"", "<string>\xC3\xA9t\xC3\xA9</string>"},
        {"empty array", "()", "<array/>"},
        {"array with trailing comma", "(a, \"b\", c,)", "<array><string>a</string><string>b</string><string>c</string></array>"},
        {"data with spaces", "<0fbd 7788\n 00FF>", "<data>D713iAD/</data>"},
        {"empty data", "<>", "<data></data>"},
        {"empty dictionary", "{}", "<dict/>"},
        {"nested dictionary",
         "{ toolbarItems = { add = { action = \"addLibrary:\"; tag = 3; }; };\n"
         "  defaultItemIdentifiers = (add, NSToolbarSeparatorItem); }",
         "<dict><key>toolbarItems</key><dict><key>add</key><dict><key>action</key><string>addLibrary:</string>"
         "<key>tag</key><string>3</string></dict></dict>"
         "<key>defaultItemIdentifiers</key><array><string>add</string><string>NSToolbarSeparatorItem</string></array></dict>"},
        {"comments everywhere",
         "/* head */ { // line\n a /* k */ = /* v */ b; /* tail */ } // end",
         "<dict><key>a</key><string>b</string></dict>"},
        {"braceless dictionary (strings-file form)", "\" \" = \"insertSpace:\";\n\"^a\" = moveToBeginningOfLine:;",
         "<dict><key> </key><string>insertSpace:</string><key>^a</key><string>moveToBeginningOfLine:</string></dict>"},
        {"key-binding values: list and nested dictionary",
         "{ \"^x\" = { \"^s\" = \"save:\"; }; \"~f\" = (moveWordForward:, moveWordForward:); }",
         "<dict><key>^x</key><dict><key>^s</key><string>save:</string></dict>"
         "<key>~f</key><array><string>moveWordForward:</string><string>moveWordForward:</string></array></dict>"},
        {"private-use key escape", R"({ "$\UF700" = "moveUpAndModifySelection:"; })",
         "<dict><key>$\xEF\x9C\x80</key><string>moveUpAndModifySelection:</string></dict>"},
        {"empty text", "", "<dict/>"},
        {"only a comment", "// nothing\n", "<dict/>"},
    };
    for (const Row& row : rows) {
        ErrorPtr error;
        const Value value = platform::propertyListFromOldStyleData(row.text, &error);
        ASSERT_TRUE(value.hasValue()) << row.name << ": " << (error ? error->localizedFailureReason().toStdString() : "");
        const Value twin = platform::propertyListFromData(xmlPlist(row.xml), nullptr, nullptr);
        ASSERT_TRUE(twin.hasValue()) << row.name << " (the XML twin)";
        EXPECT_EQ(value, twin) << row.name;
        // The dispatcher picks the same reader for the text.
        EXPECT_EQ(platform::propertyListFromAnyData(row.text, nullptr), twin) << row.name;
    }
}

TEST(OldStylePropertyListTest, Utf16WithByteOrderMarkReads)
{
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray data = encoder.encode(QStringLiteral("{ a = \"\u00e9\"; }"));
    EXPECT_EQ(platform::propertyListFromOldStyleData(data, nullptr),
              Value(platform::ValueDictionary{{QStringLiteral("a"), Value(QStringLiteral("\u00e9"))}}));
}

TEST(OldStylePropertyListTest, XmlAndBinaryStillGoToTheirReaders)
{
    const QByteArray xml = xmlPlist("<dict><key>n</key><integer>7</integer></dict>");
    const Value fromXml = platform::propertyListFromAnyData(xml, nullptr);
    ASSERT_TRUE(fromXml.isDictionary());
    EXPECT_EQ(fromXml.value(QStringLiteral("n")).kind(), Value::Kind::Integer);
    const QByteArray binary = platform::dataFromPropertyList(fromXml, platform::PropertyListFormat::Binary, nullptr);
    EXPECT_EQ(platform::propertyListFromAnyData(binary, nullptr), fromXml);
}

// Each malformed text is an error with the Cocoa code 3840, never a partial value.
TEST(OldStylePropertyListTest, MalformedTextsAreErrors)
{
    QByteArray deep(10000, '(');
    QByteArray deepDictionaries;
    for (int i = 0; i < 10000; ++i)
        deepDictionaries += "{a=";
    QByteArray longUnterminated = "\"" + QByteArray(10 * 1024 * 1024, 'x');
    const QByteArray longUnbalanced = "(\"" + QByteArray(10 * 1024 * 1024, 'x') + "\", ";
    const QByteArray longBlank = "{ a = " + QByteArray(10 * 1024 * 1024, ' ');
    struct Row {
        const char* name;
        QByteArray text;
    } rows[] = {
        {"unterminated dictionary", "{ a = b;"},
        {"unterminated array", "(a, b"},
        {"unbalanced close", "(a))"},
        {"unbalanced brace", "{ a = b; }}"},
        {"missing semicolon", "{ a = b }"},
        {"missing equals", "{ a b; }"},
        {"dictionary key not a string", "{ (a) = b; }"},
        {"missing comma", "(a b)"},
        {"two commas", "(a,,b)"},
        {"unterminated string", "{ a = \"b; }"},
        {"unknown escape", R"("\q")"},
        {"high octal escape", R"("\351")"},
        {"short unicode escape", R"("\U12")"},
        {"lone surrogate", R"("\UD83D")"},
        {"odd data", "<0fb>"},
        {"bad data digit", "<0fbz>"},
        {"unterminated data", "<0fbd"},
        {"unterminated comment", "{ a = b; /* no end"},
        {"stray character", "{ a = b; # }"},
        {"garbage after value", "(a) b"},
        {"braceless pairs without semicolon", "a = b"},
        {"invalid utf-8", "\"\xC3\x28\""},
        {"nested 10,000 deep arrays", deep},
        {"nested 10,000 deep dictionaries", deepDictionaries},
        {"10 MB unterminated string", longUnterminated},
        {"10 MB unbalanced array", longUnbalanced},
        {"10 MB of blanks after a key", longBlank},
    };
    for (const Row& row : rows) {
        ErrorPtr error;
        const Value value = platform::propertyListFromOldStyleData(row.text, &error);
        EXPECT_FALSE(value.hasValue()) << row.name;
        ASSERT_TRUE(error) << row.name;
        EXPECT_EQ(error->code(), platform::CocoaError::PropertyListReadCorrupt) << row.name;
        EXPECT_FALSE(error->localizedFailureReason().isEmpty()) << row.name;
    }
}

TEST(OldStylePropertyListTest, TheFaultsLineIsNamed)
{
    ErrorPtr error;
    platform::propertyListFromOldStyleData("{\n a = b;\n c = d\n}", &error);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedFailureReason().contains(QStringLiteral("line 4")))
        << error->localizedFailureReason().toStdString();
}

TEST(OldStylePropertyListTest, FilesInEveryForm)
{
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder.filePath("a.dict"), "{ \" \" = insertSpace:; }");
    testsupport::writeFile(folder.filePath("b.dict"), xmlPlist("<dict><key> </key><string>insertSpace:</string></dict>"));
    testsupport::writeFile(folder.filePath("bad.dict"), "{ \" \" = ");
    const Value expected(platform::ValueDictionary{{QStringLiteral(" "), Value(QStringLiteral("insertSpace:"))}});
    EXPECT_EQ(platform::readAnyPropertyListFile(folder.filePath("a.dict"), nullptr), expected);
    EXPECT_EQ(platform::readAnyPropertyListFile(folder.filePath("b.dict"), nullptr), expected);

    ErrorPtr error;
    EXPECT_FALSE(platform::readAnyPropertyListFile(folder.filePath("missing.dict"), &error).hasValue());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::CocoaError::FileReadNoSuchFile);
    error.reset();
    EXPECT_FALSE(platform::readAnyPropertyListFile(folder.filePath("bad.dict"), &error).hasValue());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::CocoaError::PropertyListReadCorrupt);

    // A pipe would block the read and an endless device never end it: both are refused unread.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("pipe.dict")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.filePath("zero.dict")));
    for (const char* name : {"pipe.dict", "zero.dict"}) {
        SCOPED_TRACE(name);
        error.reset();
        EXPECT_FALSE(platform::readAnyPropertyListFile(folder.filePath(name), &error).hasValue());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), platform::CocoaError::FileReadUnknown);
    }
}

// The strings tables share the tokenizer: octal escapes and "+" in words
// read there too.
TEST(OldStylePropertyListTest, StringsTablesShareTheTokens)
{
    const auto table = platform::parseStringsTable(R"(a+b = "\101";)");
    ASSERT_TRUE(table);
    EXPECT_EQ(Value(*table), Value(platform::ValueDictionary{{QStringLiteral("a+b"), Value(QStringLiteral("A"))}}));
}

// Seeded mutations of valid texts give a value or a 3840 error, never a crash,
// a hang or neither.
TEST(OldStylePropertyListTest, MutatedInputNeverCrashes)
{
    QLoggingCategory::setFilterRules(QStringLiteral("varnel.platform.plist.debug=false"));
    const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    const QByteArray seeds[] = {
        "{\n    toolbarItems = {\n        add = { action = \"addLibrary:\"; label = \"Add\"; imageName = add_library; tag = 2; };\n"
        "        viewMode = { selectable = YES; };\n    };\n    defaultItemIdentifiers = (add, NSToolbarFlexibleSpaceItem, viewMode);\n"
        "    allowedItemIdentifiers = (add, viewMode, NSToolbarSeparatorItem,);\n    data = <0fbd 7788 ff00>;\n}\n",
        "/* bindings */\n{\n    \" \" = \"insertSpace:\";\n    \"$\\UF700\" = \"moveUpAndModifySelection:\";\n"
        "    \"^x\" = { \"^s\" = \"save:\"; };\n    \"~\\033\" = (cancelOperation:, \"complete:\");\n    \"@\\\\\" = \"caf\\U00e9\\n\";\n}\n",
    };
    std::mt19937 random(20261215);
    const auto below = [&random](qsizetype bound) {
        return static_cast<qsizetype>(std::uniform_int_distribution<std::int64_t>(0, std::max<qsizetype>(bound, 1) - 1)(random));
    };
    const char interesting[] = "{}()<>;=,\"\\/*\n 0aU";
    int values = 0;
    int errors = 0;
    for (const QByteArray& seed : seeds) {
        ASSERT_TRUE(platform::propertyListFromOldStyleData(seed, nullptr).hasValue());
        for (int round = 0; round < 2000; ++round) {
            QByteArray data = seed;
            const int edits = 1 + round % 3;
            for (int e = 0; e < edits && !data.isEmpty(); ++e) {
                switch (below(5)) {
                case 0:
                    data[below(data.size())] = interesting[below(sizeof interesting - 1)];
                    break;
                case 1:
                    data.insert(below(data.size() + 1), interesting[below(sizeof interesting - 1)]);
                    break;
                case 2: {
                    const qsizetype at = below(data.size());
                    data.remove(at, 1 + below(std::min<qsizetype>(16, data.size() - at)));
                    break;
                }
                case 3: {
                    const qsizetype from = below(data.size());
                    data.insert(below(data.size() + 1), seed.mid(from, 1 + below(40)));
                    break;
                }
                case 4:
                    data.truncate(below(data.size()));
                    break;
                }
            }
            ErrorPtr error;
            const Value value = platform::propertyListFromOldStyleData(data, &error);
            if (value.hasValue()) {
                EXPECT_FALSE(error) << data.toStdString();
                ++values;
            } else {
                ASSERT_TRUE(error) << "neither a value nor an error: " << data.toStdString();
                EXPECT_EQ(error->code(), platform::CocoaError::PropertyListReadCorrupt);
                ++errors;
            }
        }
    }
    EXPECT_GT(values, 0);
    EXPECT_GT(errors, 0);
}

} // namespace oldstyleplisttest
