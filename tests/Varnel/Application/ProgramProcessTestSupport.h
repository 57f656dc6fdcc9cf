#pragma once

// What the tests that start Varnel as a child process share: the child with
// its error output (Varnel's log) collected while it runs, and the running
// copy found and quit through its bundle identifier.

#include "EventGlue/CUProcessController.h"

#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <chrono>

namespace programprocesstest {

inline const QString VarnelIdentifier = QStringLiteral("com.quillfen.Varnel");

// A child process whose error output is collected while it runs; killed when
// the object goes.
class LoggedProcess
{
public:
    LoggedProcess()
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_log += m_process.readAllStandardError(); });
    }
    ~LoggedProcess()
    {
        if (isRunning()) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    LoggedProcess(const LoggedProcess&) = delete;
    LoggedProcess& operator=(const LoggedProcess&) = delete;

    void start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(program, arguments);
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    bool waitForExit(std::chrono::seconds within = std::chrono::seconds(120))
    {
        return platform::runMainLoopUntil([this] { return !isRunning(); }, within);
    }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QByteArray log()
    {
        m_log += m_process.readAllStandardError();
        return m_log;
    }

private:
    QProcess m_process;
    QByteArray m_log;
};

// Whether a running copy serves its events.
inline bool varnelAnswers()
{
    const auto controller = CUProcessController::controllerWithBundleIdentifier(VarnelIdentifier);
    return controller && controller->isRunning();
}

// Asks the running copy to quit ('aevt'/'quit').
inline void quitVarnel()
{
    const auto controller = CUProcessController::controllerWithBundleIdentifier(VarnelIdentifier);
    ASSERT_TRUE(controller);
    (void)controller->quitProcess();
}

} // namespace programprocesstest
