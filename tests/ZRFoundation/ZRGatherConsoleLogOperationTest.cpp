// What is checked: gathering the last hour of an application's console
// messages from a system log source given by the test (and from the user's
// journal where this machine has one), the fallback to the application's own
// console log (cut, never through a link), cancelling, the bounded wait a
// crash reporter's delegate does, and the console log itself (messages and
// standard error copied, mode 0600, rotation).

#include "ZRFoundation/ZRConsoleLog.h"
#include "ZRFoundation/ZRGatherConsoleLogOperation.h"

#include "Platform/Foundation/TimeZone.h"

#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace zrgatherconsolelogoperationtest {

// 2011-05-12 09:30:05 UTC.
const platform::Date Now = platform::Date::fromTimeIntervalSince1970(1305192605.0);

ZRSystemLogEntry entry(double minutesAgo, const QString& sender, std::optional<int> level,
                       std::optional<QString> message)
{
    ZRSystemLogEntry e;
    e.time = Now.addingTimeInterval(-minutesAgo * 60.0);
    e.level = level;
    e.message = std::move(message);
    e.senders = {sender};
    return e;
}

// Hands its entries to the walk in order; `onVisit` runs before each visit.
class ListSource : public ZRSystemLogSource
{
public:
    explicit ListSource(std::vector<ZRSystemLogEntry> entries) : m_entries(std::move(entries)) {}
    bool walkEntries(platform::Date, const std::function<bool(const ZRSystemLogEntry&)>& visit,
                     const std::function<bool()>&) override
    {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (onVisit)
                onVisit(i);
            if (!visit(m_entries[i]))
                break;
        }
        return true;
    }
    std::function<void(std::size_t)> onVisit;

private:
    std::vector<ZRSystemLogEntry> m_entries;
};

// A system log that cannot be queried.
class UnavailableSource : public ZRSystemLogSource
{
public:
    bool walkEntries(platform::Date, const std::function<bool(const ZRSystemLogEntry&)>&,
                     const std::function<bool()>&) override
    {
        return false;
    }
};

