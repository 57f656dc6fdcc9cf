#include "ZRFoundation/ZRSqliteDatabase.h"

#include "ZRFoundation/ZRLogger.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Format.h"

#include <utility>

const platform::Class& ZRSqliteDatabase::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<ZRSqliteDatabase>(QStringLiteral("ZRSqliteDatabase")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRSqliteDatabase);

ZRSqliteDatabase::ZRSqliteDatabase(QString path)
    : platform::SqliteDatabase(std::move(path))
{
}

ZRSqliteDatabase::~ZRSqliteDatabase() = default;

void ZRSqliteDatabase::setLogger(std::shared_ptr<ZRLogger> logger)
{
    m_logger = std::move(logger);
}

void ZRSqliteDatabase::logDebugBlock(const std::function<QString()>& block) const
{
    if (m_logger)
        m_logger->logDebugBlock(block);
}

void ZRSqliteDatabase::logExecution(const platform::SqliteDatabase& database, Execution execution,
                                    const QString& sql, const platform::ValueArray& arguments)
{
    const auto* logged = dynamic_cast<const ZRSqliteDatabase*>(&database);
    if (!logged)
        return;
    logged->logDebugBlock([&] {
        const QString format = execution == Execution::Update ? QStringLiteral("%@ executing update %@ with args %@")
                                                              : QStringLiteral("%@ executing query %@ with args %@");
        return platform::format(format, logged->path(), sql, arguments);
    });
}
