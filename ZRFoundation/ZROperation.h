#pragma once

// Base of every background task: one worker thread runs the work, and the
// interface watches its name, progress texts and fraction done on the main
// thread.
//
// A subclass overrides performOperationWithError() (the work, on the worker
// thread), reports progress with updateProgressMessage(),
// setSecondaryProgressMessage(), setKnowsPercentComplete(),
// incrementPercentCompleteBy() and the segment calls, and calls
// checkForCancellation() at its cancellation points, returning the error it
// gives. It may override calculateSegmentCosts() (runs before the work) and
// cleanupAfterCaughtException() (runs after an exception from the work became
// error 1003).
//
// main():
//   1. calculateSegmentCosts(), then the work; its result and error are stored;
//   2. waiting progress-message updates are cancelled and the percent channel
//      is torn down, so nothing reaches the interface afterwards;
//   an exception escaping 1 or 2 becomes ZRErrorDomain 1003 with its reason.
//
// Progress delivery:
//   - updateProgressMessage() (any thread) queues an update on a serial queue
//     of its own; a burst posts at most its first and its newest message to
//     the main thread; at most 1000 wait, later ones are dropped.
//   - incrementPercentCompleteBy() (any thread) merges fixed-point sums (20
//     fraction bits) into a main-queue source: one change of percentComplete
//     per turn of the main loop. Increments smaller than 1/4096 gather first
//     and are merged once they add up to that, at the end of a segment,
//     before a pause blocks and when the work ends, so tasks that report per
//     photo take no lock for most reports.
//   Waiting updates and channel handlers hold the operation weakly: an
//   operation that has gone is left alone.
//
// Pause and cancel come from the interface thread. A cancelled operation that
// is paused stays blocked at its next cancellation point until it is unpaused.
// A cancellation point of an operation that is not paused takes no lock.
//
// Operations are held as std::shared_ptr (make_shared); progress delivery
// needs it.
//
// Observable keys: "name", "progressMessage", "secondaryProgressMessage",
// "percentComplete", "knowsPercentComplete", "operationResult",
// "operationError", "canCancel", "logger" (setters notify on the calling
// thread). Observers of "percentComplete" must not call
// incrementPercentCompleteByNumber() from the notice: it is sent with the
// percent lock held.

#include "ZRFoundation/ZRLogger.h"

#include "Platform/Foundation/ConditionLock.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/Operation.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
class DispatchSourceAdd;
class OperationQueue;
} // namespace platform

class ZROperation : public platform::Operation
{
    PLATFORM_OBJECT(ZROperation, platform::Operation)

public:
    ZROperation();
    ~ZROperation() override;

    // ---- description

    QString descriptionWithLocale(const QLocale* locale, unsigned indent) const override;
    QString description() const override;
    bool describesItselfWithIndent() const override { return true; }
    // The base entries and "name".
    virtual platform::ValueDictionary debugDictionary() const;

    // ---- fields

    // The class name until one is set.
    QString name() const;
    void setName(const QString& name);
    QString progressMessage() const;
    virtual void setProgressMessage(const QString& message);
    QString secondaryProgressMessage() const;
    void setSecondaryProgressMessage(const QString& message);
    float percentComplete() const;
    void setPercentComplete(float percentComplete);
    bool knowsPercentComplete() const;
    void setKnowsPercentComplete(bool knows);
    platform::Value operationResult() const;
    void setOperationResult(const platform::Value& result);
    platform::ErrorPtr operationError() const;
    void setOperationError(const platform::ErrorPtr& error);
    bool canCancel() const;
    void setCanCancel(bool canCancel);
    std::shared_ptr<ZRLogger> logger() const;
    void setLogger(const std::shared_ptr<ZRLogger>& logger);

    // ---- cancellation and pause

    // Cancels the running sub-operation first.
    void cancel() override;
    // Neither cancelled nor holding an error.
    bool shouldContinue() const;
    void blockIfPaused();
    bool isPaused() const;
    // Pausing a paused operation: internal-inconsistency exception. Pauses
    // the running sub-operation too; an operation with work on threads of
    // its own holds that work as well.
    virtual void pause();
    virtual void unpause();
    // Blocks while paused; then the cancel error (ZRErrorDomain 1002 naming the
    // root operation) when cancelled, else none.
    platform::ErrorPtr checkForCancellation();

    // ---- sub-operations

