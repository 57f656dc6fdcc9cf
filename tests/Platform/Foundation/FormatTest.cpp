#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"
#include "support/TestSupport.h"

#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using platform::FormatArgument;
using platform::FourCharCode;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace formattest {

// Collects the warnings that formatting logs while it lives.
class WarningCollector
{
public:
    WarningCollector() { s_messages.clear(); m_previous = qInstallMessageHandler(&WarningCollector::handle); }
    ~WarningCollector() { qInstallMessageHandler(m_previous); }
    const QStringList& messages() const { return s_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && QByteArray(context.category) == "varnel.platform.foundation")
            s_messages += message;
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

class Thing : public platform::Object
{
public:
    QString description() const override { return QStringLiteral("<Thing 7>"); }
};

struct Row {
    const char* format;
    std::vector<FormatArgument> arguments;
    QString expected;
    bool warns = false;
};

void checkRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        WarningCollector warnings;
        EXPECT_EQ(platform::formatArguments(QString::fromUtf8(row.format), row.arguments), row.expected)
            << "format: " << row.format;
        EXPECT_EQ(!warnings.messages().isEmpty(), row.warns)
            << "format: " << row.format << " warnings: " << warnings.messages().join(u'\n').toStdString();
    }
}

const void* address(std::uintptr_t a)
{
    return reinterpret_cast<const void*>(a);
}

TEST(FormatTest, Integers)
{
    checkRows({
        {"%d|%i", {42, -7}, "42|-7"},
        {"%ld", {-42L}, "-42"},
        {"%ld", {-42}, "-42"},
        {"%lld", {std::numeric_limits<long long>::min()}, "-9223372036854775808"},
        {"%lu", {std::numeric_limits<unsigned long>::max()}, "18446744073709551615"},
        // Length modifiers truncate as C does.
        {"%hd", {70000}, "4464"},
        {"%hu", {-1}, "65535"},
        {"%hhd", {300}, "44"},
        {"%04hX", {0xDEADBEEFu}, "BEEF"},
        {"%04hX", {0x12}, "0012"},
        {"%u", {-1}, "4294967295"},
        {"%lu", {-1}, "18446744073709551615"},
        {"%x", {-1}, "ffffffff"},
        {"%lx", {-1}, "ffffffffffffffff"},
        {"%d", {4294967295u}, "-1"},
        // Without a modifier a 64-bit argument keeps all its bits.
        {"%d", {std::int64_t(5000000000)}, "5000000000"},
        {"%qd %zu %jd %td", {std::int64_t(-1), std::size_t(2), std::intmax_t(3), std::ptrdiff_t(4)}, "-1 2 3 4"},
        {"%D %U %O", {-5, -1, 8}, "-5 18446744073709551615 10"},
        {"%08X", {0xBEEFu}, "0000BEEF"},
        {"%08X", {-1}, "FFFFFFFF"},
        {"%-5d|", {42}, "42   |"},
        {"%5d|", {-42}, "  -42|"},
        {"%+d %+d", {5, -5}, "+5 -5"},
        {"% d", {5}, " 5"},
        {"%.3d", {7}, "007"},
        {"%o %#o", {8, 8}, "10 010"},
        {"%#x %#X %#x", {255, 255, 0}, "0xff 0XFF 0"},
        {"%'d", {1234567}, "1234567"},
        // A bool and a char are small integers.
        {"%d %d", {true, 'A'}, "1 65"},
        // Reals truncate toward zero; nil is 0; a code is its number.
        {"%d %d %d", {2.9, -2.9, nullptr}, "2 -2 0"},
        {"%08X", {FourCharCode("albm")}, "616C626D"},
        // Values convert by their number.
        {"%d %ld %u", {Value(7), Value(-3.5), Value(true)}, "7 -3 1"},
        {"%hd", {Value(70000)}, "4464"},
        // A string does not fit: its text, and a warning.
        {"%d", {QStringLiteral("12 apples")}, "12 apples", true},
        {"%5x|", {Value::null()}, "<null>|", true},
        {"%ld", {"7"}, "7", true},
    });
}

