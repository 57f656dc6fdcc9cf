#include "support/TestSupport.h"

#include "ZRFoundation/ZRTaskOperation.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::unique_ptr<QProcess> process(const QString& program, const QStringList& arguments)
{
    auto task = std::make_unique<QProcess>();
    task->setProgram(program);
    task->setArguments(arguments);
    return task;
}

bool runOnQueue(const std::shared_ptr<platform::Operation>& operation)
{
    static const auto queue = platform::OperationQueue::create(QStringLiteral("ZRTaskOperationTest"));
    queue->addOperation(operation);
    return platform::runMainLoopUntil([&] { return operation->isFinished(); }, 20s);
}

} // namespace

TEST(ZRTaskOperation, WaitsForTheProcessAndKeepsItsStatus)
{
    struct Case {
        QStringList arguments;
        int status;
    };
    const std::vector<Case> cases = {{{QStringLiteral("-c"), QStringLiteral("exit 0")}, 0},
                                     {{QStringLiteral("-c"), QStringLiteral("exit 3")}, 3}};
    for (const Case& c : cases) {
        auto operation = std::make_shared<ZRTaskOperation>(process(QStringLiteral("/bin/sh"), c.arguments));
        ASSERT_TRUE(runOnQueue(operation));
        EXPECT_EQ(operation->task()->state(), QProcess::NotRunning);
        EXPECT_EQ(operation->task()->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(operation->terminationStatus(), c.status);
    }
}

TEST(ZRTaskOperation, CancellingEndsTheProcess)
{
    struct Case {
        const char* what;
        QString script;
    };
    const std::vector<Case> cases = {
        {"ended by SIGTERM", QStringLiteral("sleep 0.01; read line")},
        {"ignores SIGTERM, ended by SIGKILL", QStringLiteral("trap '' TERM; read line")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto operation =
            std::make_shared<ZRTaskOperation>(process(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), c.script}));
        operation->setTerminationGracePeriod(200ms);
        static const auto queue = platform::OperationQueue::create(QStringLiteral("ZRTaskOperationTest.cancel"));
        queue->addOperation(operation);
        platform::runMainLoopUntil([] { return false; }, 100ms);
        EXPECT_FALSE(operation->isFinished()) << "the process waits for input that never comes";
        operation->cancel();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return operation->isFinished(); }, 10s));
        EXPECT_EQ(operation->task()->state(), QProcess::NotRunning);
        EXPECT_EQ(operation->task()->exitStatus(), QProcess::CrashExit);
    }
}

TEST(ZRTaskOperation, RequiresATask)
{
    try {
        ZRTaskOperation operation(nullptr);
        ADD_FAILURE() << "created without a task";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("Tried to create ZRTaskOperation with nil task"));
    }
}
