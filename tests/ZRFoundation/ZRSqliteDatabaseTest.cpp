#include "ZRFoundation/ZRSqliteDatabase.h"

#include "LogTestSupport.h"
#include "ZRFoundation/ZRLogFilter.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteSavepoint.h"

#include "Platform/Foundation/SqliteResultSet.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using platform::ErrorPtr;
using platform::SqliteResultSet;
using platform::ValueArray;
using platform::ValueDictionary;

namespace zrsqlitedatabasetest {

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

// Passes debug lines or not, and remembers whether it was ever offered the
// text of a debug line.
class SwitchFilter : public ZRLogFilter
{
public:
    bool shouldWriteLine(const QString& line, ZRLogLevel level) const override
    {
        if (level == ZRLogLevel::Debug && !line.isNull())
            sawDebugText = true;
        return level != ZRLogLevel::Debug || debugOn;
    }
    std::atomic<bool> debugOn{true};
    mutable std::atomic<bool> sawDebugText{false};
};

class SqliteDatabaseLoggingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ErrorPtr error;
        ASSERT_TRUE(db.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, &error)) << describe(error);
        ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (id INTEGER PRIMARY KEY, a, b)", {}, &error)) << describe(error);
        db.setLogger(logger);
    }

    ZRSqliteDatabase db{":memory:"};
    std::shared_ptr<logtest::RecordingWriter> writer = std::make_shared<logtest::RecordingWriter>();
    std::shared_ptr<SwitchFilter> filter = std::make_shared<SwitchFilter>();
    std::shared_ptr<ZRLogger> logger = std::make_shared<ZRLogger>(writer, nullptr, filter);
};

TEST_F(SqliteDatabaseLoggingTest, eachStatementOfTheLoggedEntryPointsGivesOneDebugLine)
{
    ErrorPtr error;
    ASSERT_TRUE(insertIntoTable(db, "t", ValueDictionary{{"a", 1}, {"b", "x y"}}, &error)) << describe(error);
    ASSERT_EQ(writer->entries().size(), 1u);
    EXPECT_EQ(writer->entries()[0].second, ZRLogLevel::Debug);
    EXPECT_EQ(writer->lines()[0], ":memory: executing update INSERT INTO \"t\" (\"a\", \"b\") VALUES (?,?) with args "
                                  "(\n    1,\n    \"x y\"\n)");

    EXPECT_EQ(executeQuery(db, "SELECT a FROM t WHERE id = ?", {1}, [](SqliteResultSet&) { return ErrorPtr(); }),
              nullptr);
    ASSERT_EQ(writer->lines().size(), 2u);
    EXPECT_EQ(writer->lines()[1], ":memory: executing query SELECT a FROM t WHERE id = ? with args (\n    1\n)");

    ASSERT_TRUE(executeUpdateAndReturnErrorStatementArgs(db, &error, "DELETE FROM t WHERE a = ?", 9))
        << describe(error);
    ASSERT_EQ(writer->lines().size(), 3u);
    EXPECT_EQ(writer->lines()[2], ":memory: executing update DELETE FROM t WHERE a = ? with args (\n    9\n)");

    // Savepoints, updates and attaching run through the same entry points.
    {
        ZRSqliteSavepoint savepoint(db, "s", &error);
        EXPECT_EQ(updateTable(db, "t", "id", 1, ValueDictionary{{"b", 2}}), nullptr);
        EXPECT_TRUE(savepoint.release(&error)) << describe(error);
    }
    testsupport::TemporaryFolder folder;
    EXPECT_TRUE(attachDatabaseAtPath(db, folder.filePath("other.db"), "other", &error)) << describe(error);
    const QStringList lines = writer->lines().mid(3);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], ":memory: executing update SAVEPOINT \"s\"; with args (\n)");
    EXPECT_TRUE(lines[1].startsWith(":memory: executing update UPDATE \"t\" SET")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], ":memory: executing update RELEASE SAVEPOINT \"s\"; with args (\n)");
    EXPECT_TRUE(lines[3].startsWith(":memory: executing update ATTACH DATABASE ? AS ?")) << lines[3].toStdString();

    // The wrapper's own members are not logged.
    ASSERT_TRUE(db.executeUpdate("DELETE FROM t", {}, &error));
    EXPECT_EQ(writer->lines().size(), 7);
}

TEST_F(SqliteDatabaseLoggingTest, arrayFormsLogBeforePreparingAndTheVariableFormAfter)
{
    ErrorPtr error;
    EXPECT_FALSE(executeUpdateAndReturnErrorStatementArgumentArray(db, &error, "NOT SQL", {}));
    EXPECT_FALSE(executeQueryAndReturnError(db, &error, "NOT SQL EITHER", {}));
    EXPECT_EQ(writer->lines().size(), 2);

    EXPECT_FALSE(executeUpdateAndReturnErrorStatementArgs(db, &error, "NOT SQL"));
    EXPECT_FALSE(executeUpdateAndReturnErrorStatementArgs(db, &error, "DELETE FROM t WHERE a = ?"));  // no argument
    EXPECT_EQ(writer->lines().size(), 2);
}

TEST_F(SqliteDatabaseLoggingTest, noTextIsBuiltWhileDebugLinesAreOff)
{
    filter->debugOn = false;
    ErrorPtr error;
    ASSERT_TRUE(insertIntoTable(db, "t", ValueDictionary{{"a", 1}}, &error)) << describe(error);
    EXPECT_EQ(executeQuery(db, "SELECT * FROM t", {}, [](SqliteResultSet&) { return ErrorPtr(); }), nullptr);
    EXPECT_TRUE(writer->lines().isEmpty());
    EXPECT_FALSE(filter->sawDebugText);

    // Without a logger nothing is logged and everything runs.
    filter->debugOn = true;
    db.setLogger(nullptr);
    EXPECT_EQ(db.logger(), nullptr);
    ASSERT_TRUE(insertIntoTable(db, "t", ValueDictionary{{"a", 2}}, &error)) << describe(error);
    int blocks = 0;
    db.logDebugBlock([&] {
        ++blocks;
        return QString("never");
    });
    EXPECT_EQ(blocks, 0);
    EXPECT_TRUE(writer->lines().isEmpty());
    EXPECT_EQ(db.changes(), 1);
}

} // namespace zrsqlitedatabasetest
