// What is checked: crash reports of a child process (this test program run
// again) that dies on purpose: the report names its signal and holds a
// backtrace; the next start completes it with the delegate's log once and
// keeps it; a clean exit, and a run killed without a crash, leave no report;
// a crash whose report cannot be written still ends the child by its signal.

#include "Platform/Processes/CrashReporter.h"

#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace crashreportertest {

const char* const ModeVariable = "VARNEL_CRASH_CHILD_MODE";
const char* const FolderVariable = "VARNEL_CRASH_CHILD_FOLDER";
const QString Identifier = QStringLiteral("0123456789abcdef0123456789ABCDEF");

// The child's part: configures a reporter on the folder given and ends as
// the mode says. Skipped when not run as a child.
TEST(CrashReporterChild, EndsAsTold)
{
    const QByteArray mode = qgetenv(ModeVariable);
    if (mode.isEmpty())
        GTEST_SKIP() << "only run as the child of the crash reporter's tests";
    platform::CrashReporter& reporter = platform::CrashReporter::shared();
    ASSERT_TRUE(reporter.setApplicationIdentifier(Identifier));
    reporter.setCompanyName(QStringLiteral("Quillfen"));
    reporter.setApplicationName(QStringLiteral("Varnel"));
    reporter.setVersion(QStringLiteral("3.1 (310)"));
    reporter.setReportsFolder(QString::fromLocal8Bit(qgetenv(FolderVariable)));
    const bool started = reporter.start(nullptr);
    std::printf("started=%d\n", started ? 1 : 0);
    std::fflush(stdout);
    if (mode == "abort") {
        std::abort();
    } else if (mode == "segv") {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (mode == "fpe") {
        std::raise(SIGFPE);
    } else if (mode == "hang") {
        for (;;)
            ::pause();
    } else if (mode == "exit") {
        std::exit(0);
    }
}

struct ChildRun
{
    QProcess process;
    QString output;
};

// Runs the child's part in this program with the mode and folder; waits for
// its end unless `wait` is false.
void runChild(ChildRun& child, const QString& mode, const QString& folder, bool wait = true)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ModeVariable), mode);
    environment.insert(QString::fromLatin1(FolderVariable), folder);
    child.process.setProcessEnvironment(environment);
    child.process.setProcessChannelMode(QProcess::MergedChannels);
    child.process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=CrashReporterChild.EndsAsTold")});
    ASSERT_TRUE(child.process.waitForStarted(60000));
    if (!wait)
        return;
    ASSERT_TRUE(child.process.waitForFinished(120000));
    child.output = QString::fromUtf8(child.process.readAll());
}

QStringList reports(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.crash")}, QDir::Files, QDir::Name);
}

class LogDelegate : public platform::CrashReporterDelegate
{
public:
    QString applicationLogForCrashReporter(platform::CrashReporter&) override
    {
        ++asked;
        return log;
    }
    QString log = QStringLiteral("2011-05-12 09:29:05 +0000[3]: the last words");
    int asked = 0;
};

TEST(CrashReporter, AFatalSignalLeavesAReportWithTheSignalAndABacktrace)
{
    const struct {
        QString mode;
        const char* signalLine;
    } rows[] = {
        {QStringLiteral("abort"), "Signal: 6 (SIGABRT)\n"},
        {QStringLiteral("segv"), "Signal: 11 (SIGSEGV)\n"},
        {QStringLiteral("fpe"), "Signal: 8 (SIGFPE)\n"},
    };
    for (const auto& row : rows) {
        testsupport::TemporaryFolder folder;
        ChildRun child;
        runChild(child, row.mode, folder.path());
        EXPECT_EQ(child.process.exitStatus(), QProcess::CrashExit) << row.signalLine << child.output.toStdString();
        EXPECT_TRUE(child.output.contains(QStringLiteral("started=1")));
        const QStringList names = reports(folder.path());
        ASSERT_EQ(names.size(), 1) << row.signalLine;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Varnel_\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.crash$"))
                        .match(names[0])
                        .hasMatch())
            << names[0].toStdString();
        const QByteArray report = testsupport::readFile(folder.filePath(names[0]));
        EXPECT_TRUE(report.startsWith("Varnel crash report\nIdentifier: " + Identifier.toUtf8()
                                      + "\nCompany: Quillfen\nVersion: 3.1 (310)\nProcess: Varnel ["))
            << report.toStdString();
        EXPECT_TRUE(report.contains(row.signalLine)) << report.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\nTime: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000\n"))
                        .match(QString::fromUtf8(report))
                        .hasMatch());
        const qsizetype backtrace = report.indexOf("Backtrace:\n");
        ASSERT_GE(backtrace, 0);
        const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath()).split('/').last();
        EXPECT_TRUE(report.mid(backtrace).contains(program)) << "frames of the program itself";
        EXPECT_TRUE(report.mid(backtrace).count('\n') >= 4) << report.toStdString();
        EXPECT_FALSE(report.contains("Application Log:")) << "the log is added at the next start";
        EXPECT_EQ(QFile::permissions(folder.filePath(names[0])) & 0x0077, 0) << "readable by its owner alone";
    }
}

