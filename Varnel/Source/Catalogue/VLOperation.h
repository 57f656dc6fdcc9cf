#pragma once

// Base of every long task of the program: the library readers, commits,
// transfers, merges, duplicate finding, comparisons and the photo
// application's launch and quit tasks.
//
// Every top-level task runs on one shared operation queue of unlimited width,
// so a task that waits (for the user, for the photo application) never holds
// back another. startInBackground() puts a task there and returns at once;
// sub-operations run on their parent's thread (performSubOperation()).
//
// Running a task (main()), on its thread:
//   1. unless it opts out (requiresOperationLock() false), the task asks
//      VLOperationLock::defaultLock() for the lock; the answer (none or error
//      1601) becomes its operationError();
//   2. without an error the body runs (ZROperation::main()), with the
//      thread's file manager in mock mode when shouldUseMockFilesystem() says
//      so; mock mode is switched off afterwards only when it was off before,
//      so a sub-operation inside a mocked task leaves its parent mocked;
//   3. the lock is released; a task that was refused, or that ran inside the
//      holder's chain, leaves it as it was.
//
// Errors the user can resolve (presentErrorOnMainThread(), worker threads
// only): the error travels up the delegate chain (parent task, then the list
// item, see VLOperationDelegate.h) on the main thread while the worker waits
// for the answer; none means try again, an error means give up with it.
//
// The lock and the error chain both wait for the main thread: keep its event
// loop running while tasks run.
//
// Held as std::shared_ptr (make_shared), as every ZROperation.

#include "Varnel/Source/Catalogue/VLOperationDelegate.h"

#include "ZRFoundation/ZROperation.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {
class OperationQueue;
} // namespace platform

class AUAppleEvent;
class VLArchive;
class VLArchiveLoadOperation;
class VLFileManager;
class VLLibrary;
class VLOpenLibraryOperation;
class VLQuitOperation;
class ZRLogWriter;

// The application's error domain, its bundle identifier.
extern const QString VLErrorDomain;  // "com.quillfen.Varnel"
// Another locking task holds the operation lock.
inline constexpr std::int64_t VLOperationInProgressError = 1601;

class VLOperation : public ZROperation, public VLOperationDelegate
{
    PLATFORM_OBJECT(VLOperation, ZROperation)

public:
    using LoaderPreparationBlock = std::function<void(VLArchiveLoadOperation& loader)>;

    // Takes the operation lock unless told otherwise.
    VLOperation();
    ~VLOperation() override;

    // The one queue of all tasks, made on first use (any thread). Its width
    // is unlimited: every task gets a thread of its own.
    static std::shared_ptr<platform::OperationQueue> sharedQueue();

    // Adds the task to the shared queue; returns at once.
    void startInBackground();

    // ---- settings (any thread; set before the task starts)

    // Shown as the progress pane's header (observable: "localizedTitle").
    QString localizedTitle() const;
    void setLocalizedTitle(const QString& localizedTitle);
    // The action as a phrase ("opening the library “%@”"), for error 1601.
    QString localizedLongActionDescription() const;
    void setLocalizedLongActionDescription(const QString& description);
    bool requiresOperationLock() const;
    void setRequiresOperationLock(bool requiresOperationLock);
    bool shouldUseMockFilesystem() const;
    void setShouldUseMockFilesystem(bool shouldUseMockFilesystem);

