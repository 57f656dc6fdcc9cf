#pragma once

// The main of the benchmarks that lay out or draw: the offscreen platform
// unless the caller chose one, an application object of the kind asked for
// (QGuiApplication for text, QApplication for widgets), then every registered
// benchmark.

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <benchmark/benchmark.h>

namespace benchmain {

template <class Application>
int runWithApplication(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchmain
