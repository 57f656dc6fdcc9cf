#pragma once

// The task that launches iPhoto ("com.apple.iPhoto") with the plug-in's
// environment (VLIPhotoLaunchEnvironment.h) and a set of iPhoto user
// defaults as launch arguments ("-key" then the value), and waits until it
// runs.
//
// Run (performOperationWithError(), on the task's thread):
//   - iPhoto already running: done at once, no error; it keeps the
//     environment and arguments it was started with;
//   - while another iPhoto that is going away (quitting, just killed, or a
//     copy not counted as the installed one) still holds the lock of the
//     library iPhoto will open ("RootDirectory" of userDefaults(), else
//     iPhoto's current library) or the bus name of "com.apple.iPhoto", the
//     launch waits ("Waiting for the iPhoto that is quitting…"), testing every
//     0.1 s and at each quit notification, until both are free or an iPhoto
//     runs, up to timeout() seconds; at time-out it fails with error 1611
//     "Could not open iPhoto" whose recovery suggestion names what was still
//     held (options as below). A new iPhoto would otherwise find its library
//     in use or its name taken and end at once, leaving its events unanswered;
//   - the launch's own error (no iPhoto installed, a failed start) ends the
//     task at once;
//   - otherwise the task waits, testing every 0.1 s and at each launch
//     notification, up to timeout() seconds (VLIPhotoTimeout() unless the
//     caller sets another). At time-out it fails with error 1611 "Could not
//     open iPhoto", whose options are "Try Again" (recovers: the caller
//     launches again with a fresh task) and "Cancel" (gives up with an error
//     saying that opening iPhoto timed out). A cancelled task ends the wait
//     with the cancellation error. The iPhoto this task launched ending
//     before it was seen running (it crashed or was killed as it started)
//     ends the wait at once with error VLIPhotoQuitWhileLaunchingError
//     "iPhoto quit while it was opening", with the same options, so that
//     the caller can open it again instead of waiting out the time-out.
// The plug-in is not waited for. The result is always none.
//
// Takes the operation lock like every task that drives iPhoto; callers run
// it as a sub-operation of the holder. Held as std::shared_ptr
// (make_shared); one run per task.

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Platform/Foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// The launched iPhoto ended before it ran (a launch that timed out is 1611).
inline constexpr std::int64_t VLIPhotoQuitWhileLaunchingError = 1617;

class VLLaunchIPhotoOperation : public VLOperation
{
    PLATFORM_OBJECT(VLLaunchIPhotoOperation, VLOperation)

public:
    VLLaunchIPhotoOperation();
    ~VLLaunchIPhotoOperation() override;

    // ---- settings (before the run)

    // Seconds.
    std::uint32_t timeout() const { return m_timeout.load(); }
    void setTimeout(std::uint32_t seconds) { m_timeout = seconds; }
    // Bring iPhoto to the front as it starts; off after construction.
    bool activateAfterLaunch() const { return m_activateAfterLaunch.load(); }
    void setActivateAfterLaunch(bool activate) { m_activateAfterLaunch = activate; }
    // String keys to string values; none after construction.
    platform::ValueDictionary userDefaults() const;
    void setUserDefaults(const platform::ValueDictionary& userDefaults);

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    std::atomic<std::uint32_t> m_timeout;
    std::atomic<bool> m_activateAfterLaunch{false};
    mutable std::mutex m_mutex;
    platform::ValueDictionary m_userDefaults;
};
