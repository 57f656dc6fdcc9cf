#include "ZRFoundation/ZRURLHandler.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

using platform::Value;
using platform::ValueDictionary;

namespace zrurlhandlertest {

// Writes down every operation it is sent, as one line, and answers it.
class RecordingDelegate : public ZRURLHandlerDelegate
{
public:
    QStringList calls;

    std::optional<Value> urlHandler(ZRURLHandler&, const QString& url) override
    {
        calls += QStringLiteral("unknown scheme: ") + url;
        return Value(QStringLiteral("answered"));
    }
    std::optional<Value> urlHandlerReceivedUpdateURL(ZRURLHandler&) override
    {
        calls += QStringLiteral("update");
        return Value(QStringLiteral("answered"));
    }
    std::optional<Value> urlHandler(ZRURLHandler&, const QString& verb, const std::optional<ValueDictionary>& arguments) override
    {
        QString line = QStringLiteral("verb ") + (verb.isNull() ? QStringLiteral("(none)") : verb);
        if (arguments) {
            QStringList pairs;
            for (const auto& [key, value] : *arguments)
                pairs += key + QLatin1Char('=') + value.string();
            line += QStringLiteral(" {") + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
        } else {
            line += QStringLiteral(" without arguments");
        }
        calls += line;
        return Value(QStringLiteral("answered"));
    }
};

// A main bundle with a help book "VarnelHelp": a start page and a page that
// declares the anchor "backup"; pages opened are written down instead.
class ZRURLHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString contents = m_folder.filePath(QStringLiteral("Varnel.app/Contents"));
        ASSERT_TRUE(QDir().mkpath(contents + QStringLiteral("/Resources/VarnelHelp/pages")));
        ASSERT_TRUE(platform::writePropertyListFile(
            Value(ValueDictionary{{QStringLiteral("CFBundleIdentifier"), Value(QStringLiteral("com.example.Varnel"))},
                                  {QStringLiteral("CFBundleHelpBookName"), Value(QStringLiteral("VarnelHelp"))}}),
            contents + QStringLiteral("/Info.plist"), platform::PropertyListFormat::Xml, nullptr));
        m_book = contents + QStringLiteral("/Resources/VarnelHelp");
        testsupport::writeFile(m_book + QStringLiteral("/index.html"),
                               "<html><body><h1 id=\"top\">Varnel Help</h1><a href=\"pages/backup.html\">Backup</a></body></html>");
        testsupport::writeFile(m_book + QStringLiteral("/pages/backup.html"),
                               "<html><body><a name=\"backup\"></a><h1>Backing up</h1></body></html>");
        platform::Bundle::setMainBundlePath(m_folder.filePath(QStringLiteral("Varnel.app")));
        m_previousOpener = ZRURLHandler::setHelpOpener([this](const QUrl& page) {
            const QString path = QDir(m_book).relativeFilePath(page.toLocalFile());
            m_delegate.calls += QStringLiteral("help ") + path + (page.hasFragment() ? QLatin1Char('#') + page.fragment() : QString());
            return true;
        });
        m_handler.setScheme(QStringLiteral("varn4"));
        m_handler.setDelegate(&m_delegate);
    }
    void TearDown() override
    {
        ZRURLHandler::setHelpOpener(m_previousOpener);
        platform::Bundle::setMainBundlePath(QString());
    }

    testsupport::TemporaryFolder m_folder;
    QString m_book;
    ZRURLHandler::HelpOpener m_previousOpener;
    RecordingDelegate m_delegate;
    ZRURLHandler m_handler;
};

