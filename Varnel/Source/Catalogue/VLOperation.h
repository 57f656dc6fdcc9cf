#pragma once

// Base of every long task of the program: the library readers, commits,
// transfers, merges, duplicate finding, comparisons and the photo
// application's launch and quit tasks.
//
// Every top-level task runs on one shared operation queue of unlimited width,
// so a task that waits (for the user, for the photo application) never holds
// back another. startInBackground() puts a task there and returns at once.
//
// Held as std::shared_ptr (make_shared), as every ZROperation.

#include "ZRFoundation/ZROperation.h"

#include <memory>

namespace platform {
class OperationQueue;
} // namespace platform

class VLOperation : public ZROperation
{
    PLATFORM_OBJECT(VLOperation, ZROperation)

public:
    VLOperation();
    ~VLOperation() override;

    // The one queue of all tasks, made on first use (any thread).
    static std::shared_ptr<platform::OperationQueue> sharedQueue();

    // Adds the task to the shared queue; returns at once.
    void startInBackground();
};
