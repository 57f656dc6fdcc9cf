// What a support person waits for when populating a library rebuilt from its
// data files: 1,000 missing pictures recorded in the checksum database below
// "Masters", filled in mode 2 with generated 1024 x 768 JPEGs. Counter:
//   files_per_second  files created per second (goal: at least 50 on two
//                     processors; run under `taskset -c 0,1`)
//
// The library is the fixtures' iPhoto 9 sample, built in a temporary folder;
// VARNEL_BENCH_FILES sets the number of files (1,000 unless set).
//
//     build-release/bench/PopulateLibraryBench

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/Support/VLPopulateLibraryOperation.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "VarnEntityClasses.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace populatelibrarybench {

int setting(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

// Records "Masters/Bench" and the files below it; false on failure.
bool recordFiles(const QString& libraryPath, int count)
{
    const auto database = VLChecksumDatabase::create(libraryPath);
    platform::ErrorPtr error;
    if (!database || database->openDatabase() || !database->beginUpdates(&error))
        return false;
    VLChecksumRecord folder;
    folder.setFilePath(libraryPath + QStringLiteral("/Masters/Bench"));
    folder.setFileType(VLChecksumFileTypeDirectory);
    if (!database->updateWithChecksumRecord(folder, &error))
        return false;
    for (int i = 0; i < count; ++i) {
        VLChecksumRecord record;
        record.setFilePath(libraryPath + QStringLiteral("/Masters/Bench/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        record.setFileType(VLChecksumFileTypeRegular);
        if (!database->updateWithChecksumRecord(record, &error))
            return false;
    }
    const bool committed = database->commitUpdates(&error);
    database->closeDatabase();
    return committed;
}

void BM_PopulateMode2(benchmark::State& state)
{
    QTemporaryDir folder;
    const int count = setting("VARNEL_BENCH_FILES", 1000);
    const QString path = fixtures::LibraryBuilder::build(fixtures::sampleVersion9Library(), folder.path()).path;
    if (path.isEmpty() || !recordFiles(path, count)) {
        state.SkipWithError("the library could not be built");
        return;
    }
    const auto library = VLLibrary::create(path);
    double seconds = 0;
    int runs = 0;
    for (auto _ : state) {
        QDir(path + QStringLiteral("/Masters/Bench")).removeRecursively();
        const auto task = std::make_shared<VLPopulateLibraryOperation>(library);
        task->setPopulateLibraryMode(2);
        QElapsedTimer timer;
        timer.start();
        task->startInBackground();
        platform::runMainLoopUntil([&] { return task->isFinished(); }, std::chrono::hours(1));
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        if (task->operationError()) {
            state.SkipWithError(task->operationError()->localizedDescription().toStdString().c_str());
            break;
        }
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        ++runs;
    }
    if (runs > 0)
        state.counters["files_per_second"] = double(count) * runs / seconds;
}
BENCHMARK(BM_PopulateMode2)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

} // namespace populatelibrarybench

// As the reader benchmarks start (BenchReaderMain.h), with a graphical
// application object: the labels are drawn with a font.
int main(int argc, char** argv)
{
    const QTemporaryDir caches;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(caches.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("PopulateLibraryBench"));
    registerVarnEntityClasses();
    ZRRegisterValueTransformerClasses();
    VLRegisterModelValueTransformerClasses();
    VLInitializeModelValueTransformers();
    registerReaderClasses();
    platform::UserDefaults::standardUserDefaults()->registerDefaultsFromBundle(*platform::Bundle::main(), nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