TEST_F(ZRURLHandlerTest, URLsReachHelpOrTheDelegateAsTheirVerbSays)
{
    const struct {
        const char* url;
        const char* call;   // null: nothing happens
        bool answered;
    } rows[] = {
        // help is served by the handler itself and answers nothing
        {"varn4://help", "help index.html", false},
        {"varn4://help?anchor=backup", "help pages/backup.html#backup", false},
        {"varn4://help?anchor=top", "help index.html#top", false},
        {"varn4://help?anchor=nowhere", "help index.html#nowhere", false},
        {"varn4://help?anchor=..%2F..%2F..%2Fetc%2Fpasswd", "help index.html#../../../etc/passwd", false},
        {"varn4://help?topic=backup", "help index.html", false},
        // update goes to its own operation without its arguments
        {"varn4://update", "update", true},
        {"varn4://update?x=1", "update", true},
        // every other verb to the general operation, arguments decoded once
        {"varn4://open?path=%2FUsers%2Fa%20b", "verb open {path=/Users/a b}", true},
        {"varn4://open?name=a%26b%3Dc&x=1", "verb open {name=a&b=c, x=1}", true},
        {"varn4://open?na%3Dme=1", "verb open {na=me=1}", true},
        {"varn4://open?x=%2541", "verb open {x=%41}", true},
        {"varn4://open?euro=%E2%82%AC&plain=caf\u00e9", "verb open {euro=\u20ac, plain=caf\u00e9}", true},
        {"varn4://open?a=1&a=2&b=&c", "verb open {a=2, b=}", true},
        {"varn4://open?x=1#part", "verb open {x=1}", true},
        {"varn4://open?", "verb open {}", true},
        {"varn4://frob", "verb frob without arguments", true},
        {"varn4://", "verb  without arguments", true},
        {"varn4://open%20it?x=1", "verb open%20it {x=1}", true},
        {"varn4:help", "verb (none) without arguments", true},
        // foreign schemes, letter case included
        {"VARN4://help", "unknown scheme: VARN4://help", true},
        {"varn3://help", "unknown scheme: varn3://help", true},
        {"no scheme at all", "unknown scheme: no scheme at all", true},
        {"://help", "unknown scheme: ://help", true},
        // malformed escapes and text that is not UTF-8 drop the URL
        {"varn4://open?path=%zz", nullptr, false},
        {"varn4://open?path=%2", nullptr, false},
        {"varn4://open?path=%FF", nullptr, false},
        {"varn4://open?path=%C3", nullptr, false},
        {"varn4://open?p%ZZ=1", nullptr, false},
        {"varn4://open?path=%ED%A0%80", nullptr, false},
        {"varn4://help?anchor=%C3%28", nullptr, false},
        // two keys that decode alike make the URL ambiguous
        {"varn4://open?p%61th=/a&path=/b", nullptr, false},
    };
    for (const auto& row : rows) {
        m_delegate.calls.clear();
        const Value result = m_handler.handleURL(QString::fromUtf8(row.url));
        EXPECT_EQ(m_delegate.calls, row.call ? QStringList{QString::fromUtf8(row.call)} : QStringList()) << row.url;
        EXPECT_EQ(result, row.answered ? Value(QStringLiteral("answered")) : Value()) << row.url;
    }
}

TEST_F(ZRURLHandlerTest, ADelegateThatDoesNotAnswerLeavesTheURLUnhandled)
{
    ZRURLHandlerDelegate silent;
    for (ZRURLHandlerDelegate* delegate : {&silent, static_cast<ZRURLHandlerDelegate*>(nullptr)}) {
        m_handler.setDelegate(delegate);
        for (const char* url : {"varn4://update", "varn4://open?x=1", "varn4:x", "other://x"})
            EXPECT_EQ(m_handler.handleURL(QString::fromLatin1(url)), Value()) << url;
        // help needs no delegate
        m_delegate.calls.clear();
        m_handler.handleURL(QStringLiteral("varn4://help"));
        EXPECT_EQ(m_delegate.calls, QStringList{QStringLiteral("help index.html")});
    }
}

TEST_F(ZRURLHandlerTest, HelpWithoutABookOpensNothing)
{
    const struct {
        const char* name;
        ValueDictionary info;
    } rows[] = {
        {"no book named", {}},
        {"a book that is not there", {{QStringLiteral("CFBundleHelpBookName"), Value(QStringLiteral("Missing"))}}},
        {"a name leading out of the resources", {{QStringLiteral("CFBundleHelpBookName"), Value(QStringLiteral("../../.."))}}},
    };
    for (const auto& row : rows) {
        testsupport::TemporaryFolder folder;
        const QString contents = folder.filePath(QStringLiteral("Other.app/Contents"));
        ASSERT_TRUE(QDir().mkpath(contents + QStringLiteral("/Resources")));
        ASSERT_TRUE(platform::writePropertyListFile(Value(row.info), contents + QStringLiteral("/Info.plist"),
                                                    platform::PropertyListFormat::Xml, nullptr));
        platform::Bundle::setMainBundlePath(folder.filePath(QStringLiteral("Other.app")));
        m_delegate.calls.clear();
        EXPECT_EQ(m_handler.handleURL(QStringLiteral("varn4://help?anchor=backup")), Value()) << row.name;
        EXPECT_TRUE(m_delegate.calls.isEmpty()) << row.name;
    }
}

