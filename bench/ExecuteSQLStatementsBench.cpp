// 10,000 statements a commit queued for iPhotoMain.db of a 100,000-photo
// iPhoto 8 library, run as the commit runs them after iPhoto has quit: the
// library's write lock, one transaction, each statement logged with its
// arguments to a task log that takes debug lines (as with debug logging on),
// one prepared statement per distinct text. The goal is at most 1 s.
// Counters: statements, run_s. The library is built once (VARNEL_BENCH_FOLDER
// keeps it between runs); each iteration works on a fresh copy of its
// database. Run it under dbus-run-session.

#include "BenchFolders.h"
#include "BenchReaderMain.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLExecuteSQLStatementsOperation.h"
#include "tests/fixtures/LargeLibraries.h"

#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRLogLevelFilter.h"
#include "ZRFoundation/ZRLogWriter.h"

#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace executesqlstatementsbench {

constexpr int Statements = 10000;

// A task log that formats every line and drops it.
class DroppingWriter : public ZRLogWriter
{
public:
    void writeLine(const QString& line, ZRLogLevel) override { m_characters += line.size(); }

private:
    std::atomic<qsizetype> m_characters{0};
};

void BM_RunTenThousandStatementsOnALargeLibrary(benchmark::State& state)
{
    const QString source = fixtures::cachedLargeLibrary(fixtures::largeIPhoto8Library(), QStringLiteral("iphoto8"),
                                                        benchfolders::benchFolder());
    const QTemporaryDir work;
    double seconds = 0;
    int iteration = 0;
    for (auto _ : state) {
        const QString folder = work.filePath(QStringLiteral("Library %1.photolibrary").arg(++iteration));
        QDir().mkpath(folder);
        if (!QFile::copy(source + QStringLiteral("/iPhotoMain.db"), folder + QStringLiteral("/iPhotoMain.db"))) {
            state.SkipWithError("the library's database could not be copied");
            break;
        }
        auto library = std::make_shared<VLLibrary>();
        library->setName(QStringLiteral("Large"));
        library->setPath(folder);
        const auto operation = std::make_shared<VLExecuteSQLStatementsOperation>(library->mainDatabasePath());
        operation->setLibrary(library);
        // What the version-8 commit queues: one update per attribute and photo.
        for (int i = 0; i < Statements; ++i) {
            const std::int64_t photo = 1 + std::int64_t(i) * 10;
            if (i % 2)
                operation->addStatement(QStringLiteral("UPDATE SqPhotoInfo SET isUserHidden=? WHERE primaryKey=?"),
                                        {platform::Value(1), platform::Value(photo)});
            else
                operation->addStatement(QStringLiteral("UPDATE SqPhotoInfo SET caption=? WHERE primaryKey=?"),
                                        {platform::Value(QStringLiteral("Caption %1").arg(i)), platform::Value(photo)});
        }
        auto filter = std::make_shared<ZRLogLevelFilter>();
        filter->setDebugLoggingEnabled(true);
        operation->setLogger(std::make_shared<ZRLogger>(std::make_shared<DroppingWriter>(), nullptr, filter));

        QElapsedTimer timer;
        timer.start();
        operation->startInBackground();
        platform::runMainLoopUntil([&] { return operation->isFinished(); }, std::chrono::seconds(600));
        seconds = double(timer.nsecsElapsed()) / 1e9;
        if (const platform::ErrorPtr error = operation->operationError()) {
            const std::string text = "the statements failed: " + error->localizedDescription().toStdString();
            state.SkipWithError(text.c_str());
            break;
        }
        state.SetIterationTime(seconds);
        QDir(folder).removeRecursively();
    }
    state.counters["statements"] = Statements;
    state.counters["run_s"] = seconds;
}
BENCHMARK(BM_RunTenThousandStatementsOnALargeLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace executesqlstatementsbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "ExecuteSQLStatementsBench");
}
