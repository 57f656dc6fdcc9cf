#include "ZRFoundation/ZRSqliteAdditions.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using platform::ErrorPtr;
using platform::SqliteDatabase;
using platform::SqliteResultSet;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace {

const QString HostileName = QStringLiteral("a\"; DROP TABLE t; --");

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

struct Traced
{
    QString sql;
    ValueArray arguments;
};

// An in-memory database whose statements are recorded as they run.
class SqliteAdditionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ErrorPtr error;
        ASSERT_TRUE(db.open(SqliteDatabase::OpenMode::ReadWriteCreate, &error)) << describe(error);
        ASSERT_TRUE(db.executeScript("CREATE TABLE t (id INTEGER PRIMARY KEY, a, b, x);"
                                     "CREATE TABLE keep (v);"
                                     "INSERT INTO keep VALUES (1);",
                                     &error))
            << describe(error);
        db.setTraceCallback([this](const QString& sql, const ValueArray& arguments) {
            traced.push_back({sql, arguments});
        });
    }

    std::vector<ValueArray> rows(const QString& sql)
    {
        std::vector<ValueArray> result;
        auto results = db.executeQuery(sql, {}, nullptr);
        while (results && results->next()) {
            ValueArray row;
            for (int i = 0; i < results->columnCount(); ++i)
                row.push_back(results->value(i));
            result.push_back(std::move(row));
        }
        return result;
    }

    bool tableExists(const QString& name) { return db.tableExists(name); }

    SqliteDatabase db{":memory:"};
    std::vector<Traced> traced;
};

TEST_F(SqliteAdditionsTest, insertBuildsOneStatementWithQuotedNamesInKeyOrder)
{
    ErrorPtr error;
    // Keys are given out of order; the statement lists them sorted.
    ASSERT_TRUE(insertIntoTable(db, "t", ValueDictionary{{"b", 2}, {"a", 1}}, &error)) << describe(error);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].sql, "INSERT INTO \"t\" (\"a\", \"b\") VALUES (?,?)");
    EXPECT_EQ(traced[0].arguments, (ValueArray{1, 2}));

    ASSERT_TRUE(insertIntoTable(db, "t", {}, &error)) << describe(error);
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(traced[1].sql, "INSERT INTO \"t\" DEFAULT VALUES");
    EXPECT_TRUE(traced[1].arguments.empty());

    const auto stored = rows("SELECT a, b FROM t ORDER BY id");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], (ValueArray{Value::integer(1), Value::integer(2)}));
    EXPECT_EQ(stored[1], (ValueArray{Value::null(), Value::null()}));
}

TEST_F(SqliteAdditionsTest, insertReportsTheWrappersError)
{
    ErrorPtr error;
    EXPECT_FALSE(insertIntoTable(db, "missing", ValueDictionary{{"a", 1}}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::SqliteErrorDomain);
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_ERROR);

    // A value without an SQLite form fails the bind and stores nothing.
    error.reset();
    EXPECT_FALSE(insertIntoTable(db, "t", ValueDictionary{{"a", ValueArray{1}}}, &error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_MISMATCH);
    EXPECT_TRUE(rows("SELECT * FROM t").empty());
}

TEST_F(SqliteAdditionsTest, updateSetsTheMatchingRowsOnly)
{
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t (id, x) VALUES (7, 0), (8, 0)", {}, nullptr));
    traced.clear();

    EXPECT_EQ(updateTable(db, "t", "id", 7, ValueDictionary{{"x", 5}}), nullptr);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].sql, "UPDATE \"t\" SET \"x\"=? WHERE \"t\".\"id\"=?");
    EXPECT_EQ(traced[0].arguments, (ValueArray{5, 7}));
    EXPECT_EQ(rows("SELECT id, x FROM t ORDER BY id"),
              (std::vector<ValueArray>{{Value::integer(7), Value::integer(5)}, {Value::integer(8), Value::integer(0)}}));

    // Several columns come in key order, the matching value last.
    traced.clear();
    EXPECT_EQ(updateTable(db, "t", "id", 8, ValueDictionary{{"x", 1}, {"a", "A"}}), nullptr);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].sql, "UPDATE \"t\" SET \"a\"=?, \"x\"=? WHERE \"t\".\"id\"=?");
    EXPECT_EQ(traced[0].arguments, (ValueArray{"A", 1, 8}));

    traced.clear();
    EXPECT_EQ(updateTable(db, "t", "id", 7, {}), nullptr);
    EXPECT_TRUE(traced.empty());

    const ErrorPtr error = updateTable(db, "t", "id", 7, ValueDictionary{{"nope", 1}});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::SqliteErrorDomain);
}

