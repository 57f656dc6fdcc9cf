#pragma once

// The start of every reader benchmark: store files in a private caches
// folder, an application object (a reader's progress goes to the main queue),
// the snapshot's entity and transformer classes, the readers, and the
// application's registered defaults.

#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "VarnEntityClasses.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace benchreadermain {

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
