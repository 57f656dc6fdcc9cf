#pragma once

// The transaction of one library operation, for both library formats: their
// private parts hold the database, the open batch (LibraryBatch.h),
// execute() and the changing()/changed() notices around a write.
//
// A rewrite of the AlbumData files that runs meanwhile is abandoned first
// (changing()): its read would keep this transaction from committing. Inside
// a batch of changes (beginChanges) the write is a savepoint of the batch's
// transaction: a failed operation is undone alone, and the batch commits.
//
//     LibraryWrite<Private> write(d, error);
//     if (!write.active())
//         return false;
//     ... statements ...
//     return write.commit(error);

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/SqliteTransaction.h"

#include <QtCore/QString>

#include <optional>

namespace standin {

// Who tells the library that a write committed (its changed()).
enum class LibraryWriteNotice
{
    // The caller, after commit().
    ByCaller,
    // commit(), once the write's own transaction committed; the end of a
    // batch tells it for the writes inside the batch.
    OnCommit,
};

template <class Private, LibraryWriteNotice Notice = LibraryWriteNotice::ByCaller>
class LibraryWrite
{
public:
    explicit LibraryWrite(Private& d, platform::ErrorPtr* error) : m_library(d)
    {
        d.changing();
        if (!d.batch) {
            m_transaction.emplace(*d.database, platform::SqliteTransactionMode::Deferred, error);
            return;
        }
        m_savepoint = d.execute(QStringLiteral("SAVEPOINT standin_change"), {}, error);
    }
    ~LibraryWrite()
    {
        if (m_savepoint && !m_released && m_library.execute(QStringLiteral("ROLLBACK TO standin_change"), {}, nullptr))
            m_library.execute(QStringLiteral("RELEASE standin_change"), {}, nullptr);
    }
    LibraryWrite(const LibraryWrite&) = delete;
    LibraryWrite& operator=(const LibraryWrite&) = delete;

    // Begun: the transaction or the savepoint is open.
    bool active() const { return m_transaction ? m_transaction->isActive() : m_savepoint; }

    bool commit(platform::ErrorPtr* error)
    {
        if (!m_transaction) {
            m_released = m_savepoint && m_library.execute(QStringLiteral("RELEASE standin_change"), {}, error);
            return m_released;
        }
        if (!m_transaction->commit(error))
            return false;
        if constexpr (Notice == LibraryWriteNotice::OnCommit)
            m_library.changed();
        return true;
    }

private:
    Private& m_library;
    std::optional<platform::SqliteTransaction> m_transaction;
    bool m_savepoint = false;
    bool m_released = false;
};

} // namespace standin
