#pragma once

// Stopping the workers before a program ends on purpose (the application's
// termination, the end of a test run).
//
// Returning from main destroys the Qt application and then every static
// object, while a worker may still be decoding a picture or looking up a
// file's type with them: a crash after all was done. So the program first
// cancels every operation (and every one added later), then runs the main
// loop, so that workers waiting on it can finish, until no operation runs and
// the worker pools are idle.
//
// Main thread, with the application object still alive.

#include <QtCore/QString>

#include <chrono>
#include <vector>

namespace platform {

struct WorkerStopResult
{
    bool stopped = false;
    // The queues whose operations still ran when time was up.
    std::vector<QString> busyQueues;
};

WorkerStopResult stopWorkersForExit(std::chrono::milliseconds timeout);

} // namespace platform
