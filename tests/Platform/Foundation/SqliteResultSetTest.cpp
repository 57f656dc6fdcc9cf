#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <limits>
#include <optional>
#include <string>

using platform::Date;
using platform::ErrorPtr;
using platform::SqliteDatabase;
using platform::SqliteResultSet;
using platform::Value;
using platform::ValueDictionary;

namespace sqliteresultsettest {

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

class SqliteResultSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ErrorPtr error;
        ASSERT_TRUE(db.open(SqliteDatabase::OpenMode::ReadWriteCreate, &error)) << describe(error);
        ASSERT_TRUE(db.executeScript(R"(
            CREATE TABLE photo (modelId INTEGER PRIMARY KEY, Name TEXT, rating REAL, created REAL,
                                thumb BLOB, hidden INTEGER);
            INSERT INTO photo VALUES (1, 'Beach', 4.5, 300000000.5, x'00ff', 1);
            INSERT INTO photo VALUES (2, NULL, NULL, 12, NULL, 0);
            INSERT INTO photo VALUES (3, 'Text date', 2, '2010-01-01', x'', NULL);
        )",
                                     &error))
            << describe(error);
    }

    std::unique_ptr<SqliteResultSet> row(int id)
    {
        auto results = db.executeQuery("SELECT * FROM photo WHERE modelId = ?", {id}, nullptr);
        EXPECT_TRUE(results && results->next());
        return results;
    }

    SqliteDatabase db{":memory:"};
};

TEST_F(SqliteResultSetTest, ColumnsByIndexAndByNameWithoutRegardToCase)
{
    auto results = row(1);
    ASSERT_EQ(results->columnCount(), 6);
    EXPECT_EQ(results->columnName(1), "Name");
    EXPECT_EQ(results->columnName(6), QString());
    for (const char* name : {"Name", "name", "NAME", "nAmE"}) {
        EXPECT_EQ(results->columnIndex(name), 1) << name;
        EXPECT_EQ(results->value(name), Value("Beach")) << name;
    }
    EXPECT_EQ(results->value(0), Value::integer(1));
    EXPECT_EQ(results->value("modelid"), Value::integer(1));
    EXPECT_EQ(results->value("thumb").toData(), QByteArray("\0\xff", 2));
    // Key-value coding reads columns too, also through a value.
    EXPECT_EQ(results->valueForKey("RATING"), Value(4.5));
    std::shared_ptr<SqliteResultSet> shared = std::move(results);
    EXPECT_EQ(platform::valueForKey(Value(shared), "name"), Value("Beach"));
}

TEST_F(SqliteResultSetTest, UnknownColumnsAnswerNoValue)
{
    auto results = row(1);
    EXPECT_EQ(results->columnIndex("missing"), -1);
    EXPECT_TRUE(results->value("missing").isNone());
    EXPECT_TRUE(results->value(-1).isNone());
    EXPECT_TRUE(results->value(6).isNone());
    EXPECT_TRUE(results->isNull("missing"));
    EXPECT_EQ(results->int64("missing"), 0);
    EXPECT_TRUE(results->string("missing").isNull());
    EXPECT_FALSE(results->date("missing"));
    EXPECT_TRUE(results->valueForKey("missing").isNone());
}

TEST_F(SqliteResultSetTest, TypedReadsUseSqliteConversionsAndKeepNullApart)
{
    auto beach = row(1);
    EXPECT_EQ(beach->int64("modelId"), 1);
    EXPECT_EQ(beach->int32("rating"), 4);
    EXPECT_DOUBLE_EQ(beach->doubleValue("rating"), 4.5);
    EXPECT_TRUE(beach->boolValue("hidden"));
    EXPECT_EQ(beach->string("modelId"), "1");
    EXPECT_EQ(beach->data("thumb"), QByteArray("\0\xff", 2));
    ASSERT_TRUE(beach->date("created"));
    EXPECT_EQ(*beach->date("created"), Date(300000000.5));
    EXPECT_FALSE(beach->isNull("Name"));

    auto empty = row(2);
    EXPECT_TRUE(empty->isNull("name"));
    EXPECT_TRUE(empty->value("name").isNull());
    EXPECT_TRUE(empty->string("name").isNull());
    EXPECT_TRUE(empty->data("thumb").isNull());
    EXPECT_EQ(empty->doubleValue("rating"), 0.0);
    EXPECT_FALSE(empty->date("rating"));
    ASSERT_TRUE(empty->date("created"));  // an INTEGER is a number of seconds too
    EXPECT_EQ(*empty->date("created"), Date(12));

    auto odd = row(3);
    EXPECT_FALSE(odd->date("created"));  // text is no date
    EXPECT_TRUE(odd->data("thumb").isEmpty());
    EXPECT_FALSE(odd->data("thumb").isNull());  // an empty blob is data, not NULL
    EXPECT_TRUE(odd->value("thumb").isData());
    EXPECT_FALSE(odd->boolValue("hidden"));
}

