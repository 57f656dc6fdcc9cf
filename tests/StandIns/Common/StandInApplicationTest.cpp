// The process part the stand-ins share, through the skeleton running as a
// separate process: events held until ready, the quit hook, and the test
// controls at events and at named points.

#include "StandInEvents.h"
#include "support/StandIns/StandInHarness.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/Foundation/MainQueue.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace standincommontest;
using platform::fourCC;
namespace aestatus = platform::aestatus;

namespace {

class StandInApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString problem = standinharness::sessionBusProblem();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }

    // The skeleton in a bundle of this test's own, with these arguments and
    // test controls; its process id, or 0 (and the test fails).
    qint64 startSkeleton(const QStringList& arguments, const QString& controls = QString())
    {
        static std::atomic<int> counter{0};
        m_identifier = QStringLiteral("org.varnel.test.standin%1.skeleton-%2")
                           .arg(++counter)
                           .arg(QCoreApplication::applicationPid());
        standinharness::BundleContents contents;
        contents.executableFrom = buildpaths::string("VARNEL_SKELETON_EXECUTABLE");
        contents.executableName = QStringLiteral("Skel");
        contents.identifier = m_identifier;
        contents.name = QStringLiteral("Skel");
        const QString bundle = m_folder.filePath(QStringLiteral("Skel%1.app").arg(counter));
        const QString installed = standinharness::installBundle(bundle, contents);
        EXPECT_TRUE(installed.isEmpty()) << installed.toStdString();
        m_started.start();
        const QString problem = m_run.startAndWait(bundle + QStringLiteral("/Contents/MacOS/Skel"), m_identifier, arguments,
                                                   {{QStringLiteral("VARNEL_STANDIN_TEST_CONTROLS"), controls}});
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        return problem.isEmpty() ? m_run.pid() : 0;
    }

    testsupport::TemporaryFolder m_folder;
    standinharness::StandInRun m_run;
    QString m_identifier;
    QElapsedTimer m_started;
};

} // namespace

TEST_F(StandInApplicationTest, EventsThatComeBeforeTheProgramIsReadyWaitAndRunInOrder)
{
    constexpr int readyAfter = 1500;
    const qint64 pid = startSkeleton({QStringLiteral("--ready-after-ms"), QString::number(readyAfter)});
    ASSERT_GT(pid, 0);
    // Events from one sender arrive in the order sent; these want no reply.
    for (const char* name : {"one", "two", "three"}) {
        AEDescriptor none;
        ASSERT_EQ(platform::AESendMessage(setAlbumName(pid, 1, QString::fromLatin1(name)), &none, platform::kAENoReply,
                                          platform::kAEDefaultTimeout),
                  aestatus::NoError);
    }
    const Answer unknown = send(eventTo(pid, fourCC("xxxx"), fourCC("yyyy")));
    const Answer name = send(getAlbumName(pid, 1));
    EXPECT_GE(m_started.elapsed(), readyAfter) << "answered only once the program was ready";
    EXPECT_EQ(unknown.sent, aestatus::NoError);
    EXPECT_EQ(unknown.error, aestatus::EventNotHandled) << "an unknown event waits too, then gets -1708";
    ASSERT_EQ(name.sent, aestatus::NoError);
    EXPECT_EQ(name.error, 0);
    EXPECT_EQ(textOf(name.result), QStringLiteral("three")) << "the held events ran in the order they came";
}

TEST_F(StandInApplicationTest, QuitWaitsForTheHookAndOtherEventsMeanwhileGetAnError)
{
    constexpr int hookDelay = 800;
    const qint64 pid = startSkeleton({QStringLiteral("--quit-hook-ms"), QString::number(hookDelay)});
    ASSERT_GT(pid, 0);
    std::atomic<bool> quitAnswered{false};
    std::atomic<std::int32_t> quitError{-1};
    QElapsedTimer sent;
    sent.start();
    std::atomic<qint64> answeredAfter{0};
    AEDescriptor none;
    ASSERT_EQ(platform::AESendMessage(eventTo(pid, fourCC("aevt"), fourCC("quit")), &none, platform::kAEQueueReply,
                                      10 * 60,
                                      [&](const AEDescriptor& reply) {
                                          AEDescriptor value;
                                          std::int32_t error = 0;
                                          if (reply.keyedItem(fourCC("errn"), platform::aetype::SInt32, value)
                                              == aestatus::NoError)
                                              value.getData(&error, sizeof error);
                                          quitError = error;
                                          answeredAfter = sent.elapsed();
                                          quitAnswered = true;
                                      }),
              aestatus::NoError);
    // Sent after the quit on the same channel, so it comes while the program quits.
    const Answer during = send(getAlbumName(pid, 1));
    EXPECT_EQ(during.sent, aestatus::NoError);
    EXPECT_EQ(during.error, aestatus::EventFailed);
    EXPECT_EQ(during.errorText, QStringLiteral("The application is quitting."));

    ASSERT_TRUE(platform::runMainLoopUntil([&] { return quitAnswered.load(); }, std::chrono::seconds(10)));
    EXPECT_EQ(quitError.load(), 0);
    EXPECT_GE(answeredAfter.load(), hookDelay) << "the quit is answered once the hook lets it go on";
    ASSERT_TRUE(m_run.waitForExit(10000));
    EXPECT_EQ(m_run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_run.process().exitCode(), 0);
}

