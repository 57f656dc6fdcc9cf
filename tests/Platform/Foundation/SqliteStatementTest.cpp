#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <limits>

using platform::Date;
using platform::ErrorPtr;
using platform::SqliteDatabase;
using platform::SqliteStatement;
using platform::Value;
using platform::ValueArray;

namespace sqlitestatementtest {

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

class SqliteStatementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ErrorPtr error;
        ASSERT_TRUE(db.open(SqliteDatabase::OpenMode::ReadWriteCreate, &error)) << describe(error);
        ASSERT_TRUE(db.executeScript("CREATE TABLE t (id INTEGER PRIMARY KEY, v);"
                                     "CREATE TABLE pair (a, b);",
                                     &error));
    }

    qint64 count(const QString& table)
    {
        auto results = db.executeQuery("SELECT count(*) FROM " + table, {}, nullptr);
        return results && results->next() ? results->int64(0) : -1;
    }

    SqliteDatabase db{":memory:"};
};

// Each value goes in through a bound parameter and comes back with the
// storage class the binding table gives it.
TEST_F(SqliteStatementTest, BoundValuesComeBackPerBindingTable)
{
    const std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
    struct Row {
        const char* name;
        Value in;
        const char* storage;
        Value out;
    } rows[] = {
        {"true", Value(true), "integer", Value::integer(1)},
        {"false", Value(false), "integer", Value::integer(0)},
        {"int8", Value(static_cast<signed char>(-128)), "integer", Value::integer(-128)},
        {"int16", Value(static_cast<short>(-32768)), "integer", Value::integer(-32768)},
        {"int32", Value(std::numeric_limits<int>::min()), "integer", Value::integer(std::numeric_limits<int>::min())},
        {"int64 max", Value::integer(int64Max), "integer", Value::integer(int64Max)},
        {"int64 min", Value::integer(int64Min), "integer", Value::integer(int64Min)},
        {"uint8", Value(static_cast<unsigned char>(255)), "integer", Value::integer(255)},
        {"uint32 max", Value(std::numeric_limits<unsigned>::max()), "integer", Value::integer(4294967295LL)},
        {"uint64 at int64 max", Value::unsignedInteger(static_cast<std::uint64_t>(int64Max)), "integer",
         Value::integer(int64Max)},
        {"float", Value(1.5f), "real", Value(1.5)},
        {"double", Value(0.1), "real", Value(0.1)},
        {"negative zero", Value(-0.0), "real", Value(-0.0)},
        {"infinity", Value(std::numeric_limits<double>::infinity()), "real",
         Value(std::numeric_limits<double>::infinity())},
        {"smallest denormal", Value(std::numeric_limits<double>::denorm_min()), "real",
         Value(std::numeric_limits<double>::denorm_min())},
        {"double max", Value(std::numeric_limits<double>::max()), "real", Value(std::numeric_limits<double>::max())},
        {"empty string", Value(QString("")), "text", Value(QString(""))},
        {"null QString is still a string", Value(QString()), "text", Value(QString(""))},
        {"non-ASCII", Value(QString::fromUtf8("Café – 写真 😀")), "text", Value(QString::fromUtf8("Café – 写真 😀"))},
        {"embedded NUL in text", Value(QString::fromUtf8("a\0b", 3)), "text", Value(QString::fromUtf8("a\0b", 3))},
        {"empty data", Value(QByteArray()), "blob", Value(QByteArray(""))},
        {"binary data", Value(QByteArray("\0\x01\xff\0", 4)), "blob", Value(QByteArray("\0\x01\xff\0", 4))},
        {"date", Value(Date(123456.25)), "real", Value(123456.25)},
        {"date before 2001", Value(Date(-1e9)), "real", Value(-1e9)},
        {"null", Value::null(), "null", Value::null()},
        {"none", Value(), "null", Value::null()},
    };
    ErrorPtr error;
    auto insert = db.prepare("INSERT INTO t (id, v) VALUES (?, ?)", &error);
    ASSERT_TRUE(insert);
    auto select = db.prepare("SELECT v, typeof(v) FROM t WHERE id = ?", &error);
    ASSERT_TRUE(select);
    int id = 0;
    for (const Row& row : rows) {
        ++id;
        ASSERT_TRUE(insert->bind({id, row.in}, &error)) << row.name << ": " << describe(error);
        ASSERT_TRUE(insert->executeUpdate(&error)) << row.name;
        ASSERT_TRUE(select->bind({id}, &error));
        auto results = select->executeQuery(&error);
        ASSERT_TRUE(results && results->next(&error)) << row.name;
        EXPECT_EQ(results->string(1), QString::fromLatin1(row.storage)) << row.name;
        const Value out = results->value(0);
        EXPECT_EQ(out.kind(), row.out.kind()) << row.name;
        EXPECT_EQ(out, row.out) << row.name;
        if (out.isString()) {
            EXPECT_EQ(out.string().size(), row.out.string().size()) << row.name;
        }
        if (out.isData()) {
            EXPECT_EQ(out.toData(), row.out.toData()) << row.name;
        }
        if (row.out.isReal()) {
            EXPECT_EQ(std::signbit(out.toDouble()), std::signbit(row.out.toDouble())) << row.name;
        }
        if (out.kind() == Value::Kind::Integer) {
            EXPECT_EQ(out.integerKind(), platform::IntegerKind::Int64) << row.name;
        }
    }
}