TEST_F(SqliteResultSetTest, RowDictionaryKeepsOrOmitsNullColumns)
{
    auto results = row(2);
    const ValueDictionary withNulls = results->rowDictionary();
    EXPECT_EQ(withNulls.size(), 6u);
    EXPECT_TRUE(withNulls.at("Name").isNull());
    const ValueDictionary withoutNulls = results->rowDictionary(SqliteResultSet::NullColumns::Omit);
    EXPECT_EQ(Value(withoutNulls), Value(ValueDictionary{{"modelId", 2}, {"created", 12}, {"hidden", 0}}));
}

TEST_F(SqliteResultSetTest, DuplicateColumnNamesAnswerTheFirst)
{
    auto results = db.executeQuery("SELECT 1 AS a, 2 AS A", {}, nullptr);
    ASSERT_TRUE(results->next());
    EXPECT_EQ(results->value("a"), Value::integer(1));
    EXPECT_EQ(results->value("A"), Value::integer(1));
    EXPECT_EQ(results->value(1), Value::integer(2));
}

// Names are compared case-folded, beyond ASCII too: a name folding to an
// ASCII one (the Kelvin sign to "k") answers before a later ASCII column, in
// small result sets and large ones alike.
TEST_F(SqliteResultSetTest, NamesAreFoldedBeyondAscii)
{
    QString large = QStringLiteral("SELECT 1 AS \"\u212Aey\", 2 AS key, 3 AS \"\u00C9t\u00E9\", 4 AS Plain");
    for (int i = 0; i < 20; ++i)
        large += QStringLiteral(", 0 AS filler%1").arg(i);
    for (const QString& sql : {QStringLiteral("SELECT 1 AS \"\u212Aey\", 2 AS key, 3 AS \"\u00C9t\u00E9\", 4 AS Plain"),
                               large}) {
        auto results = db.executeQuery(sql, {}, nullptr);
        ASSERT_TRUE(results && results->next());
        EXPECT_EQ(results->columnIndex("KEY"), 0) << sql.size();
        EXPECT_EQ(results->columnIndex(QStringLiteral("\u00E9T\u00C9")), 2) << sql.size();
        EXPECT_EQ(results->columnIndex("plain"), 3) << sql.size();
        EXPECT_EQ(results->columnIndex("plai"), -1) << sql.size();
        EXPECT_EQ(results->value("pLaIn"), Value::integer(4)) << sql.size();
    }
    // All ASCII: the first of equal names, nothing for a prefix or a longer name.
    auto results = db.executeQuery("SELECT 1 AS ab, 2 AS AB, 3 AS abc", {}, nullptr);
    ASSERT_TRUE(results && results->next());
    EXPECT_EQ(results->columnIndex("Ab"), 0);
    EXPECT_EQ(results->columnIndex("ABC"), 2);
    EXPECT_EQ(results->columnIndex("a"), -1);
    EXPECT_EQ(results->columnIndex("abcd"), -1);
    EXPECT_EQ(results->columnIndex(""), -1);
}

TEST_F(SqliteResultSetTest, NoValuesBeforeTheFirstRowOrAfterTheLast)
{
    auto results = db.executeQuery("SELECT Name FROM photo WHERE modelId = 1", {}, nullptr);
    ASSERT_TRUE(results);
    EXPECT_TRUE(results->value(0).isNone());
    EXPECT_TRUE(results->rowDictionary().empty());
    ASSERT_TRUE(results->next());
    EXPECT_EQ(results->value(0), Value("Beach"));
    ErrorPtr error;
    EXPECT_FALSE(results->next(&error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(results->value(0).isNone());
    // Asking again does not start the query over.
    EXPECT_FALSE(results->next(&error));
    EXPECT_FALSE(error);
}

TEST_F(SqliteResultSetTest, NextTellsTheEndFromAFailure)
{
    // Rows 1 and 2 come out, then abs() overflows on row 3.
    auto results = db.executeQuery(
        "SELECT CASE WHEN modelId < 3 THEN modelId ELSE abs(-9223372036854775807 - 1) END FROM photo "
        "ORDER BY modelId",
        {}, nullptr);
    ASSERT_TRUE(results);
    int rows = 0;
    ErrorPtr error;
    while (results->next(&error))
        ++rows;
    EXPECT_EQ(rows, 2);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::SqliteErrorDomain);
    EXPECT_TRUE(error->localizedDescription().contains("overflow")) << describe(error);
    // The failure stays the answer.
    ErrorPtr again;
    EXPECT_FALSE(results->next(&again));
    EXPECT_EQ(again, error);
}

TEST_F(SqliteResultSetTest, QueriesThatCannotRunFailAsQueries)
{
    ErrorPtr error;
    EXPECT_FALSE(db.executeQuery("SELECT * FROM nowhere", {}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), SQLITE_ERROR);
    EXPECT_EQ(error->localizedDescription(), "no such table: nowhere");
    EXPECT_EQ(error->userInfo().at(platform::SqliteStatementErrorKey), Value("SELECT * FROM nowhere"));

    // A failure at the first row is the query's failure.
    error.reset();
    EXPECT_FALSE(db.executeQuery("SELECT abs(-9223372036854775807 - 1)", {}, &error));
    EXPECT_TRUE(error) << "first-row failure";
}

TEST_F(SqliteResultSetTest, ClosedResultSetAnswersNothing)
{
    auto results = row(1);
    results->close();
    results->close();
    EXPECT_TRUE(results->isClosed());
    EXPECT_TRUE(results->value(0).isNone());
    ErrorPtr error;
    EXPECT_FALSE(results->next(&error));
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), SQLITE_MISUSE);
}