// A get-URL event whose direct object is `directObject` (none when null).
platform::AEDescriptor getURLEvent(const std::optional<platform::AEDescriptor>& directObject)
{
    platform::AEDescriptor event = platform::AEDescriptor::createAppleEvent(
        platform::fourCC("GURL"), platform::fourCC("GURL"), platform::AEDescriptor(), 1, 0);
    if (directObject) {
        EXPECT_EQ(event.putKeyedItem(platform::aetype::KeyDirectObject, *directObject), platform::aestatus::NoError);
    }
    return event;
}

platform::AEDescriptor unicodeText(const QString& text)
{
    return platform::AEDescriptor::create(platform::aetype::UnicodeText, text.constData(), std::size_t(text.size()) * 2);
}

TEST_F(ZRURLHandlerTest, GetURLEventsCarryTheURLAsTheirDirectObject)
{
    std::int32_t answer = 42;
    const struct {
        const char* name;
        std::optional<platform::AEDescriptor> directObject;
        QStringList calls;
        bool answered;
    } rows[] = {
        {"Unicode text", unicodeText(QStringLiteral("varn4://open?path=%2FUsers%2Fa%20b")),
         {QStringLiteral("verb open {path=/Users/a b}")}, true},
        {"Mac OS Roman text", platform::AEDescriptor::create(platform::aetype::Text, QByteArray("varn4://update")),
         {QStringLiteral("update")}, true},
        {"help", unicodeText(QStringLiteral("varn4://help?anchor=backup")), {QStringLiteral("help pages/backup.html#backup")}, false},
        {"a number is text of no scheme", platform::AEDescriptor::create(platform::aetype::SInt32, &answer, sizeof answer),
         {QStringLiteral("unknown scheme: 42")}, true},
        {"no direct object", std::nullopt, {QStringLiteral("unknown scheme: ")}, true},
        {"a direct object that is no text", platform::AEDescriptor::createList(), {QStringLiteral("unknown scheme: ")}, true},
        {"text that is not well-formed UTF-16", unicodeText(QStringLiteral("varn4://open?x=") + QChar(0xD800)), {}, false},
    };
    for (const auto& row : rows) {
        m_delegate.calls.clear();
        platform::AEDescriptor reply = platform::AEDescriptor::createRecord();
        const platform::AEDescriptor before = reply;
        const Value result = m_handler.handleURLEvent(getURLEvent(row.directObject), &reply);
        EXPECT_EQ(m_delegate.calls, row.calls) << row.name;
        EXPECT_EQ(result, row.answered ? Value(QStringLiteral("answered")) : Value()) << row.name;
        EXPECT_EQ(reply, before) << row.name;
    }
}

namespace {
QStringList g_zrurlhandlertestMessages;
} // namespace

TEST_F(ZRURLHandlerTest, ADroppedURLIsLoggedOnOneLine)
{
    g_zrurlhandlertestMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        g_zrurlhandlertestMessages += message;
    });
    m_handler.handleURL(QStringLiteral("varn4://open?x=%zz\n2026-12-14 10:00:00.000 forged line\r"));
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_zrurlhandlertestMessages.size(), 1);
    EXPECT_FALSE(g_zrurlhandlertestMessages[0].contains(QLatin1Char('\n')));
    EXPECT_FALSE(g_zrurlhandlertestMessages[0].contains(QLatin1Char('\r')));
    EXPECT_TRUE(g_zrurlhandlertestMessages[0].contains(QLatin1String("%zz%0A2026-12-14"))) << g_zrurlhandlertestMessages[0].toStdString();
}

TEST(ZRURLHandlerParseTest, EitherOutputMayBeLeftOut)
{
    QString verb = QStringLiteral("stale");
    std::optional<ValueDictionary> arguments = ValueDictionary{{QStringLiteral("stale"), Value(1)}};
    EXPECT_TRUE(ZRURLHandler::parseURL(QStringLiteral("varn4://open?x=%41"), &verb, nullptr));
    EXPECT_EQ(verb, QStringLiteral("open"));
    EXPECT_TRUE(ZRURLHandler::parseURL(QStringLiteral("varn4://open?x=%41"), nullptr, &arguments));
    EXPECT_EQ(arguments, (ValueDictionary{{QStringLiteral("x"), Value(QStringLiteral("A"))}}));
    // A dropped URL leaves neither behind.
    EXPECT_FALSE(ZRURLHandler::parseURL(QStringLiteral("varn4://open?x=%4"), &verb, &arguments));
    EXPECT_TRUE(verb.isNull());
    EXPECT_FALSE(arguments.has_value());
}

} // namespace zrurlhandlertest
