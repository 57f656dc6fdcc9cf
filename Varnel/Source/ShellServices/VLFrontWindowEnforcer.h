#pragma once

// Keeps the main window, where the user follows a task's progress, in front
// of iPhoto while a task launches iPhoto activated.
//
// startEnforcing() starts a repeating 0.1 s timer on the main thread (once:
// a second start while it runs does nothing); each firing makes one pass
// (performEnforcement()), and a pass that has brought the main window back
// above iPhoto's windows ends the enforcing. stopEnforcing() stops the timer
// (harmless when it is not running).
//
// The pass itself belongs to the main window, which sets it with
// setEnforcementPass(); until then a pass does nothing and the timer runs
// until it is stopped.
//
// One shared enforcer (sharedEnforcer()); others are held as std::shared_ptr. startEnforcing() and
// stopEnforcing() from any thread; the passes run on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {
class DispatchSourceTimer;
} // namespace platform

class VLFrontWindowEnforcer : public std::enable_shared_from_this<VLFrontWindowEnforcer>
{
public:
    // One pass: raises the main window above iPhoto's windows when one covers
    // it; true when it did, which ends the enforcing.
    using EnforcementPass = std::function<bool()>;

    static std::shared_ptr<VLFrontWindowEnforcer> sharedEnforcer();

    VLFrontWindowEnforcer();
    ~VLFrontWindowEnforcer();
    VLFrontWindowEnforcer(const VLFrontWindowEnforcer&) = delete;
    VLFrontWindowEnforcer& operator=(const VLFrontWindowEnforcer&) = delete;

    // The window number of the main window to keep in front; the main window
    // gives it once it is shown.
    std::uint32_t mainWindowID() const;
    void setMainWindowID(std::uint32_t windowID);

    void setEnforcementPass(EnforcementPass pass);

    void startEnforcing();
    void stopEnforcing();
    bool isEnforcing() const;

    // One pass now. Main thread.
    void performEnforcement();

private:
    mutable std::mutex m_mutex;
    std::uint32_t m_mainWindowID = 0;
    EnforcementPass m_pass;
    std::shared_ptr<platform::DispatchSourceTimer> m_enforceTimer;
};
