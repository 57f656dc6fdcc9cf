#include "ZRFoundation/VLLogFormatter.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/TimeZone.h"
#include "support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <thread>

using platform::Date;
using platform::TimeZone;

namespace {

// 2010-05-01 14:03:07.250 UTC.
const Date MayDay = Date::fromTimeIntervalSince1970(1272722587.25);

TEST(VLLogFormatterTest, timeStampsAreLocalTimeWithMilliseconds)
{
    struct Row {
        const char* zone;
        Date date;
        const char* stamp;
    };
    const Row rows[] = {
        {"UTC", MayDay, "2010-05-01 14:03:07.250"},
        {"America/New_York", MayDay, "2010-05-01 10:03:07.250"},  // daylight-saving time
        {"Asia/Kolkata", MayDay, "2010-05-01 19:33:07.250"},
        {"Europe/Berlin", Date::fromTimeIntervalSince1970(1262302200.999), "2010-01-01 00:30:00.999"},
        {"UTC", Date::fromTimeIntervalSince1970(1262303999.9996), "2009-12-31 23:59:59.999"},
        {"Asia/Kathmandu", MayDay, "2010-05-01 19:48:07.250"},
    };
    for (const Row& row : rows) {
        std::unique_ptr<VLLogFormatter> formatter;
        {
            const TimeZone::ScopedSystemOverride zone(*TimeZone::named(row.zone));
            formatter = std::make_unique<VLLogFormatter>();
        }
        // The zone is the one of the formatter's making.
        EXPECT_EQ(formatter->timeStampForDate(row.date), row.stamp) << row.zone;
    }
}

TEST(VLLogFormatterTest, linesBeginWithTheTimeOfLoggingAndABlank)
{
    const TimeZone::ScopedSystemOverride zone(*TimeZone::named("Asia/Kolkata"));
    VLLogFormatter formatter;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const std::optional<QString> line = formatter.formatLine(
        "Copied %d of %@", {platform::FormatArgument(3), platform::FormatArgument(QStringLiteral("5"))}, ZRLogLevel::Info);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(line);
    ASSERT_EQ(line->size(), 24 + 13);
    EXPECT_EQ(line->mid(23), " Copied 3 of 5");
    QDateTime stamp = QDateTime::fromString(line->left(23), "yyyy-MM-dd HH:mm:ss.zzz");
    stamp.setTimeZone(QTimeZone("Asia/Kolkata"));
    ASSERT_TRUE(stamp.isValid()) << line->toStdString();
    EXPECT_GE(stamp.toMSecsSinceEpoch(), before);
    EXPECT_LE(stamp.toMSecsSinceEpoch(), after);

    // Without arguments the text is literal; without text there is no line.
    EXPECT_EQ(formatter.formatLine("100% %d", {}, ZRLogLevel::Info)->mid(23), " 100% %d");
    EXPECT_FALSE(formatter.formatLine(QString(), {}, ZRLogLevel::Info));
}

TEST(VLLogFormatterTest, eachFormatterKeepsItsZoneOnEveryThread)
{
    std::unique_ptr<VLLogFormatter> newYork;
    std::unique_ptr<VLLogFormatter> kolkata;
    {
        const TimeZone::ScopedSystemOverride zone(*TimeZone::named("America/New_York"));
        newYork = std::make_unique<VLLogFormatter>();
    }
    {
        const TimeZone::ScopedSystemOverride zone(*TimeZone::named("Asia/Kolkata"));
        kolkata = std::make_unique<VLLogFormatter>();
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                // Alternating on one thread, so that a per-thread formatter
                // kept for the wrong one would show.
                if (newYork->timeStampForDate(MayDay) != "2010-05-01 10:03:07.250")
                    ++wrong;
                if (kolkata->timeStampForDate(MayDay) != "2010-05-01 19:33:07.250")
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
