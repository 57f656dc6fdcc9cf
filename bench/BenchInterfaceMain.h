#pragma once

// The main of the benchmarks that show the program's panes offscreen: a
// private cache folder, the offscreen platform unless the caller chose one,
// a QApplication, the snapshot model's classes and value transformers, the
// readers, the interface's start-up and the bundle's defaults, then every
// registered benchmark.

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "VarnEntityClasses.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ProcessExit.h"
#include "Platform/Foundation/UserDefaults.h"

#include "tests/fixtures/LargeLibraries.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace benchmain {

// A large fixture library, made once below VARNEL_BENCH_FOLDER (else a
// temporary folder) under the name given and reused, with its display
// snapshot read; null when it cannot be read.
inline std::shared_ptr<VLLibrary> loadedLargeLibrary(const fixtures::LibraryDescription& description, const QString& name)
{
    QString folder = qEnvironmentVariable("VARNEL_BENCH_FOLDER");
    static QTemporaryDir temporary;
    if (folder.isEmpty())
        folder = temporary.path();
    std::shared_ptr<VLLibrary> library = VLLibrary::create(fixtures::cachedLargeLibrary(description, name, folder));
    if (!library)
        return nullptr;
    const auto archive = library->displayArchive();
    archive->loadWithDefaultOperationInBackground(false, false, nullptr);
    return archive->isLoaded() ? library : nullptr;
}

// An iPhoto 9 library of 3,000 photos in 60 events and 20 albums, as the
// benchmarks of switching libraries show it.
inline fixtures::LibraryDescription browsingLibrary(const QString& name)
{
    fixtures::LargeLibrarySize size;
    size.photos = 3'000;
    size.events = 60;
    size.albums = 20;
    size.photosPerAlbum = 40;
    size.keywords = 10;
    size.namedFaces = 2;
    fixtures::LibraryDescription library = fixtures::largeIPhoto9Library(size);
    library.name = name;
    return library;
}

inline int runInterfaceBenchmarks(int argc, char** argv, const QString& name)
{
    const QTemporaryDir caches;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(caches.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(name);
    registerVarnEntityClasses();
    ZRRegisterValueTransformerClasses();
    VLRegisterModelValueTransformerClasses();
    VLInitializeModelValueTransformers();
    registerReaderClasses();
    VLInterfaceStartUp();
    platform::UserDefaults::standardUserDefaults()->registerDefaultsFromBundle(*platform::Bundle::main(), nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The grids' thumbnail workers must not outlive the application.
    if (!platform::stopWorkersForExit(std::chrono::seconds(20)).stopped)
        std::_Exit(0);
    return 0;
}

} // namespace benchmain
