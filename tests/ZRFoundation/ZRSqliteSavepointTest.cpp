#include "ZRFoundation/ZRSqliteSavepoint.h"

#include "ZRFoundation/ZRSqliteAdditions.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteTransaction.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using platform::ErrorPtr;
using platform::SqliteDatabase;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace zrsqlitesavepointtest {

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

class SqliteSavepointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ErrorPtr error;
        ASSERT_TRUE(db.open(SqliteDatabase::OpenMode::ReadWriteCreate, &error)) << describe(error);
        ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (v)", {}, &error)) << describe(error);
    }

    void add(int v) { ASSERT_TRUE(insertIntoTable(db, "t", ValueDictionary{{"v", v}}, nullptr)); }

    ValueArray values()
    {
        ValueArray result;
        auto results = db.executeQuery("SELECT v FROM t ORDER BY v", {}, nullptr);
        while (results && results->next())
            result.push_back(results->value(0));
        return result;
    }

    SqliteDatabase db{":memory:"};
};

TEST_F(SqliteSavepointTest, releaseKeepsTheWorkAndLeavingTheScopeUndoesIt)
{
    ErrorPtr error;
    {
        ZRSqliteSavepoint savepoint(db, "kept", &error);
        ASSERT_TRUE(savepoint.isActive()) << describe(error);
        add(1);
        ASSERT_TRUE(savepoint.release(&error)) << describe(error);
        EXPECT_FALSE(savepoint.isActive());
    }
    {
        ZRSqliteSavepoint savepoint(db, "dropped", &error);
        add(2);
        // An early return: no release.
    }
    EXPECT_FALSE(db.isInTransaction());
    EXPECT_EQ(values(), (ValueArray{Value::integer(1)}));
}

TEST_F(SqliteSavepointTest, anExceptionRollsBackAndPassesOn)
{
    EXPECT_THROW(
        {
            ZRSqliteSavepoint savepoint(db, "step", nullptr);
            add(1);
            throw std::runtime_error("step failed");
        },
        std::runtime_error);
    EXPECT_FALSE(db.isInTransaction());
    EXPECT_TRUE(values().empty());
}

// Rows: what each level adds; whether each level is released or left; what remains.
TEST_F(SqliteSavepointTest, nestedSavepointsEndInnerFirst)
{
    struct Case
    {
        bool releaseInner;
        bool releaseOuter;
        ValueArray remaining;
    };
    const Case cases[] = {
        {true, true, {Value::integer(1), Value::integer(2)}},
        {false, true, {Value::integer(1)}},
        {true, false, {}},  // rolling back the outer undoes the released inner
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "inner " << c.releaseInner << " outer " << c.releaseOuter);
        ASSERT_TRUE(db.executeUpdate("DELETE FROM t", {}, nullptr));
        {
            ZRSqliteSavepoint outer(db, "level", nullptr);
            add(1);
            {
                // The same name nests: each RELEASE or ROLLBACK TO finds the innermost.
                ZRSqliteSavepoint inner(db, "level", nullptr);
                add(2);
                if (c.releaseInner) {
                    EXPECT_TRUE(inner.release(nullptr));
                }
            }
            EXPECT_TRUE(outer.isActive());
            if (c.releaseOuter) {
                EXPECT_TRUE(outer.release(nullptr));
            }
        }
        EXPECT_FALSE(db.isInTransaction());
        EXPECT_EQ(values(), c.remaining);
    }
}

TEST_F(SqliteSavepointTest, rollbackInsideATransactionKeepsTheTransaction)
{
    ErrorPtr error;
    platform::SqliteTransaction transaction(db, platform::SqliteTransactionMode::Immediate, &error);
    ASSERT_TRUE(transaction.isActive()) << describe(error);
    add(1);
    {
        ZRSqliteSavepoint savepoint(db, "part", &error);
        add(2);
        EXPECT_TRUE(savepoint.rollback(&error)) << describe(error);
        EXPECT_FALSE(savepoint.isActive());
    }
    EXPECT_TRUE(db.isInTransaction());
    add(3);
    ASSERT_TRUE(transaction.commit(&error)) << describe(error);
    EXPECT_EQ(values(), (ValueArray{Value::integer(1), Value::integer(3)}));
}

TEST_F(SqliteSavepointTest, failuresAreReported)
{
    ErrorPtr error;
    {
        // Released by hand underneath: the savepoint's own release then fails
        // and it stays active, so the destructor still tries to end it.
        ZRSqliteSavepoint savepoint(db, "s", &error);
        ASSERT_EQ(commitSavepointWithName(db, "s"), nullptr);
        EXPECT_FALSE(savepoint.release(&error));
        EXPECT_EQ(error->domain(), platform::SqliteErrorDomain);
        EXPECT_TRUE(savepoint.isActive());
    }
    EXPECT_FALSE(db.isInTransaction());

    db.close();
    error.reset();
    ZRSqliteSavepoint savepoint(db, "closed", &error);
    EXPECT_FALSE(savepoint.isActive());
    EXPECT_EQ(platform::sqlitePrimaryResultCode(error), 21);  // SQLITE_MISUSE
    EXPECT_TRUE(savepoint.release(&error));
}

} // namespace zrsqlitesavepointtest
