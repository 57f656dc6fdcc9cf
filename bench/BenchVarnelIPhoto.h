#pragma once

// What the benchmarks that run Varnel's own operations against the iPhoto
// stand-in share: their program's start (offscreen widgets, the machine's
// load before and after) and ending the iPhoto an operation left running.

#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "BenchIPhotoEvents.h"
#include "BenchStatistics.h"

#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QByteArray>
#include <QtWidgets/QApplication>

#include <chrono>

namespace benchvarneliphoto {

// Ends the running iPhoto, once it answers, and waits until it has gone;
// false when it did not. True at once when no iPhoto runs.
inline bool quitIPhoto()
{
    using namespace std::chrono_literals;
    if (!benchiphoto::iPhotoOnTheBus() && !VLIPhotoIsRunning())
        return true;
    if (!platform::runMainLoopUntil([] { return benchiphoto::iPhotoAnswersFirstEvent(); }, 30s))
        return false;
    benchiphoto::sendToIPhoto(platform::fourCC("aevt"), platform::fourCC("quit"));
    return platform::runMainLoopUntil([] { return !benchiphoto::iPhotoOnTheBus() && !VLIPhotoIsRunning(); }, 30s);
}

// Runs `run` (answering the program's exit status) in an offscreen
// application, with the load average printed before and after.
template <class Run>
int runProgram(int argc, char** argv, Run run)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication application(argc, argv);
    benchstatistics::printLoadAverage("before");
    const int status = run();
    benchstatistics::printLoadAverage("after");
    return status;
}

} // namespace benchvarneliphoto
