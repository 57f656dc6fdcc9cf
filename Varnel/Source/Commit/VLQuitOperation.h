#pragma once

// The task that quits one application, given by bundle identifier
// ("com.apple.iPhoto", "com.apple.Aperture"), and waits until it has gone.
//
// Run (performOperationWithError(), on the task's thread):
//   - an application that is not running: done at once, no error;
//   - otherwise it is asked to quit; the refusal's error ends the task;
//   - then the task waits, testing every 0.1 s and at each quit
//     notification, up to timeout() seconds (VLIPhotoTimeout() unless the
//     caller sets another; see VLProcessWait.h). At time-out it fails with error 1611
//     "Could not quit %@", whose options are "Try Again" (recovers: the
//     retry loops of VLOperation quit again with a fresh task) and "Cancel"
//     (gives up with an error saying that the quit timed out). A cancelled
//     task ends the wait with the cancellation error.
// The result is always none.
//
// Held as std::shared_ptr (make_shared); one run per task.

#include "Varnel/Source/Catalogue/VLOperation.h"

#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class VLQuitOperation : public VLOperation
{
    PLATFORM_OBJECT(VLQuitOperation, VLOperation)

public:
    using CompletionBlock = std::function<void(const std::shared_ptr<VLQuitOperation>& operation)>;

    // A null identifier is an internal inconsistency.
    explicit VLQuitOperation(const QString& appBundleIdentifier);
    ~VLQuitOperation() override;

    // Puts a task that quits iPhoto on the shared queue; the block hears the
    // finished task on the thread where it finished. Its operationError() is
    // none when iPhoto quit.
    static void quitIPhotoWithCompletionBlock(const CompletionBlock& block);

    const QString& appBundleIdentifier() const { return m_appBundleIdentifier; }
    // Seconds; set before the run.
    std::uint32_t timeout() const { return m_timeout.load(); }
    void setTimeout(std::uint32_t seconds) { m_timeout = seconds; }

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    const QString m_appBundleIdentifier;
    std::atomic<std::uint32_t> m_timeout;
};
