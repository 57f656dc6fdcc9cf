// The front-window enforcer: one repeating timer however often it is
// started, passes on the main thread, and an end once a pass has raised the
// main window or the enforcer is stopped.

#include "Varnel/Source/ShellServices/VLFrontWindowEnforcer.h"

#include "Platform/Foundation/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(VLFrontWindowEnforcerTest, passesRunOnTheMainThreadUntilOneRaisesTheWindow)
{
    const auto enforcer = std::make_shared<VLFrontWindowEnforcer>();
    std::atomic<int> passes{0};
    std::atomic<bool> offMainThread{false};
    std::atomic<int> raiseAt{-1};
    enforcer->setEnforcementPass([&] {
        if (!platform::MainQueue::isMainThread())
            offMainThread = true;
        return ++passes == raiseAt.load();
    });

    // Started from a worker, twice: still one timer.
    std::thread([&] {
        enforcer->startEnforcing();
        enforcer->startEnforcing();
    }).join();
    EXPECT_TRUE(enforcer->isEnforcing());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return passes >= 3; }, 10s));
    enforcer->stopEnforcing();
    EXPECT_FALSE(enforcer->isEnforcing());
    const int afterStop = passes;
    platform::runMainLoopUntil([] { return false; }, 300ms);
    EXPECT_EQ(passes, afterStop) << "no pass after the stop";
    EXPECT_FALSE(offMainThread);

    // A pass that raised the window ends the enforcing by itself.
    raiseAt = passes + 2;
    enforcer->startEnforcing();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !enforcer->isEnforcing(); }, 10s));
    EXPECT_EQ(passes, raiseAt.load());
    enforcer->stopEnforcing();  // harmless when stopped

    // Without a pass of the main window's, the timer runs and does nothing.
    const auto bare = std::make_shared<VLFrontWindowEnforcer>();
    bare->startEnforcing();
    platform::runMainLoopUntil([] { return false; }, 250ms);
    EXPECT_TRUE(bare->isEnforcing());
    bare->stopEnforcing();
    EXPECT_EQ(VLFrontWindowEnforcer::sharedEnforcer(), VLFrontWindowEnforcer::sharedEnforcer());
}
