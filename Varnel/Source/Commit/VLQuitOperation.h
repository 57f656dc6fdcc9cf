#pragma once

// The task that quits one application, given by bundle identifier
// ("com.apple.iPhoto", "com.apple.Aperture"), and waits until it has gone.
//
// Its title and long action description are "quitting <the application's
// name>".
//
// Run (performOperationWithError(), on the task's thread):
//   - an application that is not running: done at once, no error;
//   - otherwise it is asked to quit (quitProcess()). The request is sent
//     without waiting for an answer, so only a request that cannot be sent
//     ends the task at once, with error -1 "Failed to quit <bundle
//     identifier>"; an application that ignores or refuses the request is a
//     quit that times out;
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

class CUProcess;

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

    // Asks the last running process of the application to quit: none once
    // the request is sent, or when no such process runs (any more); else
    // error -1 "Failed to quit %@" naming the bundle identifier.
    platform::ErrorPtr quitProcess();

protected:
    // Sends the quit request to the process without waiting for an answer;
    // false when it could not be sent. Tests replace it.
    virtual bool sendQuitRequest(const CUProcess& process);

private:
    const QString m_appBundleIdentifier;
    std::atomic<std::uint32_t> m_timeout;
};
