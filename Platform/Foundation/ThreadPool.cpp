#include "Platform/Foundation/ThreadPool.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace platform {

namespace {

thread_local const ThreadPool* t_currentPool = nullptr;

} // namespace

class ThreadPool::Private
{
public:
    const ThreadPool* owner = nullptr;
    QString name;
    int minThreads = 0;
    int maxThreads = 1;
    std::chrono::milliseconds idleTimeout{0};

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::array<std::deque<std::function<void()>>, 3> jobs;
    std::size_t jobCount = 0;
    int idle = 0;
    int active = 0;   // jobs taken and not yet released
    int nextSerial = 0;
    bool stopping = false;
    std::map<int, std::jthread> threads;
    // Threads that ended after being idle, joined by the next submit.
    std::vector<std::jthread> retired;

    std::function<void()> takeJobLocked()
    {
        for (auto& queue : jobs) {
            if (!queue.empty()) {
                std::function<void()> job = std::move(queue.front());
                queue.pop_front();
                --jobCount;
                return job;
            }
        }
        return {};
    }

    void spawnLocked()
    {
        const int serial = nextSerial++;
        threads.emplace(serial, std::jthread([this, serial] { run(serial); }));
    }

    void run(int serial)
    {
        const QByteArray threadName = name.left(15).toUtf8();
        pthread_setname_np(pthread_self(), threadName.constData());
        t_currentPool = owner;

        std::unique_lock lock(mutex);
        for (;;) {
            if (std::function<void()> job = takeJobLocked()) {
                ++active;
                lock.unlock();
                try {
                    job();
                } catch (const std::exception& e) {
                    reportCaughtException(e, QStringLiteral("thread pool %1").arg(name));
                } catch (...) {
                    reportCaughtUnknownException(QStringLiteral("thread pool %1").arg(name));
                }
                job = nullptr;   // captures are released outside the lock
                lock.lock();
                --active;
                continue;
            }
            if (stopping)
                return;
            ++idle;
            const bool woken = wake.wait_for(lock, idleTimeout, [this] { return stopping || jobCount > 0; });
            --idle;
            if (!woken && static_cast<int>(threads.size()) > minThreads)
                break;
        }
        // Retire: leave our own thread object for the next submit or the next
        // retiring thread to join, and join the ones retired before us.
        std::vector<std::jthread> earlier;
        earlier.swap(retired);
        auto it = threads.find(serial);
        if (it != threads.end()) {
            retired.push_back(std::move(it->second));
            threads.erase(it);
        }
        lock.unlock();
        earlier.clear();
    }
};

ThreadPool::ThreadPool(QString name, int minThreads, int maxThreads, std::chrono::milliseconds idleTimeout)
    : d(std::make_unique<Private>())
{
    d->owner = this;
    d->name = std::move(name);
    d->maxThreads = std::max(1, maxThreads);
    d->minThreads = std::clamp(minThreads, 0, d->maxThreads);
    d->idleTimeout = idleTimeout;
}

ThreadPool::~ThreadPool()
{
    std::map<int, std::jthread> threads;
    std::vector<std::jthread> retired;
    std::array<std::deque<std::function<void()>>, 3> dropped;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
        dropped.swap(d->jobs);
        d->jobCount = 0;
        threads.swap(d->threads);
        retired.swap(d->retired);
    }
    d->wake.notify_all();
    // jthread joins on destruction.
    threads.clear();
    retired.clear();
}

void ThreadPool::submit(Priority priority, std::function<void()> job)
{
    std::vector<std::jthread> retired;
    {
        std::lock_guard lock(d->mutex);
        if (d->stopping)
            return;
        d->jobs[static_cast<std::size_t>(priority)].push_back(std::move(job));
        ++d->jobCount;
        // Every idle thread will take one job; start another thread only when
        // the waiting jobs outnumber them.
        if (d->jobCount > static_cast<std::size_t>(d->idle) && static_cast<int>(d->threads.size()) < d->maxThreads)
            d->spawnLocked();
        retired.swap(d->retired);
    }
    d->wake.notify_one();
}

const ThreadPool* ThreadPool::current()
{
    return t_currentPool;
}

int ThreadPool::threadCount() const
{
    std::lock_guard lock(d->mutex);
    return static_cast<int>(d->threads.size());
}

bool ThreadPool::isIdle() const
{
    std::lock_guard lock(d->mutex);
    return d->jobCount == 0 && d->active == 0;
}

int ThreadPool::availableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

ThreadPool& ThreadPool::dispatchPool()
{
    // Deliberately never destroyed (see the header).
    static ThreadPool* const pool = [] {
        const int size = std::max(2, availableProcessorCount());
        return new ThreadPool(QStringLiteral("varnel-dispatch"), size, size, std::chrono::minutes(1));
    }();
    return *pool;
}

ThreadPool& ThreadPool::operationPool()
{
    static ThreadPool* const pool =
        new ThreadPool(QStringLiteral("varnel-operation"), 0, OperationPoolLimit, std::chrono::seconds(10));
    return *pool;
}

ThreadPool& ThreadPool::unboundedOperationPool()
{
    static ThreadPool* const pool = new ThreadPool(QStringLiteral("varnel-task"), 0, std::numeric_limits<int>::max(),
                                                   std::chrono::seconds(10));
    return *pool;
}

} // namespace platform
