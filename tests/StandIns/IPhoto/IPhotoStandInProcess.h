#pragma once

// The iPhoto stand-in as a separate process for a test, on the stand-ins'
// harness: the built bundle installed in an application folder of the
// test's own with the version given and a bundle identifier of the test's
// own (so tests never meet each other's stand-ins on the bus), started with
// launch arguments and waited for.

#include "tests/StandIns/IPhoto/IPhotoScriptingTestSupport.h"

#include "support/StandIns/StandInHarness.h"

namespace iphototest {

class IPhotoStandInProcess
{
public:
    IPhotoStandInProcess(const QString& version, QStringList arguments, QString testControls = {});
    ~IPhotoStandInProcess();

    // Before start(): launched as Varnel launches iPhoto, as "com.apple.iPhoto"
    // with the loader and the plug-in (the test process has a bus of its own).
    void setWithPlugin(bool withPlugin);

    // Installs and starts it; empty when it owns its bus name, else the problem.
    QString start();
    // Sends the event (addressed here) and waits for the reply.
    Reply send(AEDescriptor event, int timeoutSeconds = 60);
    Reply get(const AEDescriptor& specifier);
    // 'aevt'/'quit', then waits for the process to end; its exit code, or -1.
    int quit(Reply* reply = nullptr);
    bool waitForImportToEnd();
    // A state of its test interface ("selection", "libraryPath"); needs test controls on.
    QVariant testState(const QString& name) const;
    // Waits for the process to end by itself (a test control killed it); false when it still runs.
    bool waitForExit(int milliseconds) { return m_run.waitForExit(milliseconds); }

    const QString& bundleIdentifier() const { return m_bundleIdentifier; }

private:
    standinharness::ApplicationFolder m_folder;
    QString m_version;
    QString m_bundleIdentifier;
    QStringList m_arguments;
    QString m_testControls;
    bool m_withPlugin = false;
    standinharness::StandInRun m_run;
};

} // namespace iphototest