// Every read of a Row, the result set's own read of the same index: cells of
// every storage class, SQLite's conversions between them, and indices out of
// range.
TEST_F(SqliteResultSetTest, RowReadsAnswerWhatTheResultSetReadsAnswer)
{
    const struct {
        const char* sql;
        const char* what;
    } cells[] = {
        {"7", "integer"},
        {"-3", "negative integer"},
        {"9223372036854775807", "largest integer"},
        {"0", "zero"},
        {"2.5", "real"},
        {"-1e300", "huge real"},
        {"'Beach'", "text"},
        {"'12abc'", "text with a numeric start"},
        {"'0.0'", "zero as text"},
        {"'été'", "non-ASCII text"},
        {"''", "empty text"},
        {"x'00ff'", "blob"},
        {"x''", "empty blob"},
        {"NULL", "null"},
    };
    QStringList columns;
    for (const auto& cell : cells)
        columns += QString::fromUtf8(cell.sql);
    const int count = int(columns.size());
    const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "));

    const auto compare = [&](const SqliteResultSet& results, const char* when) {
        const SqliteResultSet::Row row = results.currentRow();
        for (int index = -1; index <= count; ++index) {
            const std::string what = std::string(when) + ", index " + std::to_string(index) + " ("
                                     + (index >= 0 && index < count ? cells[index].what : "out of range") + ")";
            EXPECT_EQ(row.value(index), results.value(index)) << what;
            EXPECT_EQ(row.value(index).kind(), results.value(index).kind()) << what;
            EXPECT_EQ(row.isNull(index), results.isNull(index)) << what;
            EXPECT_EQ(row.int64(index), results.int64(index)) << what;
            EXPECT_EQ(row.doubleValue(index), results.doubleValue(index)) << what;
            EXPECT_EQ(row.boolValue(index), results.boolValue(index)) << what;
            EXPECT_EQ(row.string(index), results.string(index)) << what;
            EXPECT_EQ(row.string(index).isNull(), results.string(index).isNull()) << what;
            EXPECT_EQ(row.data(index), results.data(index)) << what;
            EXPECT_EQ(row.data(index).isNull(), results.data(index).isNull()) << what;
            const auto present = [&](auto read) {
                return results.isNull(index) ? std::nullopt : std::optional(read());
            };
            EXPECT_EQ(row.int64IfNotNull(index), present([&] { return results.int64(index); })) << what;
            EXPECT_EQ(row.doubleIfNotNull(index), present([&] { return results.doubleValue(index); })) << what;
            EXPECT_EQ(QString::fromUtf8(row.utf8(index)), results.string(index)) << what;
        }
    };

    auto results = db.executeQuery(sql, {}, nullptr);
    ASSERT_TRUE(results);
    EXPECT_FALSE(results->currentRow()) << "before the first row";
    compare(*results, "before the first row");
    ASSERT_TRUE(results->next());
    ASSERT_EQ(results->columnCount(), count);
    EXPECT_TRUE(results->currentRow());
    compare(*results, "on the row");
    // The reads themselves, not only their agreement.
    const SqliteResultSet::Row row = results->currentRow();
    EXPECT_EQ(row.value(0), Value::integer(7));
    EXPECT_EQ(row.int64(2), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(row.int64(7), 12);
    EXPECT_EQ(row.string(9), QStringLiteral("été"));
    EXPECT_FALSE(row.data(12).isNull());
    EXPECT_TRUE(row.data(12).isEmpty());
    EXPECT_TRUE(row.value(13).isNull());
    EXPECT_TRUE(row.value(count).isNone());
    EXPECT_FALSE(results->next());
    EXPECT_FALSE(results->currentRow()) << "after the last row";
    compare(*results, "after the last row");
    results->close();
    compare(*results, "closed");
}

} // namespace sqliteresultsettest
