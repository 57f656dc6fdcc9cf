#pragma once

// A SQLite database that writes the statements it runs to a task log at debug
// level. The opener sets the logger; without one nothing is logged and no log
// text is built.
//
// The logged entry points are the additions of ZRSqliteAdditions.h given this
// database: the argument-array update and query log
//     "<path> executing update <sql> with args <arguments>"
//     "<path> executing query <sql> with args <arguments>"
// before preparing, and the variable-argument update logs the first form once
// the statement is prepared and bound (a statement that fails to prepare
// leaves no line). Insert, update, attach, savepoints and handler queries run
// through them. The wrapper's own members (executeUpdate(), executeQuery(),
// ...) are not logged.
//
// The text is built only when the logger's filter passes debug lines.
// Same thread rule as the wrapper.

#include "Platform/Foundation/SqliteDatabase.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class ZRLogger;

class ZRSqliteDatabase : public platform::SqliteDatabase
{
    PLATFORM_OBJECT(ZRSqliteDatabase, platform::SqliteDatabase)

public:
    explicit ZRSqliteDatabase(QString path);
    ~ZRSqliteDatabase() override;

    const std::shared_ptr<ZRLogger>& logger() const { return m_logger; }
    void setLogger(std::shared_ptr<ZRLogger> logger);

    // Runs the block, and logs its text, only when there is a logger and its
    // filter passes debug lines.
    void logDebugBlock(const std::function<QString()>& block) const;

    enum class Execution { Update, Query };

    // Logs "<path> executing update|query <sql> with args <arguments>" when
    // `database` is a ZRSqliteDatabase; nothing for other databases.
    static void logExecution(const platform::SqliteDatabase& database, Execution execution, const QString& sql,
                             const platform::ValueArray& arguments);

private:
    std::shared_ptr<ZRLogger> m_logger;
};
