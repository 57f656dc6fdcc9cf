#pragma once

// The handler that the platform's handler-style file operations call when they
// fail: it records the failure as an error and tells the operation to stop.
// One shared instance serves the process; the caller reads the error back
// with lastError(), which also clears it. Any thread: the recorded error is
// guarded, but one error slot serves everyone, so handler-style operations
// belong on one thread (the main thread) at a time.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <mutex>

namespace platform {
class FileManager;
}

class ZRFileManagerErrorHandler
{
public:
    ZRFileManagerErrorHandler();

    static ZRFileManagerErrorHandler& sharedHandler();

    // The recorded error, which is cleared.
    platform::ErrorPtr lastError();
    void setLastError(platform::ErrorPtr error);

    // Records an error in the POSIX domain whose code is the calling thread's
    // errno and whose description is the "Error" entry of `errorInfo` (none
    // when errno is 0), and answers false: stop.
    bool fileManagerShouldProceedAfterError(const platform::FileManager& manager,
                                            const platform::ValueDictionary& errorInfo);

private:
    std::mutex m_mutex;
    platform::ErrorPtr m_lastError;
};
