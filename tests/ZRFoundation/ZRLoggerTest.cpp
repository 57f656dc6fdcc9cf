#include "ZRFoundation/ZRLogger.h"

#include "LogTestSupport.h"

#include "ZRFoundation/ZRBasicLogFormatter.h"
#include "ZRFoundation/ZRLogLevelFilter.h"
#include "ZRFoundation/ZRLogWriterList.h"
#include "ZRFoundation/ZRPassAllLogFilter.h"
#include "ZRFoundation/ZRStandardOutputLogWriter.h"

#include "Platform/Foundation/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using logtest::RecordingWriter;

namespace {

// Passes or refuses every line, and remembers what it was asked.
class RecordingFilter : public ZRLogFilter
{
public:
    explicit RecordingFilter(bool passes) : m_passes(passes) {}
    bool shouldWriteLine(const QString& line, ZRLogLevel level) const override
    {
        std::lock_guard lock(m_mutex);
        m_asked.emplace_back(line, level);
        return m_passes;
    }
    std::vector<std::pair<QString, ZRLogLevel>> asked() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    bool m_passes;
    mutable std::mutex m_mutex;
    mutable std::vector<std::pair<QString, ZRLogLevel>> m_asked;
};

// Makes no line at all.
class SilentFormatter : public ZRLogFormatter
{
public:
    std::optional<QString> formatLine(const QString&, const std::vector<platform::FormatArgument>&,
                                      ZRLogLevel) const override
    {
        return std::nullopt;
    }
};

TEST(ZRLogLevelFilterTest, passesInfoWithVerboseDebugWithDebugAndTheRestAlways)
{
    struct Row {
        bool verbose;
        bool debug;
        ZRLogLevel level;
        bool passes;
    };
    const Row rows[] = {
        // As made: verbose on, debug off.
        {true, false, ZRLogLevel::Debug, false},
        {true, false, ZRLogLevel::Info, true},
        {true, false, ZRLogLevel::Error, true},
        {true, false, ZRLogLevel::Assert, true},
        // Both off: only errors and assertions.
        {false, false, ZRLogLevel::Info, false},
        {false, false, ZRLogLevel::Error, true},
        {false, false, ZRLogLevel::Assert, true},
        // Debug without verbose.
        {false, true, ZRLogLevel::Debug, true},
        {false, true, ZRLogLevel::Info, false},
        {true, true, ZRLogLevel::Debug, true},
    };
    ZRLogLevelFilter made;
    EXPECT_TRUE(made.verboseLoggingEnabled());
    EXPECT_FALSE(made.debugLoggingEnabled());
    for (const Row& row : rows) {
        ZRLogLevelFilter filter;
        filter.setVerboseLoggingEnabled(row.verbose);
        filter.setDebugLoggingEnabled(row.debug);
        EXPECT_EQ(filter.shouldWriteLine(QStringLiteral("line"), row.level), row.passes)
            << "verbose " << row.verbose << " debug " << row.debug << " level " << int(row.level);
    }
}

TEST(ZRLoggerTest, linesAreFormattedFilteredAndWritten)
{
    struct Row {
        const char* what;
        std::function<void(ZRLogger&)> log;
        QStringList written;
    };
    const std::vector<Row> rows = {
        {"format with arguments", [](ZRLogger& l) { l.logInfo("Copied %d of %d: %@", 3, 5, QStringLiteral("a.jpg")); },
         {"Copied 3 of 5: a.jpg"}},
        {"format without arguments stays literal", [](ZRLogger& l) { l.logInfo("100% sure %d"); }, {"100% sure %d"}},
        {"string with a specifier stays literal", [](ZRLogger& l) { l.logInfoString("50%done %@ %s"); },
         {"50%done %@ %s"}},
        {"error and assert strings", [](ZRLogger& l) { l.logErrorString("e"); l.logAssertString("a"); },
         {"e", "a"}},
        {"debug refused by the default filter", [](ZRLogger& l) { l.logDebug("d %d", 1); l.logDebugString("d"); }, {}},
        {"null string writes nothing", [](ZRLogger& l) { l.logInfoString(QString()); }, {}},
        {"continuation lines kept", [](ZRLogger& l) { l.logInfoString("one\ntwo"); }, {"one\ntwo"}},
    };
    for (const Row& row : rows) {
        auto writer = std::make_shared<RecordingWriter>();
        ZRLogger logger(writer, nullptr, std::make_shared<ZRLogLevelFilter>());
        row.log(logger);
        EXPECT_EQ(writer->lines(), row.written) << row.what;
    }
}

TEST(ZRLoggerTest, writersReceiveTheLevel)
{
    auto writer = std::make_shared<RecordingWriter>();
    ZRLogger logger(writer);
    logger.logDebugString("d");
    logger.logInfo("i %d", 1);
    logger.logError("e");
    logger.logAssertString("a");
    const std::vector<std::pair<QString, ZRLogLevel>> expected = {
        {"d", ZRLogLevel::Debug}, {"i 1", ZRLogLevel::Info}, {"e", ZRLogLevel::Error}, {"a", ZRLogLevel::Assert}};
    EXPECT_EQ(writer->entries(), expected);
}

TEST(ZRLoggerTest, emptySlotsGetTheDefaults)
{
    ZRLogger logger;
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRStandardOutputLogWriter>(logger.writer()));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRBasicLogFormatter>(logger.formatter()));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRPassAllLogFilter>(logger.filter()));

    ZRLogger given(std::make_shared<RecordingWriter>(), std::make_shared<SilentFormatter>(),
                   std::make_shared<ZRLogLevelFilter>());
    given.setWriter(nullptr);
    given.setFormatter(nullptr);
    given.setFilter(nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRStandardOutputLogWriter>(given.writer()));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRBasicLogFormatter>(given.formatter()));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRPassAllLogFilter>(given.filter()));
}