TEST_F(SqliteStatementTest, ValuesWithoutSqliteFormFailTheBindAndNothingRuns)
{
    class Thing : public platform::Object
    {
    };
    struct Row {
        const char* name;
        Value value;
        const char* mentions;
    } rows[] = {
        {"array", Value(ValueArray{1, 2}), "kind array"},
        {"dictionary", Value(platform::ValueDictionary{{"k", 1}}), "kind dictionary"},
        {"set", Value(platform::ValueSet{1}), "kind set"},
        {"object", Value(std::make_shared<Thing>()), "kind object"},
        {"uint64 above int64 max", Value::unsignedInteger(9223372036854775808ULL), "9223372036854775808"},
        {"uint64 max", Value::unsignedInteger(std::numeric_limits<std::uint64_t>::max()), "too large"},
        {"NaN double", Value(std::nan("")), "NaN"},
        {"NaN float", Value(std::numeric_limits<float>::quiet_NaN()), "NaN"},
        {"NaN date", Value(Date(std::nan(""))), "NaN"},
    };
    auto insert = db.prepare("INSERT INTO pair (a, b) VALUES (?, ?)", nullptr);
    ASSERT_TRUE(insert);
    for (const Row& row : rows) {
        // A good earlier binding must not survive the failed one.
        ASSERT_TRUE(insert->bind({1, 2}, nullptr));
        ErrorPtr error;
        EXPECT_FALSE(insert->bind({"first", row.value}, &error)) << row.name;
        ASSERT_TRUE(error) << row.name;
        EXPECT_EQ(error->domain(), platform::SqliteErrorDomain);
        EXPECT_EQ(error->code(), SQLITE_MISMATCH) << row.name;
        EXPECT_TRUE(error->localizedDescription().contains("parameter 2")) << row.name << ": "
                                                                           << describe(error);
        EXPECT_TRUE(error->localizedDescription().contains(row.mentions)) << row.name << ": "
                                                                          << describe(error);
        ErrorPtr runError;
        EXPECT_FALSE(insert->executeUpdate(&runError)) << row.name;
        EXPECT_EQ(platform::sqlitePrimaryResultCode(runError), SQLITE_MISUSE) << row.name;
    }
    EXPECT_EQ(count("pair"), 0);
}

