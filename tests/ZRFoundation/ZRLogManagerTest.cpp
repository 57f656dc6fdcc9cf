#include "ZRFoundation/ZRLogManager.h"

#include "LogTestSupport.h"

#include "ZRFoundation/VLLogFormatter.h"
#include "ZRFoundation/ZRBasicLogFormatter.h"
#include "ZRFoundation/ZRLogLevelFilter.h"
#include "ZRFoundation/ZRLogWriterList.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRStandardOutputLogWriter.h"
#include "ZRFoundation/ZRToggleLogWriter.h"

#include "Platform/Foundation/ScopedEnvironment.h"
#include "Platform/Foundation/TimeZone.h"
#include "support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using platform::Date;
using platform::TimeZone;

namespace {

constexpr double Day = 86400.0;

class ZRLogManagerTest : public ::testing::Test
{
protected:
    ZRLogManagerTest()
    {
        environment.useHome(home.path());
        QDir().mkpath(home.filePath("Desktop"));
    }

    // The manager reads its folders when it is made, so after the environment.
    std::shared_ptr<ZRLogManager> makeManager() { return std::make_shared<ZRLogManager>(); }

    QString logsFolder() const { return home.filePath(".local/state/Varnel/Logs"); }
    QString desktopLog() const { return home.filePath("Desktop/VarnelTests.log"); }

    testsupport::TemporaryFolder home;
    ScopedEnvironment environment;
};

TEST_F(ZRLogManagerTest, foldersFollowTheEnvironmentAndTheApplicationName)
{
    auto manager = makeManager();
    EXPECT_EQ(manager->logFolderPath(), logsFolder());
    EXPECT_EQ(manager->debugLogPath(), desktopLog());
    EXPECT_FALSE(manager->debugLogWriter()->writingEnabled());
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRBasicLogFormatter>(manager->defaultFormatter()));
}

TEST_F(ZRLogManagerTest, taskLogsAreNamedAfterTheirStartInLocalTimeAndTheirName)
{
    // An offset of hours and minutes, so that UTC or a wrong zone shows.
    const TimeZone::ScopedSystemOverride zone(*TimeZone::named("Asia/Kolkata"));
    const QTimeZone kolkata("Asia/Kolkata");
    struct Row {
        QString name;
        QString fileNameEnd;
    };
    const Row rows[] = {
        {"Copy A/B", "-Copy A:B.log"},
        {"Import", "-Import.log"},
        {"a/b/c", "-a:b:c.log"},
        {"/", "-:.log"},
        {"../up", "-..:up.log"},
    };
    auto manager = makeManager();
    for (const Row& row : rows) {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QString path;
        platform::ErrorPtr error;
        auto logger = manager->newLoggerWithName(row.name, &path, &error);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        ASSERT_TRUE(logger) << row.name.toStdString();
        EXPECT_FALSE(error);

        // The start time falls between the two readings of the clock.
        QStringList candidates;
        for (qint64 ms : {before, after}) {
            candidates << logsFolder() + "/" +
                    QDateTime::fromMSecsSinceEpoch(ms, kolkata).toString("yyyy-MM-dd-HHmmss") + row.fileNameEnd;
        }
        EXPECT_TRUE(candidates.contains(path)) << path.toStdString() << " for " << row.name.toStdString();
        EXPECT_TRUE(logtest::exists(path));
        EXPECT_EQ(QFileInfo(path).dir().path(), logsFolder());
    }
}

TEST_F(ZRLogManagerTest, logFilesAre0644WhateverTheUmask)
{
    for (mode_t mask : {mode_t(022), mode_t(077)}) {
        const logtest::ScopedUmask umask(mask);
        auto manager = makeManager();
        manager->setLogFolderPath(home.filePath(QStringLiteral("logs-%1").arg(mask)));
        QString path;
        auto logger = manager->newLoggerWithName("Task", &path, nullptr);
        ASSERT_TRUE(logger);
        manager->debugLogWriter()->setWritingEnabled(true);
        logger->logInfoString("line");
        EXPECT_EQ(logtest::fileMode(path), 0644) << "umask " << std::oct << mask;
        EXPECT_EQ(logtest::fileMode(desktopLog()), 0644) << "umask " << std::oct << mask;
        EXPECT_EQ(logtest::readLines(path), QStringList{"line"});
    }
}

