#include "Platform/Foundation/DispatchSourceFileDescriptor.h"

#include "Platform/Foundation/Logging.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <thread>

namespace platform {

namespace dispatchsourcefd {

// The polling thread: one epoll set, a map from registration ids to sources.
class Poller
{
public:
    static Poller& shared()
    {
        static Poller* poller = new Poller; // its thread runs for the life of the process
        return *poller;
    }

    std::uint64_t reserveId(const std::shared_ptr<DispatchSourceFileDescriptor>& source)
    {
        std::lock_guard lock(m_mutex);
        const std::uint64_t id = ++m_lastId;
        m_sources[id] = source;
        return id;
    }
    void forget(std::uint64_t id)
    {
        std::lock_guard lock(m_mutex);
        m_sources.erase(id);
    }
    // Watches fd once (until arm is called again).
    void arm(int fd, std::uint64_t id, bool registered, DispatchSourceFileDescriptor::Condition condition)
    {
        epoll_event event{};
        event.events =
            (condition == DispatchSourceFileDescriptor::Condition::Urgent ? EPOLLPRI : EPOLLIN) | EPOLLONESHOT;
        event.data.u64 = id;
        if (::epoll_ctl(m_epoll, registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event) != 0)
            qCWarning(lcFoundation) << "cannot watch file descriptor" << fd << "errno" << errno;
    }
    void disarm(int fd) { ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr); }

private:
    Poller() : m_epoll(::epoll_create1(EPOLL_CLOEXEC))
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        epoll_event events[16];
        for (;;) {
            const int count = ::epoll_wait(m_epoll, events, 16, -1);
            for (int i = 0; i < count; ++i) {
                std::shared_ptr<DispatchSourceFileDescriptor> source;
                {
                    std::lock_guard lock(m_mutex);
                    if (auto found = m_sources.find(events[i].data.u64); found != m_sources.end())
                        source = found->second.lock();
                }
                if (source)
                    source->descriptorReady();
            }
        }
    }

    const int m_epoll;
    std::mutex m_mutex;
    std::uint64_t m_lastId = 0;
    std::map<std::uint64_t, std::weak_ptr<DispatchSourceFileDescriptor>> m_sources;
};

} // namespace dispatchsourcefd

std::shared_ptr<DispatchSourceFileDescriptor> DispatchSourceFileDescriptor::create(int fd,
                                                                                   std::shared_ptr<DispatchQueue> queue,
                                                                                   Condition condition)
{
    return std::make_shared<DispatchSourceFileDescriptor>(Passkey{}, fd, std::move(queue), condition);
}

DispatchSourceFileDescriptor::DispatchSourceFileDescriptor(Passkey, int fd, std::shared_ptr<DispatchQueue> queue,
                                                           Condition condition)
    : DispatchSource(std::move(queue)), m_fd(fd), m_condition(condition)
{
}

DispatchSourceFileDescriptor::~DispatchSourceFileDescriptor()
{
    if (m_registered)
        dispatchsourcefd::Poller::shared().disarm(m_fd);
    if (m_id != 0)
        dispatchsourcefd::Poller::shared().forget(m_id);
}

void DispatchSourceFileDescriptor::setEventHandler(std::function<void()> handler)
{
    std::weak_ptr<DispatchSourceFileDescriptor> weak =
        std::static_pointer_cast<DispatchSourceFileDescriptor>(shared_from_this());
    setHandler([handler = std::move(handler), weak](std::uint64_t) {
        // Watch again once the handler is done, even when it threw.
        struct Rearm
        {
            std::weak_ptr<DispatchSourceFileDescriptor> weak;
            ~Rearm()
            {
                if (auto self = weak.lock()) {
                    std::lock_guard lock(self->m_mutex);
                    if (self->isActiveLocked())
                        self->armLocked();
                }
            }
        } rearm{weak};
        if (handler)
            handler();
    });
}

void DispatchSourceFileDescriptor::descriptorReady()
{
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        post = mergeLocked(1);
    }
    if (post)
        postHandler();
}

void DispatchSourceFileDescriptor::armLocked()
{
    auto& poller = dispatchsourcefd::Poller::shared();
    if (m_id == 0)
        m_id = poller.reserveId(std::static_pointer_cast<DispatchSourceFileDescriptor>(shared_from_this()));
    poller.arm(m_fd, m_id, m_registered, m_condition);
    m_registered = true;
}

void DispatchSourceFileDescriptor::activateLocked()
{
    armLocked();
}

void DispatchSourceFileDescriptor::deactivateLocked()
{
    if (m_registered)
        dispatchsourcefd::Poller::shared().disarm(m_fd);
    m_registered = false;
}

} // namespace platform
