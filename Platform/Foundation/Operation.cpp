#include "Platform/Foundation/Operation.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/OperationQueue.h"

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

namespace {

QString describe(const Operation& operation)
{
    const QString name = operation.name();
    return name.isEmpty() ? operation.shortDescription()
                          : QStringLiteral("%1 \"%2\"").arg(operation.shortDescription(), name);
}

// Thread priorities are nice values of the one thread (Linux keeps one per
// thread): 0.5 keeps the thread's own, 1.0 is ten steps better.
constexpr double NormalThreadPriority = 0.5;
constexpr int ThreadPriorityNiceSteps = 10;

int currentNice(pid_t thread)
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    return errno == 0 ? nice : 0;
}

int niceForThreadPriority(int ownNice, double priority)
{
    if (priority <= NormalThreadPriority)
        return ownNice;
    const int steps = static_cast<int>(
        std::lround((priority - NormalThreadPriority) / NormalThreadPriority * ThreadPriorityNiceSteps));
    return std::max(-20, ownNice - steps);
}

// Refused (no privilege to raise it) leaves the thread as it is.
void setNice(pid_t thread, int nice)
{
    if (currentNice(thread) != nice)
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice);
}

} // namespace

// Lock order: stateMutex, then mutex; never two operations' `mutex` at once;
// no lock is held while the queue is told or the completion block runs.
class Operation::Private
{
public:
    std::atomic<bool> cancelled{false};
    std::atomic<bool> executing{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> ready{true};
    std::atomic<int> priority{static_cast<int>(QueuePriority::Normal)};
    std::atomic<std::thread::id> runningThread{};

    // Serialises the transitions that several threads may race for: the claim
    // of start(), cancellation and readiness. Recursive so that an observation
    // hook may ask for them again on the same thread.
    std::recursive_mutex stateMutex;
    bool started = false;

    mutable std::mutex mutex;
    std::condition_variable finishedCondition;
    bool settled = false;   // finished, its dependents and its queue told
    std::vector<std::shared_ptr<Operation>> dependencies;
    std::vector<std::weak_ptr<Object>> dependents;
    std::function<void()> completionBlock;
    QString name;
    std::weak_ptr<OperationQueue> queue;
    bool attached = false;

    // The thread priority, and the thread running main() (0: none) with its own nice value.
    std::mutex threadPriorityMutex;
    double threadPriority = NormalThreadPriority;
    pid_t priorityThread = 0;
    int ownNice = 0;
};

Operation::Operation()
    : d(std::make_unique<Private>())
{
}

Operation::~Operation() = default;

const Class& Operation::staticClass()
{
    // The state keys change only through changeState(), which notifies by hand.
    static const Class cls(ClassBuilder<Operation>("Operation")
                               .attribute<&Operation::isReady>("isReady")
                               .attribute<&Operation::isExecuting>("isExecuting")
                               .attribute<&Operation::isFinished>("isFinished")
                               .attribute<&Operation::isCancelled>("isCancelled")
                               .attribute<&Operation::name, &Operation::setName>("name")
                               .manualNotification("isReady")
                               .manualNotification("isExecuting")
                               .manualNotification("isFinished")
                               .manualNotification("isCancelled"));
    return cls;
}
PLATFORM_REGISTER_CLASS(Operation);

void Operation::stateWillChange(const char* key)
{
    willChangeValueForKey(QLatin1String(key));
}

void Operation::stateDidChange(const char* key)
{
    didChangeValueForKey(QLatin1String(key));
}

void Operation::changeState(std::initializer_list<const char*> keys, const std::function<void()>& change)
{
    for (const char* key : keys)
        stateWillChange(key);
    change();
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        stateDidChange(*it);
}

bool Operation::isCancelled() const
{
    return d->cancelled.load();
}

bool Operation::isExecuting() const
{
    return d->executing.load();
}

bool Operation::isFinished() const
{
    return d->finished.load();
}

bool Operation::isReady() const
{
    return d->ready.load();
}

void Operation::start()
{
    switch (startIfReady()) {
    case StartResult::Ran:
        return;
    case StartResult::NotReady:
        Exception::raise(Exception::InvalidArgument,
                         QStringLiteral("%1: operation is not yet ready to execute").arg(shortDescription()));
    case StartResult::AlreadyStarted:
        Exception::raise(Exception::InvalidArgument,
                         QStringLiteral("%1: operation was already started").arg(shortDescription()));
    }
}

Operation::StartResult Operation::startIfReady()
{
    bool runWork = false;
    {
        std::lock_guard stateLock(d->stateMutex);
        if (d->started)
            return StartResult::AlreadyStarted;
        if (!d->cancelled && !d->ready)
            return StartResult::NotReady;
        d->started = true;
        runWork = !d->cancelled;
    }

    if (runWork) {
        changeState({"isExecuting"}, [this] { d->executing = true; });
        d->runningThread = std::this_thread::get_id();
        {
            std::lock_guard lock(d->threadPriorityMutex);
            d->priorityThread = gettid();
            d->ownNice = currentNice(d->priorityThread);
            setNice(d->priorityThread, niceForThreadPriority(d->ownNice, d->threadPriority));
        }
        try {
            main();
        } catch (const std::exception& e) {
            reportCaughtException(e, QStringLiteral("operation %1").arg(describe(*this)));
        } catch (...) {
            reportCaughtUnknownException(QStringLiteral("operation %1").arg(describe(*this)));
        }
        {
            // The thread goes back to its pool as it came.
            std::lock_guard lock(d->threadPriorityMutex);
            setNice(d->priorityThread, d->ownNice);
            d->priorityThread = 0;
        }
        d->runningThread = std::thread::id();
        changeState({"isExecuting", "isFinished"}, [this] {
            d->executing = false;
            d->finished = true;
        });
    } else {
        changeState({"isFinished"}, [this] { d->finished = true; });
    }

    std::vector<std::weak_ptr<Object>> dependents;
    std::shared_ptr<OperationQueue> queue;
    std::function<void()> completion;
    {
        std::lock_guard lock(d->mutex);
        dependents.swap(d->dependents);
        queue = d->queue.lock();
        completion.swap(d->completionBlock);
    }
    for (const auto& weak : dependents) {
        if (auto dependent = weak.lock())
            static_cast<Operation*>(dependent.get())->updateReadiness();
    }
    if (queue)
        queue->operationDidFinish(this);
    {
        // Waiters return once the operation has left its queue.
        std::lock_guard lock(d->mutex);
        d->settled = true;
        d->finishedCondition.notify_all();
    }
    if (completion)
        invokeCatchingExceptions(completion, QStringLiteral("completion block of %1").arg(describe(*this)));
    return StartResult::Ran;
}

void Operation::cancel()
{
    {
        std::lock_guard stateLock(d->stateMutex);
        if (d->cancelled || d->finished)
            return;
        changeState({"isCancelled"}, [this] { d->cancelled = true; });
    }
    updateReadiness();
    // A cancelled operation that waits for a free slot may leave its queue now.
    if (auto q = queue())
        q->operationBecameReady();
}

void Operation::updateReadiness()
{
    bool becameReady = false;
    {
        std::lock_guard stateLock(d->stateMutex);
        bool ready = d->cancelled;
        if (!ready) {
            std::lock_guard lock(d->mutex);
            ready = std::all_of(d->dependencies.begin(), d->dependencies.end(),
                                [](const std::shared_ptr<Operation>& dependency) { return dependency->isFinished(); });
        }
        if (ready == d->ready.load())
            return;
        changeState({"isReady"}, [this, ready] { d->ready = ready; });
        becameReady = ready;
    }
    if (becameReady) {
        if (auto q = queue())
            q->operationBecameReady();
    }
}

bool Operation::dependsOn(const Operation* other) const
{
    // Depth-first over the dependency graph; graphs are small.
    std::vector<std::shared_ptr<Operation>> pending = dependencies();
    std::vector<const Operation*> seen;
    while (!pending.empty()) {
        std::shared_ptr<Operation> next = std::move(pending.back());
        pending.pop_back();
        if (next.get() == other)
            return true;
        if (std::find(seen.begin(), seen.end(), next.get()) != seen.end())
            continue;
        seen.push_back(next.get());
        std::vector<std::shared_ptr<Operation>> more = next->dependencies();
        pending.insert(pending.end(), more.begin(), more.end());
    }
    return false;
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation)
{
    PLATFORM_ASSERT(operation != nullptr);
    if (operation.get() == this || operation->dependsOn(this)) {
        Exception::raise(Exception::InvalidArgument,
                         QStringLiteral("%1: dependency on %2 would make a cycle")
                             .arg(shortDescription(), operation->shortDescription()));
    }
    std::weak_ptr<Object> self = weak_from_this();
    if (self.expired()) {
        Exception::raise(Exception::InvalidArgument,
                         QStringLiteral("%1: an operation with dependencies must be owned by a shared_ptr")
                             .arg(shortDescription()));
    }
    {
        std::lock_guard stateLock(d->stateMutex);
        if (d->started) {
            Exception::raise(Exception::InvalidArgument,
                             QStringLiteral("%1: cannot add a dependency once started").arg(shortDescription()));
        }
        std::lock_guard lock(d->mutex);
        if (std::find(d->dependencies.begin(), d->dependencies.end(), operation) != d->dependencies.end())
            return;
        d->dependencies.push_back(operation);
    }
    {
        // Checked under the dependency's lock: its start() sets finished before
        // it takes the list of dependents, so either it sees us or we see it
        // finished.
        std::lock_guard lock(operation->d->mutex);
        if (!operation->isFinished())
            operation->d->dependents.push_back(self);
    }
    updateReadiness();
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation)
{
    if (!operation)
        return;
    {
        std::lock_guard stateLock(d->stateMutex);
        std::lock_guard lock(d->mutex);
        auto it = std::find(d->dependencies.begin(), d->dependencies.end(), operation);
        if (it == d->dependencies.end())
            return;
        d->dependencies.erase(it);
    }
    {
        std::lock_guard lock(operation->d->mutex);
        auto& dependents = operation->d->dependents;
        dependents.erase(std::remove_if(dependents.begin(), dependents.end(),
                                        [this](const std::weak_ptr<Object>& weak) {
                                            auto locked = weak.lock();
                                            return !locked || locked.get() == this;
                                        }),
                         dependents.end());
    }
    updateReadiness();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const
{
    std::lock_guard lock(d->mutex);
    return d->dependencies;
}

std::function<void()> Operation::completionBlock() const
{
    std::lock_guard lock(d->mutex);
    return d->completionBlock;
}

void Operation::setCompletionBlock(std::function<void()> block)
{
    std::function<void()> previous;
    std::lock_guard lock(d->mutex);
    if (d->finished)
        return;
    previous.swap(d->completionBlock);
    d->completionBlock = std::move(block);
}

void Operation::waitUntilFinished()
{
    if (d->runningThread.load() == std::this_thread::get_id()) {
        Exception::raise(Exception::InternalInconsistency,
                         QStringLiteral("%1: waiting for itself to finish would wait forever").arg(shortDescription()));
    }
    std::unique_lock lock(d->mutex);
    d->finishedCondition.wait(lock, [this] { return d->settled; });
}

QString Operation::name() const
{
    std::lock_guard lock(d->mutex);
    return d->name;
}

void Operation::setName(const QString& name)
{
    std::lock_guard lock(d->mutex);
    d->name = name;
}

Operation::QueuePriority Operation::queuePriority() const
{
    return static_cast<QueuePriority>(d->priority.load());
}

void Operation::setQueuePriority(QueuePriority priority)
{
    d->priority = static_cast<int>(priority);
}

double Operation::threadPriority() const
{
    std::lock_guard lock(d->threadPriorityMutex);
    return d->threadPriority;
}

void Operation::setThreadPriority(double priority)
{
    std::lock_guard lock(d->threadPriorityMutex);
    d->threadPriority = std::isnan(priority) ? NormalThreadPriority : std::clamp(priority, 0.0, 1.0);
    if (d->priorityThread != 0)
        setNice(d->priorityThread, niceForThreadPriority(d->ownNice, d->threadPriority));
}

void Operation::attachToQueue(const std::shared_ptr<OperationQueue>& queue)
{
    std::lock_guard stateLock(d->stateMutex);
    std::lock_guard lock(d->mutex);
    if (d->attached || d->started) {
        Exception::raise(Exception::InvalidArgument,
                         QStringLiteral("%1: operation is already on a queue, executing or finished")
                             .arg(shortDescription()));
    }
    d->attached = true;
    d->queue = queue;
}

std::shared_ptr<OperationQueue> Operation::queue() const
{
    std::lock_guard lock(d->mutex);
    return d->queue.lock();
}

} // namespace platform
