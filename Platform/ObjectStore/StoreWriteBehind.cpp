#include "Platform/ObjectStore/StoreWriteBehind_p.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/StoreAccess_p.h"

namespace platform::detail {

void StoreWriteBehind::start(const std::shared_ptr<StoreWriteBehind>& rows)
{
    DispatchQueue::global()->async([rows] { rows->writeUnlessBegun(); });
}

void StoreWriteBehind::writeUnlessBegun()
{
    std::function<ErrorPtr()> write;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Waiting)
            return;
        m_state = State::Writing;
        write = std::move(m_write);
    }
    ErrorPtr failure;
    try {
        failure = write();
    } catch (...) {
        // Nobody may wait for rows that will never be written.
        failure = StoreAccess::storeError(ObjectStoreErrorCode::PersistentStoreSave,
                                          QStringLiteral("Writing a save's rows stopped on an exception"));
    }
    // What the rows held goes on this thread, before anyone is told.
    write = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_failure = std::move(failure);
        m_state = State::Written;
    }
    m_written.notify_all();
}

ErrorPtr StoreWriteBehind::finish()
{
    writeUnlessBegun();
    std::unique_lock lock(m_mutex);
    m_written.wait(lock, [this] { return m_state == State::Written; });
    return m_failure;
}

} // namespace platform::detail
