#include "ZRFoundation/ZRFileLogWriter.h"
#include "ZRFoundation/ZRLogWriterList.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRQueuedLogWriter.h"
#include "ZRFoundation/ZRToggleLogWriter.h"

#include "LogTestSupport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <cerrno>
#include <condition_variable>
#include <sys/stat.h>
#include <thread>

using logtest::RecordingWriter;

namespace {

TEST(ZRFileLogWriterTest, createsTheFileWithTheGivenModeWhateverTheUmask)
{
    struct Row {
        mode_t umask;
        unsigned mode;
    };
    const Row rows[] = {{022, 0644}, {077, 0644}, {0, 0644}, {077, 0600}, {0777, 0640}};
    testsupport::TemporaryFolder folder;
    int n = 0;
    for (const Row& row : rows) {
        const QString path = folder.filePath(QStringLiteral("log-%1.log").arg(n++));
        {
            logtest::ScopedUmask umask(row.umask);
            platform::ErrorPtr error;
            auto writer = ZRFileLogWriter::create(path, row.mode, &error);
            ASSERT_TRUE(writer) << error->description().toStdString();
            writer->writeLine("x", ZRLogLevel::Info);
        }
        EXPECT_EQ(logtest::fileMode(path), int(row.mode)) << "umask " << std::oct << row.umask;
    }
}

TEST(ZRFileLogWriterTest, appendsToAnExistingFileAndKeepsItsMode)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath("task.log");
    logtest::writeBytes(path, "earlier\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);

    auto writer = ZRFileLogWriter::create(path, 0644, nullptr);
    ASSERT_TRUE(writer);
    writer->writeLine(QString::fromUtf8("Caf\u00e9 \u2014 done"), ZRLogLevel::Info);
    writer->writeLine("first\nsecond", ZRLogLevel::Error);
    writer->writeLine("", ZRLogLevel::Info);
    EXPECT_EQ(logtest::readBytes(path), QByteArray("earlier\nCaf\xc3\xa9 \xe2\x80\x94 done\nfirst\nsecond\n\n"));
    EXPECT_EQ(logtest::fileMode(path), 0600);
}

TEST(ZRFileLogWriterTest, aFileThatCannotBeOpenedGivesNoWriterAndAPosixError)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath("missing/task.log");
    platform::ErrorPtr error;
    EXPECT_FALSE(ZRFileLogWriter::create(path, 0644, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(error->code(), ENOENT);
}

TEST(ZRFileLogWriterTest, linesOfManyThreadsAndWritersNeverMix)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath("shared.log");
    // Two writers on one file, as a task log and a second opener would be.
    auto first = ZRFileLogWriter::create(path, 0644, nullptr);
    auto second = ZRFileLogWriter::create(path, 0644, nullptr);
    ASSERT_TRUE(first && second);
    constexpr int threads = 8;
    constexpr int perThread = 400;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Long lines, so that a torn write would show.
            const QString body(2000, QChar(u'a' + t));
            auto& writer = t % 2 ? *first : *second;
            for (int i = 0; i < perThread; ++i)
                writer.writeLine(QStringLiteral("%1 %2 %3").arg(t).arg(i).arg(body), ZRLogLevel::Info);
        });
    }
    for (auto& worker : workers)
        worker.join();

    const QStringList lines = logtest::readLines(path);
    ASSERT_EQ(lines.size(), threads * perThread);
    std::vector<int> next(threads, 0);
    for (const QString& line : lines) {
        const QStringList parts = line.split(u' ');
        ASSERT_EQ(parts.size(), 3) << line.left(40).toStdString();
        const int t = parts[0].toInt();
        ASSERT_GE(t, 0);
        ASSERT_LT(t, threads);
        // Each thread's lines arrive whole and in its order.
        EXPECT_EQ(parts[1].toInt(), next[t]++);
        EXPECT_EQ(parts[2], QString(2000, QChar(u'a' + t)));
    }
}

TEST(ZRFileLogWriterTest, aFullDiskDropsLinesCountsThemAndWarnsOnce)
{
    logtest::CapturedLogFileWarnings warnings;
    auto full = ZRFileLogWriter::create("/dev/full", 0644, nullptr);
    ASSERT_TRUE(full) << "this system has no /dev/full";
    auto after = std::make_shared<RecordingWriter>();
    // The writers after a failing one still get every line.
    ZRLogger logger(std::vector<std::shared_ptr<ZRLogWriter>>{full, after}, nullptr, nullptr);
    logger.logInfoString("one");
    logger.logErrorString("two");
    logger.logInfoString("three");
    EXPECT_EQ(full->failedWriteCount(), 3u);
    EXPECT_EQ(after->lines(), (QStringList{"one", "two", "three"}));
    ASSERT_EQ(warnings.messages().size(), 1);
    EXPECT_TRUE(warnings.messages().first().contains("/dev/full"));
}