// Names that try to end the identifier early stay names: the statement either
// uses a column or table of exactly that name or fails, and nothing else runs.
TEST_F(SqliteAdditionsTest, hostileNamesStayNames)
{
    ErrorPtr error;
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE h (id INTEGER PRIMARY KEY, " + SqliteDatabase::quoteIdentifier(HostileName)
                                     + ")",
                                 {}, &error))
        << describe(error);

    ASSERT_TRUE(insertIntoTable(db, "h", ValueDictionary{{HostileName, 5}, {"id", 1}}, &error)) << describe(error);
    EXPECT_EQ(updateTable(db, "h", HostileName, 5, ValueDictionary{{HostileName, 6}}), nullptr);
    EXPECT_EQ(rows("SELECT id, " + SqliteDatabase::quoteIdentifier(HostileName) + " FROM h"),
              (std::vector<ValueArray>{{Value::integer(1), Value::integer(6)}}));

    // On a table without such a column, or as a table name, the name fails.
    // (SQLite would read an unknown bare "name" in WHERE as a string literal
    // and match nothing without an error.)
    EXPECT_FALSE(insertIntoTable(db, "t", ValueDictionary{{HostileName, 1}}, &error));
    EXPECT_FALSE(insertIntoTable(db, HostileName, ValueDictionary{{"a", 1}}, &error));
    EXPECT_FALSE(insertIntoTable(db, HostileName, {}, &error));
    EXPECT_NE(updateTable(db, HostileName, "id", 1, ValueDictionary{{"a", 1}}), nullptr);
    EXPECT_NE(updateTable(db, "t", HostileName, 1, ValueDictionary{{"a", 1}}), nullptr);

    // A savepoint may have any name.
    EXPECT_EQ(markSavepointWithName(db, HostileName), nullptr);
    EXPECT_EQ(rollbackSavepointWithName(db, HostileName), nullptr);
    EXPECT_EQ(commitSavepointWithName(db, HostileName), nullptr);

    EXPECT_TRUE(tableExists("t"));
    EXPECT_TRUE(tableExists("keep"));
    EXPECT_EQ(rows("SELECT count(*) FROM t"), (std::vector<ValueArray>{{Value::integer(0)}}));
}

TEST_F(SqliteAdditionsTest, savepointStatementsKeepOrUndoWork)
{
    EXPECT_EQ(markSavepointWithName(db, "outer"), nullptr);
    ASSERT_TRUE(db.isInTransaction());
    ASSERT_TRUE(insertIntoTable(db, "t", ValueDictionary{{"a", 1}}, nullptr));
    EXPECT_EQ(markSavepointWithName(db, "inner"), nullptr);
    ASSERT_TRUE(insertIntoTable(db, "t", ValueDictionary{{"a", 2}}, nullptr));
    EXPECT_EQ(rollbackSavepointWithName(db, "inner"), nullptr);
    EXPECT_EQ(commitSavepointWithName(db, "inner"), nullptr);
    EXPECT_EQ(commitSavepointWithName(db, "outer"), nullptr);
    EXPECT_FALSE(db.isInTransaction());
    EXPECT_EQ(rows("SELECT a FROM t"), (std::vector<ValueArray>{{Value::integer(1)}}));

    EXPECT_EQ(traced.at(0).sql, "SAVEPOINT \"outer\";");
    EXPECT_EQ(traced.at(4).sql, "ROLLBACK TO SAVEPOINT \"inner\";");
    EXPECT_EQ(traced.at(5).sql, "RELEASE SAVEPOINT \"inner\";");

    const ErrorPtr error = commitSavepointWithName(db, "never");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::SqliteErrorDomain);
}

TEST_F(SqliteAdditionsTest, attachAddsASchemaThatDatabaseInfoLists)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath("other.db");
    ErrorPtr error;
    ASSERT_TRUE(attachDatabaseAtPath(db, path, "other", &error)) << describe(error);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].sql, "ATTACH DATABASE ? AS ?");
    EXPECT_EQ(traced[0].arguments, (ValueArray{path, "other"}));

    ASSERT_TRUE(db.executeUpdate("CREATE TABLE other.o (v)", {}, &error)) << describe(error);
    ASSERT_TRUE(insertIntoTable(db, "o", ValueDictionary{{"v", 3}}, &error)) << describe(error);

    EXPECT_EQ(databaseInfo(db), "Database main at path \nDatabase other at path " + path + "\n");

    // The same schema name twice fails.
    EXPECT_FALSE(attachDatabaseAtPath(db, path, "other", &error));
    EXPECT_EQ(error->domain(), platform::SqliteErrorDomain);
}

TEST_F(SqliteAdditionsTest, databaseInfoOfAClosedDatabaseIsTheErrorsDescription)
{
    db.close();
    const QString info = databaseInfo(db);
    EXPECT_TRUE(info.contains(platform::SqliteErrorDomain)) << info.toStdString();
    EXPECT_TRUE(info.contains("The database is not open")) << info.toStdString();
}

