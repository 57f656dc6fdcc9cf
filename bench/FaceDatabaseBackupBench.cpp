// The face database's backup before a commit opens the library in iPhoto,
// and its restore before the faces are copied, on a 50 MB face database
// (face_blob.db of iPhoto 8: 36,500 faces with 1 KB of recognition data each):
// the backup through SQLite's online backup into a sibling renamed when
// synced, the restore a rename over the database. The goal is at most 1 s
// for the two. Counters: megabytes, backup_s, restore_s. Run it under
// dbus-run-session: the backup asks the session bus whether iPhoto runs.

#include "BenchReaderMain.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLCommitChangesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "Platform/Foundation/SqliteTransaction.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace facedatabasebackupbench {

constexpr int Faces = 36500;

// face_blob.db as iPhoto 8 writes it, filled with 1 KB of data per face.
bool writeFaceBlobDatabase(const QString& path)
{
    platform::SqliteDatabase database(path);
    platform::ErrorPtr error;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, &error)
        || !database.executeScript(QStringLiteral("CREATE TABLE face_blob (image_key INTEGER, face_index INTEGER, "
                                                  "recog_buffer BLOB, histogram64_buffer BLOB)"),
                                   &error))
        return false;
    platform::SqliteTransaction transaction(database, platform::SqliteTransactionMode::Immediate, &error);
    const auto insert = database.prepare(
        QStringLiteral("INSERT INTO face_blob VALUES (?, ?, randomblob(768), randomblob(256))"), &error);
    for (int i = 0; insert && i < Faces; ++i) {
        if (!insert->bind({platform::Value(i / 3), platform::Value(i % 3)}, &error) || !insert->executeUpdate(&error))
            return false;
    }
    return insert && transaction.commit(&error);
}

// A commit whose work is the benchmark's.
class TimedCommit : public VLCommitChangesOperation
{
public:
    TimedCommit(std::shared_ptr<VLArchive> archive, std::function<platform::ErrorPtr(TimedCommit&)> body)
        : VLCommitChangesOperation(std::move(archive)), m_body(std::move(body))
    {
    }
    platform::Value performOperationWithError(platform::ErrorPtr* error) override
    {
        platform::setError(error, m_body(*this));
        return {};
    }

private:
    std::function<platform::ErrorPtr(TimedCommit&)> m_body;
};

void BM_BackUpAndRestoreA50MBFaceDatabase(benchmark::State& state)
{
    const QTemporaryDir work;
    double backupSeconds = 0;
    double restoreSeconds = 0;
    double megabytes = 0;
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = work.filePath(QStringLiteral("Faces %1.photolibrary").arg(++iteration));
        QDir().mkpath(folder);
        auto library = std::make_shared<VLLibrary>();
        library->setName(QStringLiteral("Faces"));
        library->setPath(folder);
        const QString path = library->iPhoto8FaceBlobDatabasePath();
        if (!writeFaceBlobDatabase(path)) {
            state.SkipWithError("the face database could not be written");
            break;
        }
        megabytes = double(QFileInfo(path).size()) / 1e6;
        state.ResumeTiming();

        const auto commit = std::make_shared<TimedCommit>(std::make_shared<VLArchive>(library), [&](TimedCommit& self) {
            QElapsedTimer timer;
            timer.start();
            platform::ErrorPtr error = self.backupFacesDatabaseAtPath(path, QStringLiteral("face_blob"), QStringLiteral("db"));
            backupSeconds = double(timer.nsecsElapsed()) / 1e9;
            timer.restart();
            if (!error)
                error = self.restoreFacesDatabaseToPath(path);
            restoreSeconds = double(timer.nsecsElapsed()) / 1e9;
            return error;
        });
        commit->startInBackground();
        platform::runMainLoopUntil([&] { return commit->isFinished(); }, std::chrono::seconds(600));
        if (const platform::ErrorPtr error = commit->operationError()) {
            const std::string text = "the backup or restore failed: " + error->localizedDescription().toStdString();
            state.SkipWithError(text.c_str());
            break;
        }
        state.SetIterationTime(backupSeconds + restoreSeconds);
        QDir(folder).removeRecursively();
    }
    state.counters["megabytes"] = megabytes;
    state.counters["backup_s"] = backupSeconds;
    state.counters["restore_s"] = restoreSeconds;
}
BENCHMARK(BM_BackUpAndRestoreA50MBFaceDatabase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace facedatabasebackupbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "FaceDatabaseBackupBench");
}
