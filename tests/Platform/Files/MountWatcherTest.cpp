// The mount watcher: it opens the process's mount table and stays quiet
// while nothing is mounted or unmounted; a table it cannot open leaves it
// idle. (A real mount needs privileges the tests do not have; the kernel's
// flag on the table is what the watcher's notifier waits for.)

#include "Platform/Files/MountWatcher.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

TEST(MountWatcher, watchesTheTableAndStaysQuietWithoutChanges)
{
    int notices = 0;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::MountWatcher::didChangeNotification(), nullptr, nullptr,
        [&](const platform::Notification&) { ++notices; });
    {
        platform::MountWatcher watcher;
        EXPECT_TRUE(watcher.isWatching());
        platform::runMainLoopUntil([] { return false; }, 100ms);
        EXPECT_EQ(watcher.changeCount(), 0);
        EXPECT_EQ(notices, 0) << "reading the table at start takes down any old flag";
    }
    platform::MountWatcher missing(QStringLiteral("/nonexistent/mountinfo"));
    EXPECT_FALSE(missing.isWatching());
    EXPECT_EQ(&platform::MountWatcher::shared(), &platform::MountWatcher::shared());
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
}