TEST(ZRToggleLogWriterTest, passesLinesOnlyWhileWritingIsEnabled)
{
    auto sub = std::make_shared<RecordingWriter>();
    auto toggle = std::make_shared<ZRToggleLogWriter>(sub);
    EXPECT_TRUE(toggle->writingEnabled());
    toggle->writeLine("a", ZRLogLevel::Info);
    toggle->setWritingEnabled(false);
    toggle->writeLine("b", ZRLogLevel::Info);
    toggle->setWritingEnabled(true);
    toggle->writeLine("c", ZRLogLevel::Debug);
    EXPECT_EQ(sub->lines(), (QStringList{"a", "c"}));

    auto other = std::make_shared<RecordingWriter>();
    toggle->setSubWriter(other);
    toggle->writeLine("d", ZRLogLevel::Info);
    EXPECT_EQ(other->lines(), QStringList{"d"});

    // Without a sub-writer lines go nowhere.
    ZRToggleLogWriter empty;
    empty.writeLine("e", ZRLogLevel::Info);
}

TEST(ZRToggleLogWriterTest, everySetOfWritingEnabledIsHeard)
{
    auto toggle = std::make_shared<ZRToggleLogWriter>();
    std::vector<std::pair<bool, bool>> heard;
    auto token = platform::observe(*toggle, "writingEnabled",
                                   platform::ObservingOption::New | platform::ObservingOption::Old,
                                   [&heard](platform::Object&, const platform::KeyValueChange& change) {
                                       heard.emplace_back(change.oldValue.toBool(), change.newValue.toBool());
                                   });
    toggle->setWritingEnabled(true);  // unchanged, still heard
    toggle->setWritingEnabled(false);
    toggle->setValue(platform::Value(true), "writingEnabled");
    const std::vector<std::pair<bool, bool>> expected = {{true, true}, {true, false}, {false, true}};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(toggle->valueForKey("writingEnabled"), platform::Value(true));
}

TEST(ZRLogWritersTest, debuggingDictionariesShowTheSubWriterAndTheSwitch)
{
    auto inner = std::make_shared<ZRToggleLogWriter>();
    ZRToggleLogWriter toggle(inner);
    toggle.setWritingEnabled(false);
    platform::ValueDictionary dictionary = toggle.debugDictionary();
    EXPECT_EQ(dictionary["writingEnabled"], platform::Value(false));
    EXPECT_EQ(dictionary["subWriter"].object(), inner);
    EXPECT_TRUE(dictionary.contains("__self__"));

    ZRQueuedLogWriter queued(std::make_shared<RecordingWriter>());
    dictionary = queued.debugDictionary();
    EXPECT_EQ(dictionary["writingEnabled"], platform::Value(true));
    EXPECT_TRUE(dictionary["subWriter"].string().startsWith("<logtest::RecordingWriter: 0x"))
        << dictionary["subWriter"].description().toStdString();
}

// Blocks in writeLine() until released, so that a test can act while a line
// is being written.
class GateWriter : public ZRLogWriter
{
public:
    void writeLine(const QString& line, ZRLogLevel level) override
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        m_recorder.writeLine(line, level);
    }
    void waitUntilEntered()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    QStringList lines() const { return m_recorder.lines(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
    RecordingWriter m_recorder;
};

TEST(ZRQueuedLogWriterTest, linesArriveInOrderAtTheSubWriterCurrentWhenTheirTurnComes)
{
    auto gate = std::make_shared<GateWriter>();
    auto later = std::make_shared<RecordingWriter>();
    {
        auto queued = std::make_shared<ZRQueuedLogWriter>(gate);
        queued->writeLine("0", ZRLogLevel::Info);
        gate->waitUntilEntered();
        // Line 0 is being written; the others wait their turn.
        for (int i = 1; i <= 200; ++i)
            queued->writeLine(QString::number(i), ZRLogLevel::Info);
        queued->setSubWriter(later);
        gate->open();
        // Destruction waits for the queue.
    }
    EXPECT_EQ(gate->lines(), QStringList{"0"});
    QStringList expected;
    for (int i = 1; i <= 200; ++i)
        expected << QString::number(i);
    EXPECT_EQ(later->lines(), expected);
}

TEST(ZRQueuedLogWriterTest, linesWrittenWhileDisabledAreDropped)
{
    auto sub = std::make_shared<RecordingWriter>();
    {
        ZRQueuedLogWriter queued(sub);
        queued.writeLine("a", ZRLogLevel::Info);
        queued.setWritingEnabled(false);
        queued.writeLine("b", ZRLogLevel::Info);
        queued.setWritingEnabled(true);
        queued.writeLine("c", ZRLogLevel::Info);
    }
    EXPECT_EQ(sub->lines(), (QStringList{"a", "c"}));
}

} // namespace
