#include "Varnel/Source/ShellServices/VLFrontWindowEnforcer.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchSourceTimer.h"

#include <chrono>

namespace vlfrontwindowenforcer {

constexpr std::chrono::milliseconds Interval(100);

} // namespace vlfrontwindowenforcer

std::shared_ptr<VLFrontWindowEnforcer> VLFrontWindowEnforcer::sharedEnforcer()
{
    static const auto enforcer = std::make_shared<VLFrontWindowEnforcer>();
    return enforcer;
}

VLFrontWindowEnforcer::VLFrontWindowEnforcer() = default;

VLFrontWindowEnforcer::~VLFrontWindowEnforcer()
{
    if (m_enforceTimer)
        m_enforceTimer->cancel();
}

std::uint32_t VLFrontWindowEnforcer::mainWindowID() const
{
    std::lock_guard lock(m_mutex);
    return m_mainWindowID;
}

void VLFrontWindowEnforcer::setMainWindowID(std::uint32_t windowID)
{
    std::lock_guard lock(m_mutex);
    m_mainWindowID = windowID;
}

void VLFrontWindowEnforcer::setEnforcementPass(EnforcementPass pass)
{
    std::lock_guard lock(m_mutex);
    m_pass = std::move(pass);
}

void VLFrontWindowEnforcer::startEnforcing()
{
    std::lock_guard lock(m_mutex);
    if (m_enforceTimer)
        return;
    auto timer = platform::DispatchSourceTimer::create(platform::DispatchQueue::main());
    // The timer holds the enforcer weakly; stopping or going away cancels it.
    timer->setEventHandler([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->performEnforcement();
    });
    timer->setTimer(vlfrontwindowenforcer::Interval, vlfrontwindowenforcer::Interval);
    timer->resume();
    m_enforceTimer = std::move(timer);
}

void VLFrontWindowEnforcer::stopEnforcing()
{
    std::shared_ptr<platform::DispatchSourceTimer> timer;
    {
        std::lock_guard lock(m_mutex);
        timer = std::move(m_enforceTimer);
        m_enforceTimer.reset();
    }
    if (timer)
        timer->cancel();
}

bool VLFrontWindowEnforcer::isEnforcing() const
{
    std::lock_guard lock(m_mutex);
    return m_enforceTimer != nullptr;
}

void VLFrontWindowEnforcer::performEnforcement()
{
    EnforcementPass pass;
    {
        std::lock_guard lock(m_mutex);
        pass = m_pass;
    }
    if (pass && pass())
        stopEnforcing();
}