    // Who presents this task's errors: the parent task or the list item. Not owned.
    std::shared_ptr<VLOperationDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<VLOperationDelegate>& delegate);

    // ---- progress and sub-operations

    // Writes the message to the task log at debug level, then stores it.
    void setProgressMessage(const QString& message) override;
    // A VLOperation sub-operation gets this task as its delegate.
    void setSubOperation(const std::shared_ptr<ZROperation>& operation) override;

    // ---- errors the user can resolve

    // Hands a recoverable error up the delegate chain and waits for the
    // answer: none when the chosen recovery succeeded, else the error to give
    // up with. An error that cannot recover, a user cancellation (also one
    // beneath wrappers), or a task without delegate, comes back at once. Worker threads only: on the main thread the answer
    // could never come, so an internal-inconsistency exception is raised.
    platform::ErrorPtr presentErrorOnMainThread(const platform::ErrorPtr& error);
    // Blocks until the pending presentation has been answered.
    void waitForSheetToEnd();
    // VLOperationDelegate: passes the request on to this task's delegate,
    // naming this task; without a delegate, answers the error at once.
    void operation(const std::shared_ptr<VLOperation>& operation, const platform::ErrorPtr& error,
                   const VLErrorCompletionHandler& completionHandler) override;

    // ---- steps for subclasses

    // iPhoto user defaults passed as launch arguments when this task opens a
    // library; none here (the commits give their own).
    virtual platform::ValueDictionary iPhotoUserDefaults() const;
    // The calling thread's file manager.
    static VLFileManager& fileManager();

    // Waits for the plug-in inside iPhoto to report (120 s), lending the
    // shared plug-in watcher this task's logger meanwhile: none after a
    // successful load, the watcher's 1005 error after a failed one, error -1
    // "iPhoto is not returning responses to requests for data" at time-out.
    // With `iPhotoStarted` (iPhoto was seen running when the wait began) the
    // wait also ends, with that error, as soon as iPhoto is gone: a plug-in
    // of an iPhoto that died never reports.
    platform::ErrorPtr ensurePluginIsLoaded(bool iPhotoStarted = false);
    // Replaces the plug-in wait's time-out (seconds; 0 or below restores
    // 120 s) and answers the one replaced. For tests.
    static double setPluginLoadTimeoutForTesting(double seconds);

    // The retry loops: each attempt runs a fresh task as a sub-operation; its
    // error goes through presentErrorOnMainThread(), whose none tries again
    // and whose error ends the loop with that error.
    //
    // Opens the library in iPhoto, then, with ensureAppleEventResponse,
    // waits for the plug-in. A null library, or one already open in iPhoto,
    // answers none at once, without a task and without the wait. An iPhoto
    // that died before its plug-in reported, or that ended as it was
    // launched (VLIPhotoQuitWhileLaunchingError), is opened again, at most
    // VLMaxReopeningsAfterCrash times, before the user is asked; any other
    // failed opening (a launch that timed out included) is repeated only
    // through the user's retry.
    platform::ErrorPtr openLibrary(const std::shared_ptr<VLLibrary>& library);
    platform::ErrorPtr openLibrary(const std::shared_ptr<VLLibrary>& library, bool ensureAppleEventResponse);
    static constexpr int VLMaxReopeningsAfterCrash = 3;
    // Quits iPhoto ("Quitting iPhoto…") or Aperture ("Quitting Aperture…").
    platform::ErrorPtr quitIPhotoAndWait();
    platform::ErrorPtr quitApertureAndWait();
    // quitApertureAndWait() when the library is Aperture's current library,
    // else none at once.
    platform::ErrorPtr quitApertureIfNecessaryForLibrary(const std::shared_ptr<VLLibrary>& library);

    // Sends the event as a sub-operation; the failure is the sub-operation's
    // error, else the reply's error.
    std::shared_ptr<AUAppleEvent> sendAppleEventAsync(const std::shared_ptr<AUAppleEvent>& event,
                                                      platform::ErrorPtr* error = nullptr);
    // Loads the snapshot on this thread as a sub-operation with `share` of the
    // progress, unless it is loaded; answers the snapshot's load error, else
    // the cancellation error, else none. The block sees the reader first.
    platform::ErrorPtr loadArchive(const std::shared_ptr<VLArchive>& archive, const LoaderPreparationBlock& prepare);
    platform::ErrorPtr loadArchive(const std::shared_ptr<VLArchive>& archive, float share,
                                   const LoaderPreparationBlock& prepare);

    // ---- task log

    // The name of a log the task makes for itself: its name().
    virtual QString logFileTaskName() const;
    // User-defaults keys whose values such a log records; none here.
    virtual QStringList logUserDefaultsKeys() const;
    // For a task without list item: a log of its own when it has no logger,
    // then the header line and the recorded user defaults.
    void createNewLogFile();
    // Adds the writer to the task's logger, making one (the log manager's
    // formatter, every level) when there is none.
    void addLogWriter(const std::shared_ptr<ZRLogWriter>& writer);
    void removeLogWriter(const std::shared_ptr<ZRLogWriter>& writer);
    // "Varnel %@; iPhoto %@; OS X %@": the application's short version, the
    // installed iPhoto's version and the system's version.
    static QString logHeaderLine();

    // ---- running

    void main() override;

protected:
    std::shared_ptr<VLOperation> sharedVLOperation();

    // The fresh task of each attempt of the retry loops: a VLOpenLibraryOperation
    // (no activation after launch, volume mounted when needed) and a
    // VLQuitOperation. Tests give tasks of their own.
    virtual std::shared_ptr<VLOpenLibraryOperation> newOpenLibraryOperation(
        const std::shared_ptr<VLLibrary>& library) const;
    virtual std::shared_ptr<VLQuitOperation> newQuitOperation(const QString& bundleIdentifier) const;

private:
    platform::ErrorPtr quitApplicationAndWait(const QString& bundleIdentifier);
    void sheetDidEnd(std::uint64_t presentation, const platform::ErrorPtr& result);

    mutable std::mutex m_settingsMutex;
    QString m_localizedTitle;
    QString m_localizedLongActionDescription;
    bool m_requiresOperationLock = true;
    bool m_shouldUseMockFilesystem = false;
    std::weak_ptr<VLOperationDelegate> m_delegate;

    // The sheet wait: one presentation at a time, numbered so that a late or
    // repeated answer to an earlier one is ignored.
    std::mutex m_sheetMutex;
    std::condition_variable m_sheetWaitCondition;
    std::uint64_t m_sheetPresentation = 0;
    bool m_sheetAnswered = true;
    platform::ErrorPtr m_sheetResult;
};
