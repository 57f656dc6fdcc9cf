#include "Platform/Foundation/DispatchSourceAdd.h"
#include "Platform/Foundation/DispatchSourceFileDescriptor.h"
#include "Platform/Foundation/DispatchSourceTimer.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"

#include "ThreadTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <thread>
#include <vector>

using platform::DispatchQueue;
using platform::DispatchSourceAdd;
using platform::DispatchSourceTimer;
using threadtest::CountDown;

TEST(DispatchSourceTest, AddSourceSumsWhatSeveralThreadsMergeIntoFewerHandlerRuns)
{
    // The percent channel's shape: workers merge, the main thread sums.
    auto source = DispatchSourceAdd::create(DispatchQueue::main());
    std::uint64_t total = 0;   // main thread only
    int runs = 0;
    std::atomic<int> offMain{0};
    source->setEventHandler([&](std::uint64_t sum) {
        if (!platform::MainQueue::isMainThread())
            ++offMain;
        EXPECT_GT(sum, 0u);
        total += sum;
        ++runs;
    });
    source->resume();

    constexpr int Threads = 4;
    constexpr int Merges = 500;
    std::uint64_t expected = 0;
    std::vector<std::jthread> threads;
    for (int t = 0; t < Threads; ++t) {
        for (int i = 1; i <= Merges; ++i)
            expected += static_cast<std::uint64_t>(t * 1000 + i);
        threads.emplace_back([&source, t] {
            for (int i = 1; i <= Merges; ++i)
                source->mergeData(static_cast<std::uint64_t>(t * 1000 + i));
        });
    }
    threads.clear();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return total == expected; }, threadtest::Guard));
    EXPECT_EQ(total, expected);
    EXPECT_LE(runs, Threads * Merges);
    EXPECT_EQ(offMain.load(), 0);
    source->cancel();
}

TEST(DispatchSourceTest, AddSourceWaitsForResumeAndStopsAtCancel)
{
    auto queue = DispatchQueue::create("test.source");
    auto source = DispatchSourceAdd::create(queue);
    std::atomic<std::uint64_t> total{0};
    source->setEventHandler([&](std::uint64_t sum) { total += sum; });

    source->mergeData(5);
    source->mergeData(0);   // nothing
    queue->sync([] {});
    EXPECT_EQ(total.load(), 0u) << "a source starts suspended";

    source->resume();
    source->mergeData(2);
    queue->sync([] {});   // the handler run was put before this
    EXPECT_EQ(total.load(), 7u);

    source->suspend();
    source->mergeData(1);
    queue->sync([] {});
    EXPECT_EQ(total.load(), 7u);
    source->resume();
    queue->sync([] {});
    EXPECT_EQ(total.load(), 8u);

    source->cancel();
    source->mergeData(100);
    queue->sync([] {});
    EXPECT_EQ(total.load(), 8u);
    EXPECT_TRUE(source->isCancelled());
    EXPECT_THROW(source->resume(), platform::Exception);   // resumed more often than suspended
}

TEST(DispatchSourceTest, HandlerRunsOneAtATimeOnAConcurrentQueue)
{
    auto source = DispatchSourceAdd::create(DispatchQueue::global());
    std::atomic<int> inside{0};
    std::atomic<int> overlapped{0};
    std::atomic<std::uint64_t> total{0};
    source->setEventHandler([&](std::uint64_t sum) {
        if (++inside > 1)
            ++overlapped;
        std::this_thread::yield();
        total += sum;
        --inside;
    });
    source->resume();
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                source->mergeData(1);
        });
    }
    threads.clear();
    CountDown settled;
    // Poll on the queue: the last merges may still be on their way.
    std::function<void()> check = [&] {
        if (total.load() == 4000)
            settled.arrive();
        else
            DispatchQueue::global()->after(std::chrono::milliseconds(1), check);
    };
    check();
    ASSERT_TRUE(settled.wait());
    EXPECT_EQ(overlapped.load(), 0);
    source->cancel();
}

TEST(DispatchSourceTest, TimerFiresRepeatedlyAndStopsAtCancel)
{
    auto queue = DispatchQueue::create("test.timer");
    auto timer = DispatchSourceTimer::create(queue);
    std::atomic<int> fired{0};
    CountDown thrice(3);
    timer->setEventHandler([&] {
        ++fired;
        thrice.arrive();
    });
    timer->setTimer(std::chrono::milliseconds(1), std::chrono::milliseconds(2), std::chrono::milliseconds(1));
    timer->resume();
    ASSERT_TRUE(thrice.wait());

    // cancel() on the timer's own queue, so no handler run is under way.
    int atCancel = 0;
    queue->sync([&] {
        timer->cancel();
        atCancel = fired.load();
    });
    // Let several more intervals pass: nothing may fire.
    CountDown later;
    queue->after(std::chrono::milliseconds(20), [&] { later.arrive(); });
    ASSERT_TRUE(later.wait());
    queue->sync([] {});
    EXPECT_EQ(fired.load(), atCancel);
}

TEST(DispatchSourceTest, OneShotTimerFiresOnceAndADroppedTimerNever)
{
    auto queue = DispatchQueue::create("test.oneshot");
    std::atomic<int> fired{0};
    CountDown once;
    auto timer = DispatchSourceTimer::create(queue);
    timer->setEventHandler([&] {
        ++fired;
        once.arrive();
    });
    timer->setTimer(std::chrono::milliseconds(1), DispatchSourceTimer::Duration::zero());
    timer->resume();
    ASSERT_TRUE(once.wait());

    std::atomic<int> droppedFired{0};
    {
        auto dropped = DispatchSourceTimer::create(queue);
        dropped->setEventHandler([&] { ++droppedFired; });
        dropped->setTimer(std::chrono::milliseconds(5), std::chrono::milliseconds(5));
        dropped->resume();
    }
    CountDown later;
    queue->after(std::chrono::milliseconds(25), [&] { later.arrive(); });
    ASSERT_TRUE(later.wait());
    queue->sync([] {});
    EXPECT_EQ(fired.load(), 1);
    EXPECT_EQ(droppedFired.load(), 0);
}

TEST(DispatchSourceTest, UrgentFileDescriptorSourceIgnoresOrdinaryData)
{
    // Kernel pressure files always read as readable and report their events as
    // urgent; a TCP connection's out-of-band byte is the same kind of event.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    ASSERT_GE(server, 0);

    auto source = platform::DispatchSourceFileDescriptor::create(
        server, DispatchQueue::global(DispatchQueue::Priority::High),
        platform::DispatchSourceFileDescriptor::Condition::Urgent);
    std::mutex mutex;
    std::vector<int> received;   // the urgent byte per run, -1 when there was none
    CountDown urgent;
    source->setEventHandler([&] {
        char byte = 0;
        const bool got = ::recv(server, &byte, 1, MSG_OOB) == 1;
        {
            std::lock_guard lock(mutex);
            received.push_back(got ? byte : -1);
        }
        if (got)
            urgent.arrive();
    });
    source->resume();

    ASSERT_EQ(::send(client, "data", 4, 0), 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // time for a wrong wake-up
    ASSERT_EQ(::send(client, "!", 1, MSG_OOB), 1);
    ASSERT_TRUE(urgent.wait());
    source->cancel();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(received, std::vector<int>{'!'});
    }
    char ordinary[8] = {};
    EXPECT_EQ(::recv(server, ordinary, sizeof ordinary, 0), 4) << "the ordinary data stays unread";
    ::close(client);
    ::close(server);
    ::close(listener);
}
