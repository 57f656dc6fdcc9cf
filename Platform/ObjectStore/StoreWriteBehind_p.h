#pragma once

// The rows of one save of a store being filled, written by a worker after the
// save has returned (ManagedObjectContext::writeToStore()). The store holds
// the last such save until it is written: every use of the store waits for
// it first, and writes it on its own thread when no worker has begun, so a
// busy pool never holds anyone up.

#include "Platform/Foundation/Error.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform::detail {

class StoreWriteBehind
{
public:
    explicit StoreWriteBehind(std::function<ErrorPtr()> write) : m_write(std::move(write)) {}
    StoreWriteBehind(const StoreWriteBehind&) = delete;
    StoreWriteBehind& operator=(const StoreWriteBehind&) = delete;

    // Hands the writing to the pool's workers.
    static void start(const std::shared_ptr<StoreWriteBehind>& rows);
    // Writes the rows unless a thread has begun already.
    void writeUnlessBegun();
    // Once the rows are written (here, when nobody had begun): why they were
    // not, or null.
    ErrorPtr finish();

private:
    enum class State { Waiting, Writing, Written };
    std::mutex m_mutex;
    std::condition_variable m_written;
    State m_state = State::Waiting;
    std::function<ErrorPtr()> m_write;
    ErrorPtr m_failure;
};

} // namespace platform::detail
