#pragma once

// A task made of other tasks: runs its sub-operations one after the other on
// its own thread, each with a share of the progress in proportion to its
// cost, lets a completion handler see (and replace) each one's error, and
// stops at the first error that remains. The transfer and find-duplicates
// task items run duplicate indexing and then rule evaluation as one.
//
// It never takes the operation lock itself; each sub-operation that needs it
// takes it when it runs, and is admitted while the holder's chain includes
// this task. A VLOperation sub-operation has this task as its delegate, so
// its recoverable errors travel up to the task item.
//
// Result: the result of the last sub-operation that ran; none without any.
// Held as std::shared_ptr (make_shared).

#include "Varnel/Source/Catalogue/VLOperation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VLMultiOperation : public VLOperation
{
    PLATFORM_OBJECT(VLMultiOperation, VLOperation)

public:
    // Gets the sub-operation's error (none after success) and answers the one
    // that counts: none lets the run go on.
    using CompletionHandler = std::function<platform::ErrorPtr(const platform::ErrorPtr& error)>;

    // Knows its percent complete; does not take the lock.
    VLMultiOperation();
    ~VLMultiOperation() override;

    // Appends an entry; a null sub-operation is an internal inconsistency.
    // Before the task starts.
    void addSubOperation(const std::shared_ptr<ZROperation>& operation, std::uint64_t cost,
                         CompletionHandler completionHandler = nullptr);

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    struct Entry
    {
        std::shared_ptr<ZROperation> operation;
        std::uint64_t cost = 0;
        CompletionHandler completionHandler;
    };

    std::vector<Entry> m_entries;
};
