#pragma once

// A coalescing event source: mergeData(n) from any thread adds n to a running
// sum; the handler later runs on the target queue with the sum gathered since
// its last run, and the sum starts again from zero. Merging 0 does nothing.
// Many merges thus cost one handler run per turn of the target queue (a
// progress fraction reaching the main thread, for example).
//
// Starts suspended: call resume() once the handler is set. See DispatchSource
// for suspension, cancellation and threading.

#include "Platform/Foundation/DispatchSource.h"

namespace platform {

class DispatchSourceAdd final : public DispatchSource
{
    struct Passkey
    {
    };

public:
    static std::shared_ptr<DispatchSourceAdd> create(std::shared_ptr<DispatchQueue> queue);
    DispatchSourceAdd(Passkey, std::shared_ptr<DispatchQueue> queue);

    void setEventHandler(std::function<void(std::uint64_t sum)> handler) { setHandler(std::move(handler)); }
    void mergeData(std::uint64_t value);
};

} // namespace platform