TEST_F(ZRLogManagerTest, aLogFolderThatCannotBeMadeGivesNoLoggerButTheErrorAndPath)
{
    auto manager = makeManager();
    logtest::writeBytes(home.filePath("file"), "not a folder");
    manager->setLogFolderPath(home.filePath("file/Logs"));
    QString path;
    platform::ErrorPtr error;
    EXPECT_FALSE(manager->newLoggerWithName("Task", &path, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
    EXPECT_TRUE(path.startsWith(home.filePath("file/Logs/")));
    EXPECT_TRUE(path.endsWith("-Task.log"));
}

TEST_F(ZRLogManagerTest, aTaskLogThatCannotBeOpenedLeavesStandardOutputAndTheDebugSwitch)
{
    logtest::CapturedLogFileWarnings warnings;
    auto manager = makeManager();
    QString path;
    platform::ErrorPtr error;
    // Longer than a file name may be.
    auto logger = manager->newLoggerWithName(QString(300, u'n'), &path, &error);
    ASSERT_TRUE(logger);
    EXPECT_FALSE(error);
    auto list = std::dynamic_pointer_cast<ZRLogWriterList>(logger->writer());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->writers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRStandardOutputLogWriter>(list->writers()[0]));
    EXPECT_EQ(list->writers()[1], manager->debugLogWriter());
    EXPECT_EQ(warnings.messages().size(), 1);
}

TEST_F(ZRLogManagerTest, debugLinesFollowTheSwitchAtTheStartOfTheTask)
{
    // Debug logging off when the task starts, switched on during it: its debug
    // lines are recorded nowhere, its other lines reach the desktop log from
    // the switch on.
    auto manager = makeManager();
    QString path;
    auto logger = manager->newLoggerWithName("Off then on", &path, nullptr);
    ASSERT_TRUE(logger);
    logger->logDebugString("d1");
    logger->logInfoString("i1");
    manager->debugLogWriter()->setWritingEnabled(true);
    logger->logDebugString("d2");
    logger->logInfoString("i2");
    logger->logErrorString("e2");
    EXPECT_EQ(logtest::readLines(path), (QStringList{"i1", "i2", "e2"}));
    EXPECT_EQ(logtest::readLines(desktopLog()), (QStringList{"i2", "e2"}));
}

TEST_F(ZRLogManagerTest, aTaskStartedWithDebugLoggingKeepsItsDebugLines)
{
    // On when the task starts, off later: debug lines keep going into the
    // task's own log, no longer to the desktop log.
    auto manager = makeManager();
    manager->debugLogWriter()->setWritingEnabled(true);
    QString path;
    auto logger = manager->newLoggerWithName("On then off", &path, nullptr);
    ASSERT_TRUE(logger);
    logger->logDebugString("d1");
    logger->logInfoString("i1");
    manager->debugLogWriter()->setWritingEnabled(false);
    logger->logDebugString("d2");
    logger->logInfoString("i2");
    EXPECT_EQ(logtest::readLines(path), (QStringList{"d1", "i1", "d2", "i2"}));
    EXPECT_EQ(logtest::readLines(desktopLog()), (QStringList{"d1", "i1"}));
    auto filter = std::dynamic_pointer_cast<ZRLogLevelFilter>(logger->filter());
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter->debugLoggingEnabled());
}

TEST_F(ZRLogManagerTest, switchingOnBeginsTheDesktopLogAnewEachTime)
{
    logtest::writeBytes(desktopLog(), "from an earlier run\n");
    auto manager = makeManager();
    auto debug = manager->debugLogger();
    debug->logInfoString("while off");
    // Made with the manager: the earlier file is still there.
    EXPECT_EQ(logtest::readLines(desktopLog()), QStringList{"from an earlier run"});

    manager->debugLogWriter()->setWritingEnabled(true);
    debug->logInfoString("first");
    EXPECT_EQ(logtest::readLines(desktopLog()), QStringList{"first"});

    // On while on: emptied and begun anew.
    manager->debugLogWriter()->setWritingEnabled(true);
    debug->logDebugString("second");
    EXPECT_EQ(logtest::readLines(desktopLog()), QStringList{"second"});

    // Off keeps the file.
    manager->debugLogWriter()->setWritingEnabled(false);
    debug->logInfoString("dropped");
    EXPECT_EQ(logtest::readLines(desktopLog()), QStringList{"second"});

    // From a worker thread, as a task switching debug logging on for itself.
    std::thread([&] { manager->debugLogWriter()->setWritingEnabled(true); }).join();
    debug->logInfoString("third");
    EXPECT_EQ(logtest::readLines(desktopLog()), QStringList{"third"});
}