TEST(ZRLoggerTest, errorsAreCountedThroughEveryFormBeforeFormattingAndFiltering)
{
    auto writer = std::make_shared<RecordingWriter>();
    auto refusing = std::make_shared<RecordingFilter>(false);
    ZRLogger logger(writer, nullptr, refusing);
    logger.logError("e %d", 1);
    logger.logErrorString("e");
    logger.logWithLevel(ZRLogLevel::Error, "e", {});
    logger.logErrorString(QString());  // no line, still an error logged
    logger.setFormatter(std::make_shared<SilentFormatter>());
    logger.logError("e");
    // Other levels do not count.
    logger.logInfo("i");
    logger.logDebugString("d");
    logger.logAssertString("a");
    logger.logWithLevel(ZRLogLevel::Info, "i", {});
    EXPECT_EQ(logger.numErrorsLogged(), 5u);
    EXPECT_TRUE(writer->lines().isEmpty());
}

TEST(ZRLoggerTest, errorCountIsExactFromManyThreads)
{
    auto writer = std::make_shared<RecordingWriter>();
    ZRLogger logger(writer);
    constexpr int threads = 8;
    constexpr int perThread = 2000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&logger, t] {
            for (int i = 0; i < perThread; ++i) {
                if (i % 2)
                    logger.logErrorString("e");
                else
                    logger.logError("e %d %d", t, i);
                logger.logInfoString("i");
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(logger.numErrorsLogged(), std::uint64_t(threads * perThread));
    EXPECT_EQ(writer->lines().size(), 2 * threads * perThread);
}

TEST(ZRLoggerTest, addedWritersFormAListAndReceiveLinesInOrder)
{
    QStringList order;
    std::mutex mutex;
    class Tagged : public ZRLogWriter
    {
    public:
        Tagged(QString tag, QStringList& order, std::mutex& mutex) : m_tag(std::move(tag)), m_order(order), m_mutex(mutex) {}
        void writeLine(const QString& line, ZRLogLevel) override
        {
            std::lock_guard lock(m_mutex);
            m_order << m_tag + ":" + line;
        }

    private:
        QString m_tag;
        QStringList& m_order;
        std::mutex& m_mutex;
    };
    auto a = std::make_shared<Tagged>("a", order, mutex);
    auto b = std::make_shared<Tagged>("b", order, mutex);
    auto c = std::make_shared<Tagged>("c", order, mutex);

    ZRLogger logger(a);
    logger.addWriter(b);
    auto firstList = std::dynamic_pointer_cast<ZRLogWriterList>(logger.writer());
    ASSERT_TRUE(firstList);
    EXPECT_EQ(firstList->writers(), (std::vector<std::shared_ptr<ZRLogWriter>>{a, b}));

    logger.addWriter(c);
    logger.addWriter(b);
    logger.addWriter(nullptr);
    auto list = std::dynamic_pointer_cast<ZRLogWriterList>(logger.writer());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->writers(), (std::vector<std::shared_ptr<ZRLogWriter>>{a, b, c, b}));
    // A list once made stays as it was.
    EXPECT_EQ(firstList->writers().size(), 2u);

    logger.logInfoString("x");
    EXPECT_EQ(order, (QStringList{"a:x", "b:x", "c:x", "b:x"}));

    // Every occurrence goes.
    logger.removeWriter(b);
    list = std::dynamic_pointer_cast<ZRLogWriterList>(logger.writer());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->writers(), (std::vector<std::shared_ptr<ZRLogWriter>>{a, c}));
}

TEST(ZRLoggerTest, removingFromASingleWriterIsAnAssertionFailure)
{
    auto writer = std::make_shared<RecordingWriter>();
    ZRLogger logger(writer);
    try {
        logger.removeWriter(writer);
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::Exception::InternalInconsistency);
        EXPECT_TRUE(e.reason().startsWith("Tried to remove writer from logger with non-array writer object <"))
            << e.reason().toStdString();
    }
    EXPECT_EQ(logger.writer(), writer);
}

TEST(ZRLoggerTest, debugBlockRunsOnlyWhenDebugLinesPass)
{
    for (bool debug : {false, true}) {
        auto writer = std::make_shared<RecordingWriter>();
        auto filter = std::make_shared<ZRLogLevelFilter>();
        filter->setDebugLoggingEnabled(debug);
        ZRLogger logger(writer, nullptr, filter);
        int runs = 0;
        logger.logDebugBlock([&runs] {
            ++runs;
            return QStringLiteral("costly %d");
        });
        EXPECT_EQ(runs, debug ? 1 : 0);
        EXPECT_EQ(writer->lines(), debug ? QStringList{"costly %d"} : QStringList{});
    }

    // The filter is asked about a line that does not exist yet.
    auto recording = std::make_shared<RecordingFilter>(true);
    ZRLogger logger(std::make_shared<RecordingWriter>(), nullptr, recording);
    logger.logDebugBlock([] { return QStringLiteral("text"); });
    const auto asked = recording->asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].first.isNull());
    EXPECT_EQ(asked[0].second, ZRLogLevel::Debug);
    EXPECT_EQ(asked[1].first, "text");
}

} // namespace
