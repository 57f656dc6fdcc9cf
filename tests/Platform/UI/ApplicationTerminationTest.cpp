// Quitting through the application object: the delegate's reply decides
// whether the application quits now, stays, or waits for a later reply.

#include "Platform/UI/Application.h"

#include "Platform/Foundation/Class.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace applicationterminationtest {

using platform::Application;
using platform::TerminateReply;

class TerminationDelegate : public platform::Object, public platform::ApplicationTerminationDelegate
{
    PLATFORM_OBJECT(TerminationDelegate, platform::Object)

public:
    TerminateReply applicationShouldTerminate(Application&) override
    {
        ++asked;
        return reply;
    }

    TerminateReply reply = TerminateReply::Now;
    int asked = 0;
};

const platform::Class& TerminationDelegate::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<TerminationDelegate>(QStringLiteral("ApplicationTerminationTestDelegate")));
    return cls;
}

class ApplicationTermination : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application::shared().setTerminatorForTesting([this] { ++quits; });
    }
    void TearDown() override
    {
        // No reply left awaited for the next test.
        Application::shared().replyToApplicationShouldTerminate(false);
        Application::shared().setDelegate(nullptr);
        Application::shared().setTerminatorForTesting(nullptr);
    }

    int quits = 0;
};

// Each row: the delegate's reply (none: no delegate), then the replies given
// later, and how often the application quit and whether a reply is awaited.
TEST_F(ApplicationTermination, theDelegatesReplyDecides)
{
    struct Row {
        const char* what;
        std::optional<TerminateReply> reply;
        std::vector<bool> laterReplies;
        int quits;
        bool awaiting;
    };
    const std::vector<Row> rows = {
        {"without a delegate it quits at once", std::nullopt, {}, 1, false},
        {"now quits", TerminateReply::Now, {}, 1, false},
        {"cancel stays", TerminateReply::Cancel, {}, 0, false},
        {"later waits for the reply", TerminateReply::Later, {}, 0, true},
        {"later, then yes, quits", TerminateReply::Later, {true}, 1, false},
        {"later, then no, stays and awaits nothing", TerminateReply::Later, {false}, 0, false},
        {"a second reply is ignored", TerminateReply::Later, {false, true}, 0, false},
        {"a reply nobody awaits is ignored", TerminateReply::Cancel, {true}, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        quits = 0;
        auto delegate = std::make_shared<TerminationDelegate>();
        if (row.reply) {
            delegate->reply = *row.reply;
            Application::shared().setDelegate(delegate);
        } else {
            Application::shared().setDelegate(nullptr);
        }
        Application::shared().terminate();
        EXPECT_EQ(delegate->asked, row.reply ? 1 : 0);
        for (const bool later : row.laterReplies)
            Application::shared().replyToApplicationShouldTerminate(later);
        EXPECT_EQ(quits, row.quits);
        EXPECT_EQ(Application::shared().isAwaitingTerminationReply(), row.awaiting);
        Application::shared().replyToApplicationShouldTerminate(false);
    }
}

// While a reply is awaited, asking again neither asks the delegate nor quits.
TEST_F(ApplicationTermination, askingAgainWhileAReplyIsAwaitedChangesNothing)
{
    auto delegate = std::make_shared<TerminationDelegate>();
    delegate->reply = TerminateReply::Later;
    Application::shared().setDelegate(delegate);
    Application::shared().terminate();
    delegate->reply = TerminateReply::Now;
    Application::shared().terminate();
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_EQ(quits, 0);
    Application::shared().replyToApplicationShouldTerminate(true);
    EXPECT_EQ(quits, 1);
    // Asked afresh once the reply came.
    Application::shared().terminate();
    EXPECT_EQ(delegate->asked, 2);
    EXPECT_EQ(quits, 2);
}

} // namespace applicationterminationtest
