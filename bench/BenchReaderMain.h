#pragma once

// The start of every reader benchmark: store files in a private caches
// folder, an application object (a reader's progress goes to the main queue),
// the snapshot's entity and transformer classes, the readers, and the
// application's registered defaults. And a timed read into a snapshot.

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "VarnEntityClasses.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include "BenchMemory.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace benchreadermain {

struct TimedRead
{
    double seconds = 0;
    std::uint64_t photos = 0;
    double peakMegabytes = 0;
};

// Reads into the snapshot (which keeps its data in a store file, deleted
// afterwards) and measures it; false, with the benchmark skipped and the
// reader's error said, when the read fails.
inline bool timeRead(benchmark::State& state, VLArchive& archive,
                     const std::shared_ptr<VLArchiveLoadOperation>& reader, TimedRead* result)
{
    QElapsedTimer timer;
    timer.start();
    archive.loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    result->seconds = double(timer.nsecsElapsed()) / 1e9;
    if (const platform::ErrorPtr error = reader->operationError()) {
        const std::string text = "the read failed: " + error->localizedDescription().toStdString();
        state.SkipWithError(text.c_str());
        return false;
    }
    result->photos = reader->loadedPhotoCount();
    result->peakMegabytes = benchmemory::statusMegabytes("VmHWM:");
    archive.deletePreviewSQLStoreFile();
    return true;
}

inline int runReaderBenchmarks(int argc, char** argv, const char* name)
{
    const QTemporaryDir caches;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(caches.path()));
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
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

} // namespace benchreadermain
