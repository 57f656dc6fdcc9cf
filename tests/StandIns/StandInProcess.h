#pragma once

// Starts the stand-in skeleton as a real separate process for a test: the
// program is copied into a temporary bundle with a bundle identifier of the
// test's own, so tests never meet each other's peers on the bus.
//
// Tests run on the private session bus that scripts/test gives ctest
// (dbus-run-session); without a bus they fail with that hint.

#include "support/TestSupport.h"

#include "Platform/AppleEvents/AEBusNames.h"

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

// Empty when the session bus is there; else the hint to give.
inline QString sessionBusProblem()
{
    if (QDBusConnection::sessionBus().isConnected())
        return QString();
    return QStringLiteral("No D-Bus session bus: run these tests through scripts/test, or under "
                          "`dbus-run-session -- ctest ...`.");
}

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

    // Copies the skeleton into its bundle, starts it and waits until it owns
    // its name. Empty on success, else what went wrong.
    QString start()
    {
        if (const QString problem = sessionBusProblem(); !problem.isEmpty())
            return problem;
        const QString bundle = m_folder.filePath(QStringLiteral("Peer.app"));
        const QString executable = bundle + QStringLiteral("/Contents/MacOS/Peer");
        QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
        if (!QFile::copy(QStringLiteral(VARNEL_SKELETON_EXECUTABLE), executable))
            return QStringLiteral("cannot copy the skeleton from %1").arg(QStringLiteral(VARNEL_SKELETON_EXECUTABLE));
        QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        testsupport::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), infoPlist().toUtf8());
        m_process.setProgram(executable);
        m_process.setArguments(m_arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("the skeleton did not start: %1").arg(m_process.errorString());
        const QString name = busName();
        QElapsedTimer timer;
        timer.start();
        auto* bus = QDBusConnection::sessionBus().interface();
        while (!bus->isServiceRegistered(name).value()) {
            if (m_process.state() != QProcess::Running)
                return QStringLiteral("the skeleton exited with status %1 before owning %2")
                    .arg(m_process.exitCode())
                    .arg(name);
            if (timer.elapsed() > 10000)
                return QStringLiteral("the skeleton did not own %1 within 10 s").arg(name);
            QThread::msleep(5);
        }
        return QString();
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits for the process to end by itself (after a test event made it exit).
    bool waitForExit(int milliseconds)
    {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(milliseconds);
    }

    const QString& bundleIdentifier() const { return m_bundleIdentifier; }
    QString busName() const { return platform::aebus::busNameForBundleIdentifier(m_bundleIdentifier); }
    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

private:
    QString infoPlist() const
    {
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<plist version=\"1.0\"><dict>"
                   "<key>CFBundleExecutable</key><string>Peer</string>"
                   "<key>CFBundleIdentifier</key><string>%1</string>"
                   "<key>CFBundleName</key><string>Peer</string>"
                   "<key>CFBundleSignature</key><string>\?\?\?\?</string>"
                   "</dict></plist>\n")
            .arg(m_bundleIdentifier);
    }

    testsupport::TemporaryFolder m_folder;
    QString m_bundleIdentifier;
    QStringList m_arguments;
    QProcess m_process;
};

} // namespace standintest
