#pragma once

// The task that opens one catalogued library in iPhoto: it makes the library
// iPhoto's current one and launches (or brings forward) iPhoto. Tasks run it
// as a sub-operation through VLOperation::openLibrary(), which retries while
// the user asks to and then waits for the plug-in.
//
// Made for one library and one run; the retry loops make a fresh one for
// every attempt. Held as std::shared_ptr (make_shared).
//
// The work itself (switching iPhoto's preferences, launching it) comes with
// the commit steps it needs; until then a run ends with the caught-exception
// error 1003 of a task without work, never with a false success.

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Platform/Foundation/Value.h"

#include <memory>
#include <mutex>

class VLLibrary;

class VLOpenLibraryOperation : public VLOperation
{
    PLATFORM_OBJECT(VLOpenLibraryOperation, VLOperation)

public:
    // activateAfterLaunch: bring iPhoto to the front after the switch;
    // autoMount: mount the library's volume when needed.
    VLOpenLibraryOperation(const std::shared_ptr<VLLibrary>& library, bool activateAfterLaunch, bool autoMount);
    ~VLOpenLibraryOperation() override;

    std::shared_ptr<VLLibrary> library() const { return m_library; }

    // iPhoto user defaults passed as launch arguments. Before the run.
    platform::ValueDictionary userDefaults() const;
    void setUserDefaults(const platform::ValueDictionary& userDefaults);

private:
    const std::shared_ptr<VLLibrary> m_library;
    const bool m_activateAfterLaunch;
    const bool m_autoMount;
    mutable std::mutex m_mutex;
    platform::ValueDictionary m_userDefaults;
};