TEST_F(SqliteAdditionsTest, variableArgumentUpdateBindsItsArguments)
{
    ErrorPtr error;
    ASSERT_TRUE(executeUpdateAndReturnErrorStatementArgs(db, &error, "INSERT INTO t (a, b) VALUES (?, ?)", 1, "two"))
        << describe(error);
    EXPECT_EQ(rows("SELECT a, b FROM t"), (std::vector<ValueArray>{{Value::integer(1), Value("two")}}));

    // A count other than the parameters' runs nothing.
    traced.clear();
    EXPECT_FALSE(executeUpdateAndReturnErrorStatementArgs(db, &error, "INSERT INTO t (a, b) VALUES (?, ?)", 1));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_RANGE);
    EXPECT_FALSE(executeUpdateAndReturnErrorStatementArgs(db, &error, "DELETE FROM t", 1));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_RANGE);
    EXPECT_FALSE(executeUpdateAndReturnErrorStatementArgs(db, &error, "NOT SQL"));
    EXPECT_EQ(error->domain(), platform::SqliteErrorDomain);
    EXPECT_TRUE(traced.empty());
    EXPECT_EQ(rows("SELECT count(*) FROM t"), (std::vector<ValueArray>{{Value::integer(1)}}));
}

TEST_F(SqliteAdditionsTest, queryHandlerReadsRowsAndItsAnswerIsTheResult)
{
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t (a, b) VALUES (1, 'one'), (2, 'two'), (3, 'three')", {}, nullptr));

    std::shared_ptr<platform::SqliteStatement> statement;
    QStringList names;
    const ErrorPtr answer = executeQuery(db, "SELECT a, b FROM t WHERE a >= ? ORDER BY a", {2},
                                         [&](SqliteResultSet& results) -> ErrorPtr {
                                             statement = results.statement();
                                             while (results.next())
                                                 names.append(results.valueForKey("b").toString());
                                             return nullptr;
                                         });
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(names, (QStringList{"two", "three"}));
    ASSERT_TRUE(statement);
    EXPECT_TRUE(statement->isClosed());

    const ErrorPtr handlerError = platform::makeSqliteError(SQLITE_CONSTRAINT, "from the handler");
    EXPECT_EQ(executeQuery(db, "SELECT a FROM t", {}, [&](SqliteResultSet&) { return handlerError; }), handlerError);
}

TEST_F(SqliteAdditionsTest, failedQueryAnswersItsErrorWithoutCallingTheHandler)
{
    int calls = 0;
    const auto handler = [&](SqliteResultSet&) -> ErrorPtr {
        ++calls;
        return nullptr;
    };
    ErrorPtr error = executeQuery(db, "SELECT FROM nowhere", {}, handler);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::SqliteErrorDomain);
    error = executeQuery(db, "SELECT a FROM t WHERE a = ?", {}, handler);
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_RANGE);
    EXPECT_EQ(calls, 0);
}

TEST_F(SqliteAdditionsTest, resultSetIsClosedWhenTheHandlerThrows)
{
    std::shared_ptr<platform::SqliteStatement> statement;
    EXPECT_THROW(executeQuery(db, "SELECT a FROM t", {},
                              [&](SqliteResultSet& results) -> ErrorPtr {
                                  statement = results.statement();
                                  throw std::runtime_error("handler failed");
                              }),
                 std::runtime_error);
    ASSERT_TRUE(statement);
    EXPECT_TRUE(statement->isClosed());
}

TEST_F(SqliteAdditionsTest, preparedStatementRunsWithAHandlerAndStaysUsable)
{
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t (a) VALUES (1), (2), (3)", {}, nullptr));
    ErrorPtr error;
    auto statement = db.prepare("SELECT a FROM t WHERE a > ? ORDER BY a", &error);
    ASSERT_TRUE(statement && statement->bind({1}, &error)) << describe(error);

    for (int run = 0; run < 2; ++run) {
        ValueArray seen;
        EXPECT_EQ(executeQueryWithHandler(*statement,
                                          [&](SqliteResultSet& results) -> ErrorPtr {
                                              while (results.next())
                                                  seen.push_back(results.valueForKey("A"));
                                              return nullptr;
                                          }),
                  nullptr);
        EXPECT_EQ(seen, (ValueArray{Value::integer(2), Value::integer(3)})) << "run " << run;
    }

    statement->close();
    int calls = 0;
    EXPECT_NE(executeQueryWithHandler(*statement, [&](SqliteResultSet&) -> ErrorPtr {
                  ++calls;
                  return nullptr;
              }),
              nullptr);
    EXPECT_EQ(calls, 0);
}

// Key-value coding reads the current row's columns by name, the hostile name
// included.
TEST_F(SqliteAdditionsTest, resultSetAnswersColumnsByKey)
{
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE h (" + SqliteDatabase::quoteIdentifier(HostileName) + ", plain)", {},
                                 nullptr));
    ASSERT_TRUE(insertIntoTable(db, "h", ValueDictionary{{HostileName, "odd"}, {"plain", 4.5}}, nullptr));
    ErrorPtr error;
    auto results = executeQueryAndReturnError(db, &error, "SELECT * FROM h", {});
    ASSERT_TRUE(results) << describe(error);
    const platform::Object& object = *results;
    EXPECT_TRUE(object.valueForKey("plain").isNone()) << "before the first row";
    ASSERT_TRUE(results->next());
    EXPECT_EQ(object.valueForKey(HostileName), Value("odd"));
    EXPECT_EQ(object.valueForKey("plain"), Value(4.5));
    EXPECT_TRUE(object.valueForKey("absent").isNone());
    results->close();
}

} // namespace