TEST_F(SqliteStatementTest, ArgumentCountMustMatchParameters)
{
    auto insert = db.prepare("INSERT INTO pair (a, b) VALUES (?, ?)", nullptr);
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->parameterCount(), 2);
    for (const ValueArray& arguments : {ValueArray{}, ValueArray{1}, ValueArray{1, 2, 3}}) {
        ErrorPtr error;
        EXPECT_FALSE(insert->bind(arguments, &error)) << arguments.size();
        EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_RANGE);
        EXPECT_FALSE(insert->executeUpdate(nullptr));
    }
    // Never bound: refused, rather than run with NULLs.
    auto fresh = db.prepare("INSERT INTO pair (a, b) VALUES (?, ?)", nullptr);
    ErrorPtr error;
    EXPECT_FALSE(fresh->executeUpdate(&error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_MISUSE);
    // Numbered parameters count up to the highest number.
    auto numbered = db.prepare("SELECT ?1, ?3, ?1", nullptr);
    EXPECT_EQ(numbered->parameterCount(), 3);
    EXPECT_EQ(count("pair"), 0);

    EXPECT_FALSE(db.executeUpdate("INSERT INTO pair (a, b) VALUES (?, ?)", {1}, &error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_RANGE);
    EXPECT_FALSE(db.executeQuery("SELECT * FROM pair WHERE a = ?", {}, &error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_RANGE);
}

TEST_F(SqliteStatementTest, PreparedStatementRunsManyTimesWithNewBindings)
{
    auto insert = db.prepare("INSERT INTO pair (a, b) VALUES (?, ?)", nullptr);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(insert->bind({i, i * i}, nullptr));
        ASSERT_TRUE(insert->executeUpdate(nullptr));
        EXPECT_EQ(db.changes(), 1);
        EXPECT_EQ(db.lastInsertRowId(), i + 1);
    }
    // Bindings stay for another run.
    ASSERT_TRUE(insert->executeUpdate(nullptr));
    auto results = db.executeQuery("SELECT count(*), sum(b) FROM pair WHERE a = 4", {}, nullptr);
    ASSERT_TRUE(results->next());
    EXPECT_EQ(results->int64(0), 2);
    EXPECT_EQ(results->int64(1), 32);
}

TEST_F(SqliteStatementTest, RunningAStatementAgainMakesItsEarlierResultSetStale)
{
    ASSERT_TRUE(db.executeScript("INSERT INTO pair VALUES (1, 'a'); INSERT INTO pair VALUES (2, 'b');", nullptr));
    auto select = db.prepare("SELECT b FROM pair WHERE a >= ? ORDER BY a", nullptr);
    ASSERT_TRUE(select->bind({1}, nullptr));
    auto first = select->executeQuery(nullptr);
    ASSERT_TRUE(first->next());
    EXPECT_EQ(first->string(0), "a");

    ASSERT_TRUE(select->bind({2}, nullptr));
    auto second = select->executeQuery(nullptr);
    ErrorPtr error;
    EXPECT_FALSE(first->next(&error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_MISUSE);
    EXPECT_TRUE(first->value(0).isNone());
    ASSERT_TRUE(second->next());
    EXPECT_EQ(second->string(0), "b");
    // Closing the stale one leaves the current run alone.
    first->close();
    ErrorPtr endError;
    EXPECT_FALSE(second->next(&endError));
    EXPECT_FALSE(endError) << describe(endError);
}

TEST_F(SqliteStatementTest, ClosingAResultSetResetsAReusableStatementAndClosesAOneShotOne)
{
    ASSERT_TRUE(db.executeScript("INSERT INTO pair VALUES (1, 'a'); INSERT INTO pair VALUES (2, 'b');", nullptr));
    auto reusable = db.prepare("SELECT b FROM pair ORDER BY a", nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        auto results = reusable->executeQuery(nullptr);
        ASSERT_TRUE(results->next());
        EXPECT_EQ(results->string(0), "a") << pass;
        results->close();
        EXPECT_FALSE(reusable->isClosed());
    }

    auto oneShot = db.prepare("SELECT b FROM pair ORDER BY a", nullptr, SqliteStatement::Lifetime::ClosedWithResultSet);
    {
        auto results = oneShot->executeQuery(nullptr);
        ASSERT_TRUE(results->next());
    }  // dropped unclosed: the destructor closes
    EXPECT_TRUE(oneShot->isClosed());
    ErrorPtr error;
    EXPECT_FALSE(oneShot->executeQuery(&error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_MISUSE);

    // The database's query form closes its statement with the result set.
    auto results = db.executeQuery("SELECT b FROM pair", {}, nullptr);
    const auto statement = results->statement();
    EXPECT_EQ(statement->lifetime(), SqliteStatement::Lifetime::ClosedWithResultSet);
    results->close();
    EXPECT_TRUE(statement->isClosed());
}

TEST_F(SqliteStatementTest, UpdateRunsToTheEndAndReportsConstraintFailures)
{
    ASSERT_TRUE(db.executeUpdate("CREATE UNIQUE INDEX pair_a ON pair (a)", {}, nullptr));
    ASSERT_TRUE(db.executeUpdate("INSERT INTO pair VALUES (?, ?)", {1, "x"}, nullptr));
    ErrorPtr error;
    EXPECT_FALSE(db.executeUpdate("INSERT INTO pair VALUES (?, ?)", {1, "y"}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), SQLITE_CONSTRAINT_UNIQUE);
    EXPECT_TRUE(error->localizedDescription().contains("UNIQUE")) << describe(error);
    EXPECT_EQ(error->userInfo().at(platform::SqliteStatementErrorKey), Value("INSERT INTO pair VALUES (?, ?)"));
    // A statement that answers rows runs as an update too (pragmas do).
    EXPECT_TRUE(db.executeUpdate("SELECT * FROM pair", {}, &error));
}

} // namespace sqlitestatementtest