TEST(CrashReporter, TheNextStartAddsTheLogOnceAndKeepsTheReport)
{
    testsupport::TemporaryFolder folder;
    ChildRun child;
    runChild(child, QStringLiteral("abort"), folder.path());
    const QStringList crashed = reports(folder.path());
    ASSERT_EQ(crashed.size(), 1);
    const QString reportPath = folder.filePath(crashed[0]);
    const QByteArray before = testsupport::readFile(reportPath);

    LogDelegate delegate;
    platform::CrashReporter reporter;
    ASSERT_TRUE(reporter.setApplicationIdentifier(Identifier));
    reporter.setApplicationName(QStringLiteral("Varnel"));
    reporter.setReportsFolder(folder.path());
    reporter.setDelegate(&delegate);
    ASSERT_TRUE(reporter.start(nullptr));
    EXPECT_EQ(reporter.completedReportPaths(), QStringList{reportPath});
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_EQ(testsupport::readFile(reportPath), before + "\nApplication Log:\n" + delegate.log.toUtf8() + "\n");
    EXPECT_TRUE(QFile::exists(reporter.currentReportPath()));
    reporter.stop();
    EXPECT_EQ(reports(folder.path()), crashed) << "the completed report is kept; this run's unused file is removed";

    // A later start leaves a completed report alone.
    platform::CrashReporter later;
    later.setApplicationName(QStringLiteral("Varnel"));
    later.setReportsFolder(folder.path());
    later.setDelegate(&delegate);
    ASSERT_TRUE(later.start(nullptr));
    EXPECT_TRUE(later.completedReportPaths().isEmpty());
    EXPECT_EQ(delegate.asked, 1);
    later.stop();
    EXPECT_EQ(reports(folder.path()), crashed);
}

TEST(CrashReporter, NoReportRemainsWithoutACrash)
{
    testsupport::TemporaryFolder folder;
    ChildRun clean;
    runChild(clean, QStringLiteral("exit"), folder.path());
    EXPECT_EQ(clean.process.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(clean.output.contains(QStringLiteral("started=1"))) << clean.output.toStdString();
    EXPECT_TRUE(reports(folder.path()).isEmpty()) << "a clean exit removes the unused file";

    // Killed without a crash: its empty file is removed at the next start,
    // without asking for a log.
    ChildRun killed;
    runChild(killed, QStringLiteral("hang"), folder.path(), false);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return reports(folder.path()).size() == 1; }, std::chrono::seconds(60)));
    killed.process.kill();
    ASSERT_TRUE(killed.process.waitForFinished(60000));
    LogDelegate delegate;
    platform::CrashReporter reporter;
    reporter.setApplicationName(QStringLiteral("Varnel"));
    reporter.setReportsFolder(folder.path());
    reporter.setDelegate(&delegate);
    ASSERT_TRUE(reporter.start(nullptr));
    EXPECT_EQ(reports(folder.path()), QStringList{QFileInfo(reporter.currentReportPath()).fileName()});
    EXPECT_EQ(delegate.asked, 0);
    reporter.stop();
    EXPECT_TRUE(reports(folder.path()).isEmpty());
}

TEST(CrashReporter, ACrashWhoseReportCannotBeWrittenStillEndsByItsSignal)
{
    testsupport::TemporaryFolder folder;
    // The reports folder is a file: nothing can be made in it.
    const QString notAFolder = folder.filePath(QStringLiteral("reports"));
    testsupport::writeFile(notAFolder, "a file");
    ChildRun child;
    runChild(child, QStringLiteral("abort"), notAFolder);
    EXPECT_TRUE(child.output.contains(QStringLiteral("started=0"))) << child.output.toStdString();
    EXPECT_EQ(child.process.exitStatus(), QProcess::CrashExit) << "the signal is raised again";
    EXPECT_EQ(testsupport::readFile(notAFolder), "a file");
}

TEST(CrashReporter, RefusesAnIdentifierThatIsNot32HexadecimalDigits)
{
    platform::CrashReporter reporter;
    for (const QString& bad : {QString(), QStringLiteral("0123456789abcdef0123456789abcde"),
                               QStringLiteral("0123456789abcdef0123456789abcdefa"),
                               QStringLiteral("0123456789abcdef0123456789abcdeg")})
        EXPECT_FALSE(reporter.setApplicationIdentifier(bad)) << bad.toStdString();
    EXPECT_TRUE(reporter.applicationIdentifier().isEmpty());
    EXPECT_TRUE(reporter.setApplicationIdentifier(Identifier));
}

} // namespace crashreportertest
