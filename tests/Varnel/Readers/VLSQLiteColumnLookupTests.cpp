// The iPhoto 8 reader looks up each row's columns through ColumnLookup: it
// must answer every name exactly as the result set itself does.

#include "Varnel/Source/Readers/VLSQLiteLoadOperation_p.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <gtest/gtest.h>

namespace {

using platform::SqliteDatabase;
using platform::Value;
using vlsqliteloadoperation::ColumnLookup;

TEST(VLSQLiteColumnLookupTest, answersEveryNameAsTheResultSetDoesOnEveryRow)
{
    SqliteDatabase database(QStringLiteral(":memory:"));
    ASSERT_TRUE(database.open(SqliteDatabase::OpenMode::ReadWrite, nullptr));
    // Two columns whose names differ only in case: the first one wins.
    auto results = database.executeQuery(
        QStringLiteral("SELECT 1 AS photoKey, NULL AS caption, 'x' AS PHOTOKEY, 2.5 AS rating "
                       "UNION ALL SELECT 7, 'A caption', 'y', NULL"),
        {}, nullptr);
    ASSERT_TRUE(results);
    const ColumnLookup columns(*results);
    const QStringList names{QStringLiteral("photoKey"), QStringLiteral("PhotoKey"), QStringLiteral("PHOTOKEY"),
                            QStringLiteral("caption"),  QStringLiteral("rating"),   QStringLiteral("noSuchColumn"),
                            QString()};
    int rows = 0;
    while (results->next()) {
        ++rows;
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(columns.index(name), results->columnIndex(name));
            EXPECT_EQ(columns.value(name), results->value(name));
            EXPECT_EQ(columns.isNull(name), results->isNull(name));
        }
    }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns.index(QStringLiteral("PHOTOKEY")), 0);
    EXPECT_EQ(columns.index(QStringLiteral("noSuchColumn")), -1);
    EXPECT_TRUE(columns.isNull(QStringLiteral("noSuchColumn")));
}

} // namespace
