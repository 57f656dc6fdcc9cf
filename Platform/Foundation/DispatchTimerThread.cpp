#include "Platform/Foundation/DispatchTimerThread.h"

#include "Platform/Foundation/Exception.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pthread.h>

namespace platform {

class DispatchTimerThread::Private
{
public:
    struct Entry
    {
        std::uint64_t id;
        std::function<void()> fn;
    };
    using Schedule = std::multimap<Clock::time_point, Entry>;

    std::mutex mutex;
    std::condition_variable changed;
    Schedule schedule;
    std::unordered_map<std::uint64_t, Schedule::iterator> byId;
    std::uint64_t nextId = 1;
    bool stopping = false;
    std::jthread thread;

    void run()
    {
        pthread_setname_np(pthread_self(), "varnel-timer");
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (schedule.empty()) {
                changed.wait(lock);
                continue;
            }
            const Clock::time_point next = schedule.begin()->first;
            if (Clock::now() < next) {
                changed.wait_until(lock, next);
                continue;
            }
            std::vector<std::function<void()>> due;
            const Clock::time_point now = Clock::now();
            while (!schedule.empty() && schedule.begin()->first <= now) {
                auto it = schedule.begin();
                byId.erase(it->second.id);
                due.push_back(std::move(it->second.fn));
                schedule.erase(it);
            }
            lock.unlock();
            for (auto& fn : due)
                invokeCatchingExceptions(fn, QStringLiteral("dispatch timer"));
            due.clear();
            lock.lock();
        }
    }
};

DispatchTimerThread::DispatchTimerThread()
    : d(std::make_unique<Private>())
{
    d->thread = std::jthread([this] { d->run(); });
}

DispatchTimerThread::~DispatchTimerThread()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->changed.notify_all();
    d->thread.join();
}

DispatchTimerThread& DispatchTimerThread::shared()
{
    // Deliberately never destroyed: timers may be armed when the program exits.
    static DispatchTimerThread* const thread = new DispatchTimerThread;
    return *thread;
}

std::uint64_t DispatchTimerThread::schedule(Clock::time_point deadline, std::function<void()> fn)
{
    std::uint64_t id = 0;
    bool earliest = false;
    {
        std::lock_guard lock(d->mutex);
        id = d->nextId++;
        auto it = d->schedule.emplace(deadline, Private::Entry{id, std::move(fn)});
        d->byId.emplace(id, it);
        earliest = it == d->schedule.begin();
    }
    if (earliest)
        d->changed.notify_one();
    return id;
}

bool DispatchTimerThread::cancel(std::uint64_t id)
{
    std::function<void()> dropped;
    std::lock_guard lock(d->mutex);
    auto found = d->byId.find(id);
    if (found == d->byId.end())
        return false;
    dropped = std::move(found->second->second.fn);
    d->schedule.erase(found->second);
    d->byId.erase(found);
    return true;
}

} // namespace platform
