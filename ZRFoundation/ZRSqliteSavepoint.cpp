#include "ZRFoundation/ZRSqliteSavepoint.h"

#include "ZRFoundation/ZRSqliteAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Logging.h"
#include "Platform/Foundation/SqliteDatabase.h"

#include <utility>

ZRSqliteSavepoint::ZRSqliteSavepoint(platform::SqliteDatabase& database, QString name, platform::ErrorPtr* error)
    : m_database(database)
    , m_name(std::move(name))
{
    platform::ErrorPtr failure = markSavepointWithName(m_database, m_name);
    m_active = !failure;
    platform::setError(error, std::move(failure));
}

ZRSqliteSavepoint::~ZRSqliteSavepoint()
{
    if (!m_active || !m_database.isOpen())
        return;
    platform::ErrorPtr error;
    try {
        if (!rollback(&error))
            qCWarning(platform::lcFoundation) << "Could not roll back savepoint" << m_name << ":"
                                              << (error ? error->localizedDescription() : QString());
    } catch (const std::exception& exception) {
        // A destructor must not throw; a logger may.
        platform::reportCaughtException(exception, QStringLiteral("rolling back a savepoint"));
    }
}

bool ZRSqliteSavepoint::release(platform::ErrorPtr* error)
{
    if (!m_active)
        return true;
    platform::ErrorPtr failure = commitSavepointWithName(m_database, m_name);
    if (failure) {
        platform::setError(error, std::move(failure));
        return false;
    }
    m_active = false;
    return true;
}

bool ZRSqliteSavepoint::rollback(platform::ErrorPtr* error)
{
    if (!m_active)
        return true;
    // ROLLBACK TO keeps the savepoint (and a transaction it began) open;
    // RELEASE ends both.
    platform::ErrorPtr failure = rollbackSavepointWithName(m_database, m_name);
    if (!failure)
        failure = commitSavepointWithName(m_database, m_name);
    m_active = false;
    if (failure) {
        platform::setError(error, std::move(failure));
        return false;
    }
    return true;
}