// A fresh account has no desktop folder yet: it is made, as the XDG folders
// are, and the log begins there. Only a desktop that cannot be made (a file
// in its place) leaves the switch with a warning and no file.
TEST_F(ZRLogManagerTest, aMissingDesktopIsMadeOneThatCannotBeWarnsAndWritesNothing)
{
    struct Row {
        const char* why;
        bool fileInItsPlace;
        QStringList lines;
        int warnings;
    };
    for (const Row& row : {Row{"no desktop yet", false, QStringList{"somewhere"}, 0},
                           Row{"a file where the desktop belongs", true, QStringList{}, 1}}) {
        SCOPED_TRACE(row.why);
        logtest::CapturedLogFileWarnings warnings;
        QDir(home.filePath("Desktop")).removeRecursively();
        QFile::remove(home.filePath("Desktop"));
        if (row.fileInItsPlace) {
            QFile file(home.filePath("Desktop"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        auto manager = makeManager();
        manager->debugLogWriter()->setWritingEnabled(true);
        manager->debugLogger()->logInfoString("somewhere");
        EXPECT_EQ(logtest::exists(desktopLog()), !row.lines.isEmpty());
        if (!row.lines.isEmpty()) {
            EXPECT_EQ(logtest::readLines(desktopLog()), row.lines);
        }
        EXPECT_EQ(warnings.messages().size(), row.warnings);
        manager->debugLogWriter()->setWritingEnabled(false);
        QFile::remove(home.filePath("Desktop"));
    }
}

TEST_F(ZRLogManagerTest, theDebugLoggerIsMadeOnceWithTheFormatterOfThatMoment)
{
    const TimeZone::ScopedSystemOverride zone(*TimeZone::named("America/New_York"));
    auto manager = makeManager();
    manager->setDefaultFormatter(std::make_shared<VLLogFormatter>());
    auto debug = manager->debugLogger();
    manager->setDefaultFormatter(nullptr);
    EXPECT_EQ(manager->debugLogger(), debug);
    EXPECT_TRUE(std::dynamic_pointer_cast<VLLogFormatter>(debug->formatter()));
    EXPECT_EQ(debug->writer(), manager->debugLogWriter());

    manager->debugLogWriter()->setWritingEnabled(true);
    debug->logInfo("Relinked %d files", 12);
    const QStringList lines = logtest::readLines(desktopLog());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} Relinked 12 files$)").match(lines[0]).hasMatch())
        << lines[0].toStdString();
}

TEST_F(ZRLogManagerTest, purgingRemovesWhatIsOlderThanTheDaysAndKeepsTheBoundary)
{
    auto manager = makeManager();
    const QString folder = logsFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const Date now(std::floor(Date::now().timeIntervalSinceReferenceDate()));
    const QString outside = home.filePath("outside.txt");
    logtest::writeBytes(outside, "target");

    struct Row {
        QString name;
        double age;
        bool kept;
        enum { File, Folder, Link } kind = File;
    };
    const std::vector<Row> rows = {
        {"exactly-30-days.log", 30 * Day, true},
        {"one-second-over.log", 30 * Day + 1, false},
        {"a-millisecond-over.log", 30 * Day + 0.001, false},
        {"yesterday.log", Day, true},
        {"from-the-future.log", -Day, true},
        {".hidden-old", 40 * Day, false},
        {"old-folder", 31 * Day, false, Row::Folder},
        {"new-folder", 29 * Day, true, Row::Folder},
        {"old-link", 31 * Day, false, Row::Link},
    };
    for (const Row& row : rows) {
        const QString path = folder + "/" + row.name;
        switch (row.kind) {
        case Row::File:
            logtest::writeBytes(path, "log\n");
            break;
        case Row::Folder:
            ASSERT_TRUE(QDir().mkpath(path + "/inner"));
            logtest::writeBytes(path + "/inner/old.log", "log\n");
            break;
        case Row::Link:
            ASSERT_TRUE(QFile::link(outside, path));
            break;
        }
        logtest::setModificationDate(path, now.addingTimeInterval(-row.age));
    }
    // The target of the link is new; only the link's own date counts.
    logtest::setModificationDate(outside, now);

    manager->clearLogFilesOlderThanNumDays(30, now);
    for (const Row& row : rows)
        EXPECT_EQ(logtest::exists(folder + "/" + row.name), row.kept) << row.name.toStdString();
    EXPECT_TRUE(logtest::exists(outside));

    // A folder that is not there is nothing to purge.
    manager->setLogFolderPath(home.filePath("none"));
    manager->clearLogFilesOlderThanNumDays(30);
}

TEST(ZRLogManagerSharedTest, everyCallGetsTheOneSharedManager)
{
    std::vector<std::shared_ptr<ZRLogManager>> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = ZRLogManager::defaultManager(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& manager : seen)
        EXPECT_EQ(manager, ZRLogManager::defaultManager());
    EXPECT_TRUE(seen.front());
}

} // namespace