// A system log that answers only once the gathering is cancelled.
class HangingSource : public ZRSystemLogSource
{
public:
    bool walkEntries(platform::Date, const std::function<bool(const ZRSystemLogEntry&)>&,
                     const std::function<bool()>& cancelled) override
    {
        entered = true;
        while (!cancelled())
            std::this_thread::yield();
        left = true;
        return true;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
};

std::shared_ptr<ZRGatherConsoleLogOperation> makeOperation(std::shared_ptr<ZRSystemLogSource> source,
                                                           const QString& consoleLogPath)
{
    auto operation = std::make_shared<ZRGatherConsoleLogOperation>(QStringLiteral("Varnel"), 0);
    operation->setSystemLogSource(std::move(source));
    operation->setConsoleLogPath(consoleLogPath);
    operation->setNow(Now);
    return operation;
}

TEST(ZRGatherConsoleLogOperation, GathersTheLastHourOfTheApplicationsMessages)
{
    testsupport::TemporaryFolder folder;
    const QString consoleLog = folder.filePath(QStringLiteral("console.log"));
    testsupport::writeFile(consoleLog, "the console log");
    const QString sixHundredThousand = QString(600'000, u'x');
    const QString longLog = folder.filePath(QStringLiteral("long.log"));
    testsupport::writeFile(longLog, sixHundredThousand.toUtf8());

    const struct {
        std::vector<ZRSystemLogEntry> entries;
        bool sourceAvailable;
        QString consoleLogPath;
        QString expected;  // null: nil
        const char* why;
    } rows[] = {
        {{entry(1, QStringLiteral("varnel"), 5, QStringLiteral("lower case")),
          entry(2, QStringLiteral("VARNEL"), 3, QStringLiteral("upper case")),
          entry(3, QStringLiteral("org.quillfen.Varnel.helper"), 6, QStringLiteral("words around")),
          entry(4, QStringLiteral("iPhoto"), 6, QStringLiteral("another sender"))},
         true, consoleLog,
         QStringLiteral("2011-05-12 09:29:05 +0000[5]: lower case\n2011-05-12 09:28:05 +0000[3]: upper case\n"
                        "2011-05-12 09:27:05 +0000[6]: words around\n"),
         "other capitals and surrounding words match; another sender does not"},
        {{entry(59, QStringLiteral("Varnel"), 4, QStringLiteral("59 minutes")),
          entry(61, QStringLiteral("Varnel"), 4, QStringLiteral("61 minutes"))},
         true, consoleLog, QStringLiteral("2011-05-12 08:31:05 +0000[4]: 59 minutes\n"), "59 minutes in, 61 out"},
        {{entry(1, QStringLiteral("Varnel"), std::nullopt, QStringLiteral("no level")),
          entry(1, QStringLiteral("Varnel"), 2, std::nullopt),
          [] {
              ZRSystemLogEntry e = entry(1, QStringLiteral("Varnel"), 2, QStringLiteral("no time"));
              e.time.reset();
              return e;
          }()},
         true, consoleLog, QLatin1String(""), "entries without a level, a message or a time are left out"},
        {{}, true, consoleLog, QLatin1String(""), "nothing matches: an empty text and no fallback"},
        {{}, false, consoleLog, QStringLiteral("the console log"), "no system log: the console log"},
        {{}, false, longLog, sixHundredThousand.left(524'288), "600,000 characters are cut to 524,288"},
        {{}, false, folder.filePath(QStringLiteral("missing.log")), QString(), "no source and no file: nil"},
    };
    for (const auto& row : rows) {
        std::shared_ptr<ZRSystemLogSource> source;
        if (row.sourceAvailable)
            source = std::make_shared<ListSource>(row.entries);
        else
            source = std::make_shared<UnavailableSource>();
        auto operation = makeOperation(source, row.consoleLogPath);
        EXPECT_TRUE(operation->logResults().isNull()) << "nil before the run";
        operation->start();
        const QString result = operation->logResults();
        EXPECT_EQ(result.isNull(), row.expected.isNull()) << row.why;
        EXPECT_EQ(result.size(), row.expected.size()) << row.why;
        EXPECT_TRUE(result == row.expected) << row.why << ": " << result.left(300).toStdString();
    }

    // Without any source the console log stands in as well.
    auto withoutSource = makeOperation(nullptr, consoleLog);
    withoutSource->start();
    EXPECT_EQ(withoutSource->logResults(), QStringLiteral("the console log"));
}

TEST(ZRGatherConsoleLogOperation, LinesAreInTheLocalTimeZone)
{
    platform::TimeZone::setSystemOverride(*platform::TimeZone::named(QStringLiteral("Europe/Berlin")));
    auto operation = makeOperation(
        std::make_shared<ListSource>(std::vector{entry(0, QStringLiteral("Varnel"), 5, QStringLiteral("summer"))}),
        QString());
    operation->start();
    platform::TimeZone::resetSystemOverride();
    EXPECT_EQ(operation->logResults(), QStringLiteral("2011-05-12 11:30:05 +0200[5]: summer\n"));
}

TEST(ZRGatherConsoleLogOperation, CancellingReturnsTheLinesSoFarAndSkipsTheFallback)
{
    testsupport::TemporaryFolder folder;
    const QString consoleLog = folder.filePath(QStringLiteral("console.log"));
    testsupport::writeFile(consoleLog, "the console log");
    std::vector<ZRSystemLogEntry> entries;
    for (int i = 0; i < 5; ++i)
        entries.push_back(entry(10 - i, QStringLiteral("Varnel"), 5, QStringLiteral("line %1").arg(i)));
    auto source = std::make_shared<ListSource>(entries);
    auto operation = makeOperation(source, consoleLog);
    // Cancelled while the second line is gathered: it is the last.
    source->onVisit = [&](std::size_t index) {
        if (index == 1)
            operation->cancel();
    };
    operation->main();  // runs although cancelled, as a started operation does
    EXPECT_EQ(operation->logResults(),
              QStringLiteral("2011-05-12 09:20:05 +0000[5]: line 0\n2011-05-12 09:21:05 +0000[5]: line 1\n"));

    auto cancelledBeforeFallback = makeOperation(std::make_shared<UnavailableSource>(), consoleLog);
    cancelledBeforeFallback->cancel();
    cancelledBeforeFallback->main();
    EXPECT_TRUE(cancelledBeforeFallback->logResults().isNull());
}

TEST(ZRGatherConsoleLogOperation, TheFallbackNeverFollowsALink)
{
    testsupport::TemporaryFolder folder;
    const QString secret = folder.filePath(QStringLiteral("secret.txt"));
    testsupport::writeFile(secret, "another file of the user's");
    QDir().mkpath(folder.filePath(QStringLiteral("real")));
    testsupport::writeFile(folder.filePath(QStringLiteral("real/console.log")), "inside a linked folder");
    ASSERT_TRUE(QFile::link(secret, folder.filePath(QStringLiteral("console.log"))));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("real")), folder.filePath(QStringLiteral("linked"))));
    QDir().mkpath(folder.filePath(QStringLiteral("folder.log")));

    const struct {
        QString path;
        const char* why;
    } rows[] = {
        {folder.filePath(QStringLiteral("console.log")), "the file is a link"},
        {folder.filePath(QStringLiteral("linked/console.log")), "its folder is a link"},
        {folder.filePath(QStringLiteral("folder.log")), "not a regular file"},
    };
    for (const auto& row : rows) {
        auto operation = makeOperation(std::make_shared<UnavailableSource>(), row.path);
        operation->start();
        EXPECT_TRUE(operation->logResults().isNull()) << row.why;
    }
}

TEST(ZRGatherConsoleLogOperation, TheBoundedWaitGivesTheResultOrTheEmptyString)
{
    auto quick = makeOperation(
        std::make_shared<ListSource>(std::vector{entry(1, QStringLiteral("Varnel"), 5, QStringLiteral("done"))}),
        QString());
    EXPECT_EQ(ZRGatherConsoleLogOperation::gatherWithin(quick, 60.0), QStringLiteral("2011-05-12 09:29:05 +0000[5]: done\n"));

    auto nothing = makeOperation(std::make_shared<UnavailableSource>(), QString());
    const QString none = ZRGatherConsoleLogOperation::gatherWithin(nothing, 60.0);
    EXPECT_TRUE(none.isNull()) << "the operation's nil is passed on";

    auto hanging = std::make_shared<HangingSource>();
    auto stuck = makeOperation(hanging, QString());
    const QString answer = ZRGatherConsoleLogOperation::gatherWithin(stuck, 0.2);
    EXPECT_FALSE(answer.isNull());
    EXPECT_TRUE(answer.isEmpty()) << "a gathering that hangs gives \"\"";
    EXPECT_TRUE(stuck->isCancelled());
    // The source hears the cancellation and the background block ends.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return stuck->isFinished(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(hanging->left);
}

TEST(ZRGatherConsoleLogOperation, ReadsTheUsersJournalWhereThereIsOne)
{
    const bool available = ZRJournalLogSource::isAvailable();
    ZRJournalLogSource source;
    int visited = 0;
    const bool queried = source.walkEntries(
        platform::Date::now().addingTimeInterval(-3600.0),
        [&](const ZRSystemLogEntry& e) {
            ++visited;
            EXPECT_TRUE(e.time.has_value());
            return visited < 50;
        },
        [] { return false; });
    EXPECT_EQ(queried, available) << "the source is available exactly when a journal file can be read";
    if (!available)
        GTEST_SKIP() << "this machine has no journal of the user's to read (no journald here)";
}

// ---- the console log

TEST(ZRConsoleLog, CopiesMessagesAndStandardErrorIntoAPrivateFile)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("Varnel/Console/console.log"));
    ASSERT_TRUE(ZRConsoleLog::install(path, true));
    qWarning("a warning for the console log");
    std::fprintf(stderr, "written to standard error\n");
    std::fflush(stderr);
    ZRConsoleLog::uninstall();
    const QByteArray text = testsupport::readFile(path);
    EXPECT_TRUE(text.contains("warning: a warning for the console log\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("written to standard error\n")) << text.toStdString();
    EXPECT_EQ(text.count("a warning for the console log"), 1) << "copied once, not again through standard error";
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The gathering reads it when there is no system log.
    auto operation = makeOperation(std::make_shared<UnavailableSource>(), path);
    operation->start();
    EXPECT_TRUE(operation->logResults().contains(QStringLiteral("written to standard error")));
}

TEST(ZRConsoleLog, RotatesBeforeItPassesOneMebibyteAndRefusesALink)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("console.log"));
    ASSERT_TRUE(ZRConsoleLog::install(path, false));
    const QByteArray line = QByteArray(1023, 'l') + '\n';
    for (int i = 0; i < 1100; ++i)
        ZRConsoleLog::appendText(line);
    ZRConsoleLog::uninstall();
    EXPECT_EQ(QFileInfo(path + QStringLiteral(".1")).size(), ZRConsoleLog::RotationSize);
    EXPECT_EQ(QFileInfo(path).size(), (1100 - 1024) * 1024);

    const QString planted = folder.filePath(QStringLiteral("planted.log"));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("elsewhere.txt")), planted));
    EXPECT_FALSE(ZRConsoleLog::install(planted, false)) << "a link at the log's path is not followed";
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("elsewhere.txt"))));
}

} // namespace zrgatherconsolelogoperationtest
