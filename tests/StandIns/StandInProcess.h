#pragma once

// Starts the stand-in skeleton as a real separate process for a test: the
// program is put into a temporary bundle with a bundle identifier of the
// test's own, so tests never meet each other's peers on the bus.
//
// Tests run on the private session bus that scripts/test gives ctest
// (dbus-run-session); without a bus they fail with that hint.

#include "support/StandIns/StandInHarness.h"
#include "support/TestSupport.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <atomic>
#include <memory>

namespace standintest {

using standinharness::sessionBusProblem;

// A bundle identifier no other test uses; its second element starts with a
// digit, so every peer also exercises the bus-name escaping.
inline QString uniqueBundleIdentifier(const QString& purpose)
{
    static std::atomic<int> counter{0};
    return QStringLiteral("org.varnel.test.%1peer.%2-%3")
        .arg(++counter)
        .arg(purpose)
        .arg(QCoreApplication::applicationPid());
}

class StandInProcess
{
public:
    explicit StandInProcess(const QString& purpose, QStringList arguments = {})
        : m_bundleIdentifier(uniqueBundleIdentifier(purpose)), m_arguments(std::move(arguments))
    {
    }

    ~StandInProcess() { stop(); }

    // Puts the skeleton into its bundle, starts it and waits until it owns
    // its name. Empty on success, else what went wrong.
    QString start()
    {
        if (const QString problem = sessionBusProblem(); !problem.isEmpty())
            return problem;
        const QString bundle = m_folder.filePath(QStringLiteral("Peer.app"));
        standinharness::BundleContents contents;
        contents.executableFrom = buildpaths::string("VARNEL_SKELETON_EXECUTABLE");
        contents.executableName = QStringLiteral("Peer");
        contents.identifier = m_bundleIdentifier;
        contents.name = QStringLiteral("Peer");
        if (const QString problem = standinharness::installBundle(bundle, contents); !problem.isEmpty())
            return problem;
        return m_run.startAndWait(bundle + QStringLiteral("/Contents/MacOS/Peer"), m_bundleIdentifier, m_arguments);
    }

    void stop() { m_run.kill(); }

    // Waits for the process to end by itself (after a test event made it exit).
    bool waitForExit(int milliseconds) { return m_run.waitForExit(milliseconds); }

    const QString& bundleIdentifier() const { return m_bundleIdentifier; }
    QString busName() const { return platform::aebus::busNameForBundleIdentifier(m_bundleIdentifier); }
    qint64 pid() const { return m_run.pid(); }
    QProcess& process() { return m_run.process(); }

private:
    testsupport::TemporaryFolder m_folder;
    QString m_bundleIdentifier;
    QStringList m_arguments;
    standinharness::StandInRun m_run;
};

} // namespace standintest
