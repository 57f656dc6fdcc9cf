// One running copy per user: two real processes on one session bus, the
// second handing its files to the first and leaving; and a copy whose lock
// is held elsewhere (another session) refusing to start.

#include "Varnel/Source/ShellServices/VLScriptingTerminology.h"
#include "Varnel/Source/ShellServices/VLSingleInstance.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/Foundation/MainQueue.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

using namespace std::chrono_literals;

namespace vlsingleinstancetests {

const char* const ChildRoleVariable = "VARNEL_SINGLE_INSTANCE_ROLE";
const char* const IdentifierVariable = "VARNEL_SINGLE_INSTANCE_ID";
const char* const TestName = "VLSingleInstance.aSecondStartHandsItsFilesToTheFirstAndLeaves";

// The file URLs of an 'odoc' event's direct object.
QStringList openedFiles(const platform::AEDescriptor& event)
{
    QStringList files;
    const platform::AEDescriptor* list = event.itemForKey(platform::aetype::KeyDirectObject);
    std::int32_t count = 0;
    if (!list || list->count(count) != platform::aestatus::NoError)
        return files;
    for (std::int32_t index = 1; index <= count; ++index)
        files << QString::fromUtf8(list->itemAt(index)->data());
    return files;
}

// The child's side: "first" serves until it was handed files, "second"
// claims and reports what became of its claim. The exit code says it all.
int runChild(const QString& role, const QString& identifier)
{
    if (role == QLatin1String("first")) {
        if (VLSingleInstance::claim({}, identifier) != VLSingleInstance::Claim::Running)
            return 2;
        QStringList received;
        platform::AEEventServer::installEventHandler(
            vlscripting::RequiredSuite, vlscripting::OpenEvent,
            [&received](const platform::AEDescriptor& event, platform::AEDescriptor&) {
                received = openedFiles(event);
                return platform::aestatus::NoError;
            });
        if (!platform::AEEventServer::start(identifier))
            return 3;
        std::printf("running\n");
        std::fflush(stdout);
        if (!platform::runMainLoopUntil([&] { return !received.isEmpty(); }, 30s))
            return 4;
        std::printf("opened %s\n", qPrintable(received.join(u' ')));
        std::fflush(stdout);
        return 0;
    }
    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/photos/Family.photolibrary"))};
    platform::ErrorPtr error;
    const VLSingleInstance::Claim claim = VLSingleInstance::claim(files, identifier, &error);
    std::printf("claim %d\n", int(claim));
    std::fflush(stdout);
    return claim == VLSingleInstance::Claim::HandedOver ? 0 : 5;
}

QProcess* startChild(const QString& role, const QString& identifier, const QString& runtime)
{
    auto* child = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildRoleVariable), role);
    environment.insert(QString::fromLatin1(IdentifierVariable), identifier);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Both children on this process's private bus, not one each.
    environment.insert(QStringLiteral("VARNEL_KEEP_SESSION_BUS"), QStringLiteral("1"));
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::MergedChannels);
    child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(TestName)});
    return child;
}

} // namespace vlsingleinstancetests

using namespace vlsingleinstancetests;

TEST(VLSingleInstance, aSecondStartHandsItsFilesToTheFirstAndLeaves)
{
    if (qEnvironmentVariableIsSet(ChildRoleVariable)) {
        const int code = runChild(qEnvironmentVariable(ChildRoleVariable), qEnvironmentVariable(IdentifierVariable));
        ASSERT_EQ(code, 0);
        return;
    }
    testsupport::TemporaryFolder runtime;
    const QString identifier = QStringLiteral("org.varnel.test.SingleInstance-%1").arg(::getpid());
    std::unique_ptr<QProcess> first(startChild(QStringLiteral("first"), identifier, runtime.path()));
    ASSERT_TRUE(first->waitForStarted(10000));
    QByteArray firstOutput;
    while (!firstOutput.contains("running\n") && first->waitForReadyRead(20000))
        firstOutput += first->readAll();
    ASSERT_TRUE(firstOutput.contains("running\n")) << firstOutput.toStdString();

    std::unique_ptr<QProcess> second(startChild(QStringLiteral("second"), identifier, runtime.path()));
    ASSERT_TRUE(second->waitForFinished(30000));
    const QByteArray secondOutput = second->readAll();
    EXPECT_EQ(second->exitCode(), 0) << secondOutput.toStdString();
    EXPECT_TRUE(secondOutput.contains("claim 1")) << secondOutput.toStdString();

    ASSERT_TRUE(first->waitForFinished(30000));
    firstOutput += first->readAll();
    EXPECT_EQ(first->exitCode(), 0) << firstOutput.toStdString();
    EXPECT_TRUE(firstOutput.contains("opened file:///photos/Family.photolibrary")) << firstOutput.toStdString();
}

// The lock under the runtime folder is held by a copy this bus does not know
// (another session): nothing can be handed over, the start is refused.
TEST(VLSingleInstance, aCopyHoldingTheLockElsewhereRefusesTheStart)
{
    testsupport::TemporaryFolder runtime;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const int held = ::open(QFile::encodeName(VLSingleInstance::lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                            0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    platform::ErrorPtr error;
    const auto claim = VLSingleInstance::claim({}, QStringLiteral("org.varnel.test.Unused"), &error);
    ::close(held);
    qputenv("XDG_RUNTIME_DIR", previous);
    EXPECT_EQ(claim, VLSingleInstance::Claim::Refused);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), EBUSY);
}
