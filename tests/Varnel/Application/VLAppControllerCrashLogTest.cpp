// The crash reporter's request for Varnel's console log: the gathered log
// when it comes in time, else the empty string with the gathering
// cancelled, whatever the worker does afterwards.
//
// Everything is in this file's namespace: the suite is built in batches.

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"

#include "ZRFoundation/ZRGatherConsoleLogOperation.h"

#include "Platform/Foundation/MainQueue.h"
#include "support/TestSupport.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vlappcontrollercrashlogtest {

// A console-log gathering that answers at once, or hangs until cancelled.
class GatheringForTest : public ZRGatherConsoleLogOperation
{
public:
    explicit GatheringForTest(bool hangs)
        : ZRGatherConsoleLogOperation(QStringLiteral("Varnel"), 0)
        , m_hangs(hangs)
    {
    }
    void main() override
    {
        while (m_hangs && !isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!isCancelled())
            setLogResults(QStringLiteral("Varnel[42]: the log"));
    }

private:
    bool m_hangs;
};

// The crash reporter's request for the log: the gathered log, or the empty
// string once the limit has passed, the gathering cancelled.
TEST(VLAppControllerCrashLog, theLogOrNothingOnceTimeIsUp)
{
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders user(folder.filePath(QStringLiteral("user")));
    auto manager = std::make_shared<VLLibraryManager>();
    manager->setAutosave(false);
    const auto controller = VLAppController::createForTesting(manager);
    struct Row {
        const char* what;
        bool hangs;
        std::chrono::milliseconds limit;
        QString log;
    };
    const Row rows[] = {
        {"answers in time", false, std::chrono::seconds(30), QStringLiteral("Varnel[42]: the log")},
        {"hangs: nothing, and the gathering is cancelled", true, std::chrono::milliseconds(50), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::shared_ptr<GatheringForTest> made;
        controller->setConsoleLogOperationFactoryForTesting([&made, &row] {
            made = std::make_shared<GatheringForTest>(row.hangs);
            return made;
        });
        EXPECT_EQ(controller->applicationLog(row.limit), row.log);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->isCancelled(), row.hangs);
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return made->isFinished(); }, std::chrono::seconds(30)));
    }
}

} // namespace vlappcontrollercrashlogtest
