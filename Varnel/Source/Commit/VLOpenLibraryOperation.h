#pragma once

// The task that opens one catalogued library in iPhoto: it makes the library
// iPhoto's current one and leaves iPhoto running with it. Tasks run it as a
// sub-operation through VLOperation::openLibrary(), which retries while the
// user asks to and then waits for the plug-in; the catalogue queues it on its
// own (VLLibraryManager::openLibrary()).
//
// Run (performOperationWithError(), on the task's thread); each step only
// while no error has occurred:
//   1. "Opening library “name”…";
//   2. the catalogue records the task as the one opening a library (on the
//      main thread, the worker waiting); a second task is refused while one
//      is recorded;
//   3. the library finds its folder again and must be one iPhoto can open
//      (VLLibrary::canOpenWithError());
//   4. when it is not the active library: iPhoto is quit when it runs, the
//      library is made iPhoto's current one (the active one saving iPhoto's
//      settings first) and iPhoto's global preference set is read again on
//      the main thread; a library still not active then fails with 1101
//      "Library switch failed";
//   5. iPhoto running: brought to the front when activateAfterLaunch();
//      otherwise launched with userDefaults() as launch arguments;
//   6. every error of steps 2-5, cancellation included, is wrapped in error
//      1102 "Varnel was unable to open the library “name”" of the same domain,
//      the cause underneath, so the user reads both and is offered the
//      cause's options ("Try Again"/"Cancel" of a timed-out quit or launch).
// Whatever happened, also when an exception passes through, a record made in
// step 2 is ended on the main thread. A task that was refused in step 2 never
// ends the record of the task that holds it.
//
// The quit and launch steps run as sub-operations with this task's timeout()
// (VLIPhotoTimeout(): a positive "iPhotoTimeout", else 120 s). Launching without
// activation on iPhoto 9.2 and later launches activated all the same, keeps
// the main window in front
// (VLFrontWindowEnforcer) while this application is active, and brings the
// application that was in front back afterwards.
//
// Nothing is undone on failure: a quit iPhoto stays quit, a library made
// active stays active. Neither the plug-in nor the library iPhoto opened is
// waited for.
//
// Made for one library and one run; the retry loops make a fresh one for
// every attempt. Held as std::shared_ptr (make_shared).

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Platform/Foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class VLLibrary;

// The opening error, and the switch that did not take.
inline constexpr std::int64_t VLLibrarySwitchFailedError = 1101;
inline constexpr std::int64_t VLOpenLibraryFailedError = 1102;

class VLOpenLibraryOperation : public VLOperation
{
    PLATFORM_OBJECT(VLOpenLibraryOperation, VLOperation)

public:
    // activateAfterLaunch: bring iPhoto to the front once it runs with the
    // library; autoMount: let the path resolution mount the library's volume
    // and ask the user. A null library is an internal inconsistency.
    VLOpenLibraryOperation(const std::shared_ptr<VLLibrary>& library, bool activateAfterLaunch, bool autoMount);
    ~VLOpenLibraryOperation() override;

    std::shared_ptr<VLLibrary> library() const { return m_library; }
    bool activateAfterLaunch() const { return m_activateAfterLaunch; }
    bool autoMount() const { return m_autoMount; }

    // ---- settings (before the run)

    // Seconds, handed to the quit and launch steps.
    std::uint32_t timeout() const { return m_timeout.load(); }
    void setTimeout(std::uint32_t seconds) { m_timeout = seconds; }
    // iPhoto user defaults passed as launch arguments.
    platform::ValueDictionary userDefaults() const;
    void setUserDefaults(const platform::ValueDictionary& userDefaults);

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

    // The two steps that drive iPhoto, each a sub-operation; its error or none.
    platform::ErrorPtr quitIPhotoAndWait();
    platform::ErrorPtr launchIPhotoAndWait();

private:
    platform::ErrorPtr openLibrary();
    platform::ErrorPtr openingError(const platform::ErrorPtr& cause) const;

    const std::shared_ptr<VLLibrary> m_library;
    const bool m_activateAfterLaunch;
    const bool m_autoMount;
    std::atomic<std::uint32_t> m_timeout;
    mutable std::mutex m_mutex;
    platform::ValueDictionary m_userDefaults;
};
