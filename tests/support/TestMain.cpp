// The main of every test executable: the environment the tests depend on, a
// Qt application object on the offscreen platform, GoogleTest, and a failure
// for any exception that platform code caught and logged while the tests ran.
//
// The environment is set here rather than only by scripts/test, so that a
// plain `ctest` in the build folder gives the same results: UTC and the
// C.UTF-8 locale, and a private HOME with XDG folders below it, so that no
// test reads or writes the developer's own settings.

#include "support/TestSupport.h"

#include "Platform/Foundation/ProcessExit.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace testmain {

// Runs before anything reads the environment (Qt, ICU, the time zone). The
// sandbox folder is removed when the process ends.
void setTestEnvironment(const QTemporaryDir& sandbox)
{
    // UTC unless a run asks for another zone (the readers' second run in a
    // zone west of UTC, tests/CMakeLists.txt).
    const QByteArray zone = qgetenv("VARNEL_TEST_TZ");
    qputenv("TZ", zone.isEmpty() ? QByteArray("UTC") : zone);
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANG");
    qunsetenv("LANGUAGE");
    tzset();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if (!sandbox.isValid()) {
        std::fprintf(stderr, "Cannot make a private HOME for the tests: %s\n",
                     qUtf8Printable(sandbox.errorString()));
        return;
    }
    const QDir root(sandbox.path());
    const struct {
        const char* variable;
        const char* folder;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"},
    };
    for (const auto& entry : folders) {
        root.mkpath(QString::fromLatin1(entry.folder));
        qputenv(entry.variable, QFile::encodeName(root.filePath(QString::fromLatin1(entry.folder))));
    }
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    root.mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

} // namespace testmain

int main(int argc, char** argv)
{
    const QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/varnel-test-XXXXXX"));
    testmain::setTestEnvironment(sandbox);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VarnelTests"));
    testsupport::installCaughtExceptionHandler();
    const int result = RUN_ALL_TESTS();

    // A test may leave workers behind (a thumbnail still being made, a
    // cancelled task winding down); they must not run on while the
    // application and the statics they use are destroyed.
    const platform::WorkerStopResult stop = platform::stopWorkersForExit(std::chrono::seconds(20));
    if (!stop.stopped) {
        std::fprintf(stderr, "Workers still ran 20 s after the tests ended; ending without cleaning up:");
        for (const QString& name : stop.busyQueues)
            std::fprintf(stderr, " %s", qUtf8Printable(name));
        std::fprintf(stderr, "\n");
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