TEST(FormatTest, Reals)
{
    checkRows({
        {"%f", {1.5}, "1.500000"},
        {"%.2f", {2.0f}, "2.00"},
        {"%5.1f|", {3.14159}, "  3.1|"},
        {"%-8.3f|", {-1.0}, "-1.000  |"},
        {"%+.1f", {2.25}, "+2.2"},
        {"%08.2f", {-3.5}, "-0003.50"},
        {"%e", {12345.678}, "1.234568e+04"},
        {"%E", {0.00012}, "1.200000E-04"},
        {"%g %g %g", {0.0001, 1e20, 100.0}, "0.0001 1e+20 100"},
        {"%#g", {1.0}, "1.00000"},
        {"%G", {1e-10}, "1E-10"},
        {"%a", {1.0}, "0x1p+0"},
        {"%f %F", {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}, "inf -INF"},
        {"%f", {42}, "42.000000"},
        {"%.1f", {Value(2.5f)}, "2.5"},
        {"%Lf", {1.25L}, "1.250000"},
        {"%f", {"text"}, "text", true},
    });
}

// Bytes placed at the very end of a readable page, the next page unreadable:
// reading one byte past them faults at once.
class FormatTestGuardedBytes
{
public:
    explicit FormatTestGuardedBytes(const QByteArray& bytes)
    {
        m_pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* mapping = mmap(nullptr, 2 * m_pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            return;
        m_mapping = static_cast<char*>(mapping);
        mprotect(m_mapping + m_pageSize, m_pageSize, PROT_NONE);
        m_bytes = m_mapping + m_pageSize - bytes.size();
        std::memcpy(m_bytes, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    ~FormatTestGuardedBytes()
    {
        if (m_mapping)
            munmap(m_mapping, 2 * m_pageSize);
    }
    const char* bytes() const { return m_bytes; }

private:
    std::size_t m_pageSize = 0;
    char* m_mapping = nullptr;
    char* m_bytes = nullptr;
};

TEST(FormatTest, CStringPrecisionNeverReadsPastItsBytes)
{
    // Codes without a NUL after them, as a type code from a file's Finder
    // information comes: the precision is all there is to read.
    const struct Row {
        QByteArray bytes;
        const char* format;
        QString expected;
    } rows[] = {
        {"type", "%.4s", "type"},
        {"ab\xc3", "%.3s", QStringLiteral("ab\ufffd")},            // a sequence cut after its lead byte
        {"a\xe2\x9c", "%.3s", QStringLiteral("a\ufffd")},          // three-byte sequence, two bytes of it
        {"\xc3\xa9\xc3\xa9", "%.4s", QStringLiteral("\u00e9\u00e9")},  // every character two bytes
        {"\xc3\xa9\xc3\xa9", "%.3s", QStringLiteral("\u00e9\ufffd")},
        {"\xf0\x9f\x98\x80", "%.4s", QStringLiteral("\U0001F600")},
        {"\xf0\x9f\x98", "%.3s", QStringLiteral("\ufffd")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format + (" of " + row.bytes.toHex(' ').toStdString()));
        const FormatTestGuardedBytes guarded(row.bytes);
        ASSERT_NE(guarded.bytes(), nullptr);
        EXPECT_EQ(platform::formatArguments(QString::fromLatin1(row.format), {guarded.bytes()}), row.expected);
    }
}

TEST(FormatTest, Strings)
{
    const char* nullText = nullptr;
    const std::string stdText = "std";
    // A type code as four bytes with no NUL after them: only as much is read as the precision allows.
    const char unterminated[4] = {'t', 'y', 'p', 'e'};
    checkRows({
        {"%s", {"abc"}, "abc"},
        {"%s", {nullText}, "(null)"},
        {"%@", {nullText}, "(null)"},
        {"%@ %s", {"caf\xc3\xa9", QStringLiteral("na\u00efve")}, QStringLiteral("caf\u00e9 na\u00efve")},
        {"%.4s", {"abcdef"}, "abcd"},
        {"AEDesc (type = %.4s)", {static_cast<const char*>(unterminated)}, "AEDesc (type = type)"},
        // A C string's precision counts bytes, as C's does; a string's counts characters.
        {"%.4s", {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"}, QStringLiteral("\u00e9\u00e9")},
        {"%.2@", {QStringLiteral("\U0001F600\U0001F600\U0001F600")}, QStringLiteral("\U0001F600\U0001F600")},
        {"%.0s|", {"abc"}, "|"},
        {"%10s|", {"abc"}, "       abc|"},
        {"%-10s|", {"abc"}, "abc       |"},
        {"%-6@|", {QStringLiteral("ab")}, "ab    |"},
        {"%4@|", {QStringLiteral("\U0001F600")}, QStringLiteral("   \U0001F600|")},
        {"%.3@", {QStringLiteral("abcdef")}, "abc"},
        {"%2s|", {"abcdef"}, "abcdef|"},
        {"%s %@", {stdText, std::string_view("view")}, "std view"},
        {"%@", {QLatin1String("latin")}, "latin"},
        {"%@", {u"utf16"}, "utf16"},
        {"%s %@", {QByteArray("bytes"), QByteArray("\x01\x02\x03", 3)}, "bytes <010203>"},
        {"%@", {QStringList{QStringLiteral("a"), QStringLiteral("b c")}}, "(\n    a,\n    \"b c\"\n)"},
        // %s prints any argument's text, as %@ does.
        {"%s %s", {12, 1.5}, "12 1.5"},
    });
}

TEST(FormatTest, ObjectsAndValues)
{
    auto thing = std::make_shared<Thing>();
    const Thing* rawThing = thing.get();
    const ValueArray array{Value(1), Value("two"), Value("a b")};
    const ValueDictionary dictionary{{QStringLiteral("key"), Value("value")},
                                     {QStringLiteral("list"), Value(ValueArray{Value(1), Value(2)})},
                                     {QStringLiteral("n"), Value(2.5)}};
    checkRows({
        {"%@", {nullptr}, "(null)"},
        {"%@", {Value()}, "(null)"},
        {"%@", {Value::null()}, "<null>"},
        {"%@", {std::shared_ptr<Thing>()}, "(null)"},
        {"%@ %@", {thing, rawThing}, "<Thing 7> <Thing 7>"},
        {"%@", {Value(thing)}, "<Thing 7>"},
        {"%@ %@ %@ %@", {42, 2.5, 0.1f, true}, "42 2.5 0.1 1"},
        {"%@ %@", {Value(-3), Value(std::numeric_limits<unsigned long long>::max())}, "-3 18446744073709551615"},
        {"%@", {Value(array)}, "(\n    1,\n    two,\n    \"a b\"\n)"},
        {"%@", {array}, "(\n    1,\n    two,\n    \"a b\"\n)"},
        {"%@", {Value(dictionary)},
         "{\n    key = value;\n    list = (\n        1,\n        2\n    );\n    n = \"2.5\";\n}"},
        {"%@", {platform::ValueSet{Value(1)}}, "{(\n    1\n)}"},
        {"%@", {platform::Date(0)}, "2001-01-01 00:00:00 +0000"},
        {"%@", {QChar(u'\u00df')}, QStringLiteral("\u00df")},
        {"'%@' '%@'", {FourCharCode("albm"), FourCharCode(0)}, "'albm' '0x00000000'"},
        {"%@", {Value("string")}, "string"},
    });
}

TEST(FormatTest, ErrorsPrintTheirDescription)
{
    const platform::ErrorPtr error = platform::Error::create(platform::CocoaErrorDomain, 3072);
    EXPECT_EQ(platform::format("%@", error), error->description());
    EXPECT_TRUE(platform::format("<%@>", error).contains(QStringLiteral("domain=NSCocoaErrorDomain code=3072")));
    EXPECT_EQ(platform::format("%@", platform::ErrorPtr()), "(null)");
}

TEST(FormatTest, PointersAndCharacters)
{
    auto thing = std::make_shared<Thing>();
    const char* text = "abc";
    checkRows({
        {"%p", {address(0x1234)}, "0x1234"},
        {"%p", {address(0xdeadbeefcafe)}, "0xdeadbeefcafe"},
        {"%p %p", {nullptr, address(0)}, "0x0 0x0"},
        {"%p", {thing}, platform::addressString(thing.get())},
        {"%p", {text}, platform::addressString(text)},
        {"%8p|%-8p|", {address(0xab), address(0xab)}, "    0xab|0xab    |"},
        {"%@", {address(0xab)}, "0xab"},
        {"%p", {QStringLiteral("no address")}, "no address", true},
        {"%c%c", {65, 'b'}, "Ab"},
        {"%c", {0x263A}, QStringLiteral("\u263A")},
        {"%c", {0x1F600}, QStringLiteral("\U0001F600")},
        {"%C", {QChar(u'\u00e9')}, QStringLiteral("\u00e9")},
        {"%c", {static_cast<char>(-23)}, QStringLiteral("\u00e9")},
        {"%3c|", {'x'}, "  x|"},
        {"[%c]", {0}, "[]"},
        {"%c|%c", {0xD800, 0x110000}, QStringLiteral("\uFFFD|\uFFFD")},
    });
}

TEST(FormatTest, PositionsStarsAndPercent)
{
    checkRows({
        {"%1$@", {"x"}, "x"},
        {"%2$@ %1$@", {"world", "hello"}, "hello world"},
        {"%2$d-%1$d-%2$d", {1, 2}, "2-1-2"},
        {"%1$@ %@ %@", {"a", "b"}, "a a b"},
        {"%*d|", {5, 42}, "   42|"},
        {"%*d|", {-4, 7}, "7   |"},
        {"%-*d|", {4, 7}, "7   |"},
        {"%.*f", {2, 3.14159}, "3.14"},
        {"%.*s", {3, "abcdef"}, "abc"},
        {"%.*s", {-1, "abcdef"}, "abcdef"},
        {"%*.*f|", {8, 1, 2.25}, "     2.2|"},
        {"%2$*1$d|", {5, 42}, "   42|"},
        {"%1$.*2$f", {3.14159, 3}, "3.142"},
        {"100%%", {}, "100%"},
        {"%%d", {5}, "%d"},
        {"%d%%", {50}, "50%"},
    });
}

TEST(FormatTest, FaultsAreHandledSafely)
{
    checkRows({
        // Missing arguments: nothing, or "(null)" for %@, and a warning.
        {"%d and %@ and %s|", {}, " and (null) and |", true},
        {"%2$@", {"only"}, "(null)", true},
        {"%0$@", {"x"}, "(null)", true},
        {"%1$@ %3$@", {"a", "b"}, "a (null)", true},
        {"%*d|", {}, "|", true},
        {"%*d|", {"wide", 3}, "3|", true},
        // Extra arguments are ignored.
        {"%d", {1, 2, 3}, "1"},
        {"plain", {1}, "plain"},
        // Unknown conversions are copied through and take no argument.
        {"%K=%@", {"v"}, "%K=v"},
        {"%n%@", {"v"}, "%nv"},
        {"%5.2y!", {}, "%5.2y!"},
        {"%\u00e9", {}, QStringLiteral("%\u00e9")},
        // An unfinished specifier at the end stays.
        {"50%", {}, "50%"},
        {"50% ", {}, "50% "},
        {"%", {}, "%"},
        {"%5", {1}, "%5"},
        {"%l", {1}, "%l"},
        {"", {}, ""},
        // Absurd widths are cut instead of filling memory.
        {"%1000000000d", {1}, QString(99999, u' ') + u'1', true},
    });
}

TEST(FormatTest, VariadicFormMatchesTheListForm)
{
    const QString name = QStringLiteral("copy");
    EXPECT_EQ(platform::format("The %@ operation was cancelled by the user", name),
              "The copy operation was cancelled by the user");
    EXPECT_EQ(platform::format("{0x%x, %d}: 0x%@ -> 0x%@\n", 16u, -2, "a0", QStringLiteral("b1")),
              "{0x10, -2}: 0xa0 -> 0xb1\n");
    EXPECT_EQ(platform::format("no arguments"), "no arguments");
    enum class Mode { A = 3 };
    EXPECT_EQ(platform::format("%d %@", Mode::A, Qt::AlignRight), "3 2");
}

// Sets LC_NUMERIC to a locale whose decimal point is a comma: an installed
// one, else one that localedef builds into a temporary folder; restores the
// previous locale at the end.
class CommaLocale
{
    // The name of the locale built when none is installed (a name with a
    // codeset part would be looked for under the normalised codeset).
    static constexpr const char* CommaLocaleName = "xx_XX";

public:
    CommaLocale()
    {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        m_saved = current ? current : "C";
        m_savedLocPath = qgetenv("LOCPATH");
        m_hadLocPath = qEnvironmentVariableIsSet("LOCPATH");
        if (trySet())
            return;
        // A locale that defines only its numbers, with a decimal comma: a
        // whole one (de_DE) took localedef seconds of work to build. Built
        // with -c: localedef warns of the categories it leaves out.
        const QString source = m_folder.filePath(QStringLiteral("comma"));
        testsupport::writeFile(source, QByteArrayLiteral("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                                         "grouping 3;3\nEND LC_NUMERIC\n"));
        QProcess localedef;
        localedef.setProcessChannelMode(QProcess::MergedChannels);
        localedef.start(QStringLiteral("localedef"), {QStringLiteral("-c"), QStringLiteral("-i"), source, QStringLiteral("-f"),
                                                      QStringLiteral("ANSI_X3.4-1968"), m_folder.filePath(CommaLocaleName)});
        // Exit status 1 is its warning of those categories.
        if (localedef.waitForFinished() && localedef.exitStatus() == QProcess::NormalExit && localedef.exitCode() <= 1) {
            qputenv("LOCPATH", m_folder.path().toLocal8Bit());
            trySet();
        }
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, m_saved.c_str());
        if (m_hadLocPath)
            qputenv("LOCPATH", m_savedLocPath);
        else
            qunsetenv("LOCPATH");
    }
    bool isSet() const { return m_set; }

private:
    bool trySet()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", CommaLocaleName}) {
            if (std::setlocale(LC_NUMERIC, name)) {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
                if (std::string(buffer) == "1,5")
                    return m_set = true;
            }
        }
        return false;
    }

    testsupport::TemporaryFolder m_folder;
    std::string m_saved;
    QByteArray m_savedLocPath;
    bool m_hadLocPath = false;
    bool m_set = false;
};

TEST(FormatTest, RealsUseTheCLocale)
{
    QString text;
    {
        CommaLocale locale;
        if (!locale.isSet())
            GTEST_SKIP() << "no locale with a decimal comma is installed, and localedef could not make one";
        text = platform::format("%.1f %e %g %@ %@", 1.5, 2.5, 0.5, 3.25, 0.5f);
    }
    EXPECT_EQ(text, "1.5 2.500000e+00 0.5 3.25 0.5");
}

TEST(FormatTest, ArbitraryFormatsNeverReadOutOfRange)
{
    // Formats made of specifier pieces in random order, against few and mixed
    // arguments: whatever they say, formatting must finish and stay in bounds.
    static const char pieces[] = "%%%%$$**..0123456789hlqLzjt-+ #'diuoxXcCsS@pfeEgGaAKn";
    const char unterminated[2] = {'a', 'b'};
    auto thing = std::make_shared<Thing>();
    const std::vector<FormatArgument> arguments{
        3, "text", static_cast<const char*>(nullptr), 2.5, nullptr, thing, Value(ValueArray{Value(1)}),
        QStringLiteral("\U0001F600x"), std::int64_t(-1), FourCharCode("type")};
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    WarningCollector quiet;
    for (int round = 0; round < 3000; ++round) {
        QString format;
        const int length = static_cast<int>(next() % 12);
        for (int k = 0; k < length; ++k)
            format += QLatin1Char(pieces[(next() >> 8) % (sizeof pieces - 1)]);
        const std::size_t count = (next() >> 8) % (arguments.size() + 1);
        std::vector<FormatArgument> some(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(count));
        const QString text = platform::formatArguments(format, some);
        EXPECT_LE(text.size(), 4 * 100000) << format.toStdString();
        // %.1s of a two-byte buffer without NUL is in bounds too.
        platform::formatArguments(QStringLiteral("%.1s%.2s"), {static_cast<const char*>(unterminated),
                                                               static_cast<const char*>(unterminated)});
    }
}

} // namespace formattest