TEST_F(StandInApplicationTest, ControlsActAtTheNthEventOfAKind)
{
    struct Row
    {
        const char* controls;
        const char* why;
        // What the second 'getd' gets.
        platform::AEStatus sent;
        std::int32_t error;
        bool answersAfterward;
        int atLeastMs = 0;
    };
    const Row rows[] = {
        {"event core/getd 2 delay 600", "a delayed event answers late, and right", aestatus::NoError, 0, true, 600},
        {"event core/getd 2 refuse -1234", "a refused event gets the status", aestatus::NoError, -1234, true},
        {"event core/getd 2 hang", "a hung event never answers; others still do", -1712, 0, true},
        {"event core/getd 2 kill", "the process dies at the event", -609, 0, false},
        {"event core/getd * refuse -5", "every event of the kind", aestatus::NoError, -5, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.controls);
        const qint64 pid = startSkeleton({}, QString::fromLatin1(row.controls));
        ASSERT_GT(pid, 0);
        if (QByteArray(row.controls).contains('*')) {
            EXPECT_EQ(send(getAlbumName(pid, 1)).error, row.error) << row.why;
        } else {
            EXPECT_EQ(textOf(send(getAlbumName(pid, 1)).result), QStringLiteral("Summer"));
        }
        QElapsedTimer timer;
        timer.start();
        const Answer second = send(getAlbumName(pid, 1), 60);
        if (row.sent == -609) {
            EXPECT_TRUE(second.sent == -609 || second.sent == -600) << row.why << ": " << second.sent;
        } else {
            EXPECT_EQ(second.sent, row.sent) << row.why;
        }
        EXPECT_EQ(second.error, row.error) << row.why;
        EXPECT_GE(timer.elapsed(), row.atLeastMs) << row.why;
        if (row.sent == aestatus::NoError && row.error == 0) {
            EXPECT_EQ(textOf(second.result), QStringLiteral("Summer")) << row.why;
        }
        if (row.answersAfterward) {
            const Answer third = send(getAlbumName(pid, 1));
            EXPECT_EQ(third.sent, aestatus::NoError) << row.why;
        } else {
            ASSERT_TRUE(m_run.waitForExit(10000)) << row.why;
            EXPECT_EQ(m_run.process().exitStatus(), QProcess::CrashExit) << row.why;
        }
        m_run.kill();
    }
}

TEST_F(StandInApplicationTest, ControlsActAtTheNthPassageOfANamedPoint)
{
    struct Row
    {
        const char* controls;
        const char* point;
        const char* why;
        platform::AEStatus sent; // of the second passage
        std::int32_t error;
        enum { Answers, Hangs, Dies } after;
    };
    const Row rows[] = {
        {"point transaction.begin 2 refuse -42", "transaction.begin", "refuses the event that reached it",
         aestatus::NoError, -42, Row::Answers},
        {"point transaction.end 2 delay 300", "transaction.end", "goes on later", aestatus::NoError, 0, Row::Answers},
        {"point import.mid 2 kill", "import.mid", "dies there", -609, 0, Row::Dies},
        {"point import.mid 2 hang", "import.mid", "hangs there: nothing answers any more", -1712, 0, Row::Hangs},
        {"point import.mid 3 kill", "import.mid", "not yet at the second passage", aestatus::NoError, 0, Row::Answers},
        {"point other 1 kill", "import.mid", "another point's rule does nothing here", aestatus::NoError, 0,
         Row::Answers},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.controls);
        const qint64 pid = startSkeleton({}, QString::fromLatin1(row.controls));
        ASSERT_GT(pid, 0);
        const QString point = QString::fromLatin1(row.point);
        EXPECT_EQ(send(reachPoint(pid, point)).error, 0) << "the first passage";
        const Answer second = send(reachPoint(pid, point), 60);
        if (row.after == Row::Dies) {
            EXPECT_TRUE(second.sent == -609 || second.sent == -600) << row.why << ": " << second.sent;
        } else {
            EXPECT_EQ(second.sent, row.sent) << row.why;
        }
        EXPECT_EQ(second.error, row.error) << row.why;
        switch (row.after) {
        case Row::Answers:
            EXPECT_EQ(textOf(send(getAlbumName(pid, 1)).result), QStringLiteral("Summer")) << row.why;
            break;
        case Row::Hangs:
            EXPECT_EQ(send(getAlbumName(pid, 1), 30).sent, -1712) << row.why;
            EXPECT_TRUE(m_run.isRunning()) << row.why;
            break;
        case Row::Dies:
            ASSERT_TRUE(m_run.waitForExit(10000)) << row.why;
            EXPECT_EQ(m_run.process().exitStatus(), QProcess::CrashExit) << row.why;
            break;
        }
        m_run.kill();
    }
}

TEST_F(StandInApplicationTest, LaunchReportCarriesTheArgumentDomain)
{
    const qint64 pid = startSkeleton({QStringLiteral("-RootDirectory"), QStringLiteral("/x/y"),
                                      QStringLiteral("--delay-ms"), QStringLiteral("0"),
                                      QStringLiteral("-AutoSplitNonCameraImport"), QStringLiteral("NO")});
    ASSERT_GT(pid, 0);
    const Answer report = send(eventTo(pid, fourCC("Test"), fourCC("lnch")));
    ASSERT_EQ(report.sent, aestatus::NoError);
    AEDescriptor domain;
    ASSERT_EQ(report.result.keyedItem(fourCC("adom"), platform::aetype::List, domain), aestatus::NoError);
    std::int32_t count = 0;
    domain.count(count);
    QStringList entries;
    for (std::int32_t index = 1; index <= count; ++index) {
        AEDescriptor item;
        domain.nthItem(index, platform::aetype::UnicodeText, item);
        entries << textOf(item);
    }
    entries.sort();
    EXPECT_EQ(entries, QStringList({"AutoSplitNonCameraImport=NO", "RootDirectory=/x/y"}));
}