    std::shared_ptr<ZROperation> subOperation() const;
    // Detaches the previous child (logger and superOperation cleared) and
    // attaches the new one (it gets this logger and this as superOperation).
    virtual void setSubOperation(const std::shared_ptr<ZROperation>& operation);
    std::shared_ptr<ZROperation> superOperation() const;
    // Follows superOperation() up; this when it has none (null when this is
    // not held by a shared_ptr).
    std::shared_ptr<ZROperation> rootOperation();
    platform::Value performSubOperation(const std::shared_ptr<ZROperation>& operation);
    // Runs the child on this thread, mirroring its progress: scaled by `share`
    // when this operation knows its fraction, unscaled otherwise. Returns the
    // child's result; its error goes to `error`.
    platform::Value performSubOperation(const std::shared_ptr<ZROperation>& operation, float share,
                                        platform::ErrorPtr* error = nullptr);

    // ---- logging

    // Logs an error that does not stop the work and answers none; answers the
    // error itself when there is no logger or it is a user cancellation.
    platform::ErrorPtr logError(const platform::ErrorPtr& error);
    void logErrorString(const QString& string);
    void logInfoString(const QString& string);
    void logDebugString(const QString& string);
    template <class... A>
    void logInfoFormat(const QString& format, A&&... arguments)
    {
        if (auto log = logger())
            log->logInfo(format, std::forward<A>(arguments)...);
    }
    template <class... A>
    void logDebugFormat(const QString& format, A&&... arguments)
    {
        if (auto log = logger())
            log->logDebug(format, std::forward<A>(arguments)...);
    }
    void logDebugBlock(const std::function<QString()>& block);

    // ---- progress

    void updateProgressMessage(const QString& message);
    // Adds at once, on the calling thread, under the percent lock.
    void incrementPercentCompleteByNumber(const platform::Value& number);
    void incrementPercentCompleteBy(float increment);

    std::uint64_t costForSegment(const QString& name) const;
    std::uint64_t totalSegmentCost() const;
    void addCost(std::uint64_t cost, const QString& name);
    void setCost(std::uint64_t cost, const QString& name);
    virtual void beginSegment(const QString& name);
    virtual void endSegment(const QString& name);
    // `increment` is a fraction of the open segment; with none open an
    // internal-inconsistency exception.
    void incrementSegmentPercentComplete(float increment);
    QString currentSegmentName() const;

    // The block runs on the main thread after the operation has finished.
    void setMainThreadCompletionBlock(std::function<void()> block);

    // ---- hooks and work

    virtual void calculateSegmentCosts() {}
    virtual void cleanupAfterCaughtException() {}
    // The work; the base raises an internal-inconsistency exception.
    virtual platform::Value performOperationWithError(platform::ErrorPtr* error);
    void main() override;

    // The thread running main(), while it runs.
    std::thread::id runningThread() const;

private:
    friend class ZRProgressUpdateOperation;

    std::shared_ptr<ZROperation> sharedThis();
    std::shared_ptr<platform::OperationQueue> progressUpdateQueue() const;
    void tearDownProgressDelivery();
    void handlePercentSum(std::uint64_t sum, const std::weak_ptr<platform::DispatchSourceAdd>& source);
    // Merges the gathered increments into the percent channel.
    void postPendingPercentIncrements();

    mutable std::mutex m_fieldsMutex;
    bool m_hasName = false;
    QString m_progressMessage;
    QString m_secondaryProgressMessage;
    float m_percentComplete = 0.0f;
    bool m_knowsPercentComplete = false;
    platform::Value m_operationResult;
    platform::ErrorPtr m_operationError;
    bool m_canCancel = true;
    std::shared_ptr<ZROperation> m_subOperation;
    std::weak_ptr<ZROperation> m_superOperation;
    std::shared_ptr<ZRLogger> m_logger;
    std::map<QString, std::uint64_t> m_segments;
    QString m_currentSegmentName;
    float m_segmentStartPercentComplete = 0.0f;
    float m_segmentDuration = 0.0f;
    float m_segmentPercentCompleteMarker = 0.0f;
    std::thread::id m_runningThread;

    platform::ConditionLock m_pauseConditionLock{0};
    // The pause condition, changed with it under its lock, read without it.
    std::atomic<bool> m_paused{false};
    // Fixed-point increments not yet merged into the percent channel.
    std::atomic<std::uint64_t> m_pendingPercentIncrements{0};

    // Guards the percent channel's teardown against its handler, and the
    // read-modify-write of percentComplete.
    std::mutex m_percentCompleteLock;
    std::shared_ptr<platform::DispatchSourceAdd> m_percentCompleteIncrementSource;  // under m_percentCompleteLock
    bool m_finishedNormally = false;  // under m_percentCompleteLock

    mutable std::mutex m_queueMutex;
    std::shared_ptr<platform::OperationQueue> m_progressUpdateQueue;
};
