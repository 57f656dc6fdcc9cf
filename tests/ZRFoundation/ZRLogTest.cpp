#include "ZRFoundation/ZRLog.h"

#include "LogTestSupport.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

using platform::Value;
using platform::ValueArray;

namespace {

// Counts how often its description is asked for: a formatted message shows it.
class Expensive : public platform::Object
{
public:
    QString description() const override
    {
        ++descriptions;
        return QStringLiteral("expensive");
    }
    mutable int descriptions = 0;
};

class ZRLogTest : public ::testing::Test
{
protected:
    // A domain no file exists for, so only what the test sets shows.
    platform::UserDefaults defaults{
        QStringLiteral("org.varnel.tests.zr-log-%1").arg(QCoreApplication::applicationPid())};
    testsupport::TemporaryFolder folder;
    QString path = folder.filePath("debug.log");

    std::unique_ptr<ZRLog> logWithKeys(const Value& keys)
    {
        defaults.setObject(keys, "ZRDebug");
        return std::make_unique<ZRLog>(path, defaults);
    }
    // The messages of the file's lines, time stamps taken off.
    QStringList messages() const
    {
        QStringList messages;
        for (const QString& line : logtest::readLines(path))
            messages << line.mid(22);
        return messages;
    }
};

TEST_F(ZRLogTest, enabledKeysComeFromTheDefaults)
{
    struct Row {
        Value setting;
        QSet<QString> keys;
    };
    const std::vector<Row> rows = {
        {Value("apple_events"), {"apple_events"}},
        {Value(ValueArray{Value("processes"), Value("general")}), {"processes", "general"}},
        {Value(), {}},
        {Value(ValueArray{}), {}},
    };
    for (const Row& row : rows) {
        auto log = logWithKeys(row.setting);
        EXPECT_EQ(log->enabledKeys(), row.keys) << row.setting.description().toStdString();
        EXPECT_EQ(log->logFilePath(), path);
    }
    // A single key enables exactly that key.
    auto log = logWithKeys(Value("apple_events"));
    log->logWithKey("apple_events", "Reply: x");
    log->logWithKey("processes", "iPhoto launched (12)");
    EXPECT_EQ(messages(), QStringList{"Reply: x"});
}

TEST_F(ZRLogTest, allWritesEveryKeyButEnablesNoneByName)
{
    auto log = logWithKeys(Value("all"));
    log->logWithKey("processes", "p");
    log->logWithKey("general", "%@ version %@", {QStringLiteral("iPhoto"), QStringLiteral("9.4")});
    log->logMessage("m");
    log->logFormat("f %d", 7);
    EXPECT_EQ(messages(), (QStringList{"p", "iPhoto version 9.4", "m", "f 7"}));
    EXPECT_TRUE(log->isKeyEnabled("all"));
    EXPECT_FALSE(log->isKeyEnabled("processes"));
    EXPECT_FALSE(log->isKeyEnabled("general"));
}

TEST_F(ZRLogTest, messagesWithoutAKeyNeedAll)
{
    auto log = logWithKeys(Value(ValueArray{Value("processes")}));
    log->logMessage("m");
    log->logFormat("f %d", 1);
    EXPECT_FALSE(logtest::exists(path));
    log->setKey("all", true);
    log->logMessage("now");
    log->setKey("all", false);
    log->logMessage("not again");
    EXPECT_EQ(messages(), QStringList{"now"});
    EXPECT_TRUE(log->isKeyEnabled("processes"));
}

TEST_F(ZRLogTest, aFormatIsEvaluatedOnlyForAnEnabledKey)
{
    auto log = logWithKeys(Value("apple_events"));
    auto event = std::make_shared<Expensive>();
    log->logWithKey("processes", "Send %d: %@", {1, event});
    log->logFormat("Send %d: %@", 1, event);
    EXPECT_EQ(event->descriptions, 0);
    log->logWithKey("apple_events", "Send %d: %@", {2, event});
    EXPECT_EQ(event->descriptions, 1);
    EXPECT_EQ(messages(), QStringList{"Send 2: expensive"});
}

TEST_F(ZRLogTest, linesCarryTheLocalTimeWithTwoDigitYears)
{
    const platform::TimeZone::ScopedSystemOverride zone(*platform::TimeZone::named("America/New_York"));
    auto log = logWithKeys(Value("general"));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    log->logWithKey("general", QString::fromUtf8("Varnel version 2.0 \u2014 ok"));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    log->closeLog();
    const QByteArray bytes = logtest::readBytes(path);
    const QRegularExpression shape(R"(^\d\d-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} Varnel version 2\.0 \x{2014} ok\n$)");
    ASSERT_TRUE(shape.match(QString::fromUtf8(bytes)).hasMatch()) << bytes.toStdString();
    QDateTime stamp = QDateTime::fromString("20" + QString::fromUtf8(bytes.left(21)), "yyyy-MM-dd HH:mm:ss.zzz");
    stamp.setTimeZone(QTimeZone("America/New_York"));
    EXPECT_GE(stamp.toMSecsSinceEpoch(), before);
    EXPECT_LE(stamp.toMSecsSinceEpoch(), after);
}

TEST_F(ZRLogTest, theFirstLineEmptiesTheFileUnlessAppending)
{
    for (bool append : {false, true}) {
        logtest::writeBytes(path, "earlier\n");
        auto log = logWithKeys(Value("all"));
        EXPECT_FALSE(log->appendToLog());
        log->setAppendToLog(append);
        // Made, not yet written: the file is untouched.
        EXPECT_EQ(logtest::readBytes(path), "earlier\n");
        log->logMessage("new");
        log->logMessage("newer");
        const QStringList lines = logtest::readLines(path);
        if (append) {
            ASSERT_EQ(lines.size(), 3);
            EXPECT_EQ(lines[0], "earlier");
        } else {
            EXPECT_EQ(lines.size(), 2);
        }
        EXPECT_TRUE(lines.last().endsWith(" newer"));
    }
}

TEST_F(ZRLogTest, rawDataClearingAndReopening)
{
    auto log = logWithKeys(Value());
    log->logData(QByteArray("raw\x01\n", 5));
    EXPECT_EQ(logtest::readBytes(path), QByteArray("raw\x01\n", 5));
    log->clearLog();
    EXPECT_FALSE(logtest::exists(path));
    log->clearLog();  // nothing to delete: ignored

    // A file that cannot be opened loses the line; the next line tries again.
    const QString later = folder.filePath("later/debug.log");
    ZRLog waiting(later, defaults);
    waiting.setKey("general", true);
    waiting.logWithKey("general", "lost");
    ASSERT_TRUE(QDir().mkpath(folder.filePath("later")));
    waiting.logWithKey("general", "kept");
    const QStringList lines = logtest::readLines(later);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(" kept"));
}

TEST(ZRLogWithKeyTest, theSharedLogAcceptsEveryCallAndWritesNothing)
{
    auto event = std::make_shared<Expensive>();
    ZRLogWithKey("apple_events", "Send %d: %@", 0, event);
    ZRLogWithKey("processes", "%@ launched (%d)", QStringLiteral("iPhoto"), 42);
    ZRLogWithKey("all", "no arguments");
    EXPECT_EQ(event->descriptions, 0);
}

} // namespace
