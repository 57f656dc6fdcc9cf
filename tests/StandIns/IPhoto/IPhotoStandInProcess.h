#pragma once

// The iPhoto stand-in as a separate process for a test: the built bundle's
// executable and suite copied into a temporary bundle of a version and a
// bundle identifier of the test's own (so tests never meet each other's
// stand-ins on the bus), started with launch arguments and waited for.

#include "tests/StandIns/IPhoto/IPhotoScriptingTestSupport.h"

#include "support/TestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

namespace iphototest {

class IPhotoStandInProcess
{
public:
    IPhotoStandInProcess(const QString& version, QStringList arguments, QString testControls = {});
    ~IPhotoStandInProcess();

    // Installs and starts it; empty when it owns its bus name, else the problem.
    QString start();
    // Sends the event (addressed here) and waits for the reply.
    Reply send(AEDescriptor event, int timeoutSeconds = 60);
    Reply get(const AEDescriptor& specifier);
    // 'aevt'/'quit', then waits for the process to end; its exit code, or -1.
    int quit(Reply* reply = nullptr);
    bool waitForImportToEnd();

    const QString& bundleIdentifier() const { return m_bundleIdentifier; }

private:
    testsupport::TemporaryFolder m_folder;
    QString m_version;
    QString m_bundleIdentifier;
    QStringList m_arguments;
    QString m_testControls;
    QProcess m_process;
};

} // namespace iphototest
