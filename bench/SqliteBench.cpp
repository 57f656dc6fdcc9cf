// What a snapshot store or a library reader waits for in the SQLite wrapper:
// 100,000 rows of 10 columns written in one transaction through one prepared
// statement, and read back by column index and by column name. Rows per
// second are in the items_per_second column.

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "Platform/Foundation/SqliteTransaction.h"

#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int RowCount = 100000;

const QString CreateTable = QStringLiteral(
    "CREATE TABLE photo (id INTEGER PRIMARY KEY, version INTEGER, rating REAL, name TEXT, path TEXT, "
    "thumb BLOB, created REAL, hidden INTEGER, note TEXT, uuid TEXT)");
const QString InsertRow = QStringLiteral("INSERT INTO photo VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// A file database (not ":memory:"), so the journal and the page cache work as
// they do for real libraries.
bool fill(platform::SqliteDatabase& db)
{
    platform::ErrorPtr error;
    if (!db.executeUpdate(CreateTable, {}, &error))
        return false;
    platform::SqliteTransaction transaction(db, platform::SqliteTransactionMode::Immediate, &error);
    auto insert = db.prepare(InsertRow, &error);
    if (!insert)
        return false;
    const QByteArray thumb(64, '\x7f');
    const QString path = QStringLiteral("Masters/2011/05/21/20110521-101500/IMG_%1.JPG");
    for (int i = 0; i < RowCount; ++i) {
        const platform::ValueArray row{
            i,
            platform::Value::integer(std::int64_t(i) << 33),
            i % 5 + 0.5,
            QStringLiteral("Photo %1").arg(i),
            path.arg(i),
            thumb,
            platform::Date(300000000.0 + i),
            i % 7 == 0,
            platform::Value::null(),
            QStringLiteral("9C2B6F1E-%1-4A0B-8F3D-5E6A7B8C9D0E").arg(i, 4, 16, QLatin1Char('0')),
        };
        if (!insert->bind(row, &error) || !insert->executeUpdate(&error))
            return false;
    }
    return transaction.commit(&error);
}

void BM_SqliteInsertRowsInOneTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        platform::SqliteDatabase db(folder.filePath("bench.db"));
        db.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, nullptr);
        state.ResumeTiming();
        if (!fill(db)) {
            state.SkipWithError("writing the rows failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}
BENCHMARK(BM_SqliteInsertRowsInOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

struct FilledDatabase {
    FilledDatabase()
        : db(folder.filePath("bench.db"))
    {
        if (!db.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, nullptr) || !fill(db))
            std::abort();
    }
    QTemporaryDir folder;
    platform::SqliteDatabase db;
};

FilledDatabase& filled()
{
    static FilledDatabase database;
    return database;
}

void BM_SqliteReadRowsByIndex(benchmark::State& state)
{
    platform::SqliteDatabase& db = filled().db;
    for (auto _ : state) {
        auto results = db.executeQuery(QStringLiteral("SELECT * FROM photo"), {}, nullptr);
        int rows = 0;
        while (results->next()) {
            for (int column = 0; column < 10; ++column)
                benchmark::DoNotOptimize(results->value(column));
            ++rows;
        }
        if (rows != RowCount)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}
BENCHMARK(BM_SqliteReadRowsByIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqliteReadRowsByName(benchmark::State& state)
{
    platform::SqliteDatabase& db = filled().db;
    const QString names[] = {"id", "version", "rating", "name", "path", "thumb", "created", "hidden", "note", "uuid"};
    for (auto _ : state) {
        auto results = db.executeQuery(QStringLiteral("SELECT * FROM photo"), {}, nullptr);
        int rows = 0;
        while (results->next()) {
            for (const QString& name : names)
                benchmark::DoNotOptimize(results->value(name));
            ++rows;
        }
        if (rows != RowCount)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}
BENCHMARK(BM_SqliteReadRowsByName)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
