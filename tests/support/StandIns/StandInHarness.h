#pragma once

// What tests that start stand-ins share: private user folders, bundles of a
// test's own on VARNEL_APPLICATION_PATH (the executable and its resources
// hard-linked or copied, never symbolically linked: a link would let the
// program find the built bundle beside its target), and the stand-in
// processes themselves, started, waited for (their bus name) and killed.
//
// Suites whose stand-ins own shared bus names ("com.apple.iPhoto") also link
// StandInPrivateBus (PrivateSessionBus.cpp), which gives each test process a
// bus of its own.

#include "support/TestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtDBus/QDBusMessage>

#include <map>
#include <memory>

namespace fixtures {
class ScopedUserFolders;
}

namespace standinharness {

// Empty when the session bus is there; else the hint to give.
QString sessionBusProblem();

// HOME and the XDG folders below a temporary folder while it lives.
class PrivateUserFolders
{
public:
    PrivateUserFolders();
    ~PrivateUserFolders();
    PrivateUserFolders(const PrivateUserFolders&) = delete;
    PrivateUserFolders& operator=(const PrivateUserFolders&) = delete;

    // The folder that holds them (the home is "<path>/user/home").
    QString path() const { return m_folder.path(); }
    QString home() const;

private:
    testsupport::TemporaryFolder m_folder;
    std::unique_ptr<fixtures::ScopedUserFolders> m_scope;
};

// VARNEL_APPLICATION_PATH is `folders` while the scope lives.
class ApplicationPathScope
{
public:
    explicit ApplicationPathScope(const QStringList& folders);
    ~ApplicationPathScope();
    ApplicationPathScope(const ApplicationPathScope&) = delete;
    ApplicationPathScope& operator=(const ApplicationPathScope&) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

// What goes into a bundle of a test's own.
struct BundleContents
{
    QString executableFrom;  // the built program
    QString executableName;  // "Contents/MacOS/<executableName>", also "CFBundleExecutable"
    QString identifier;
    QString name;
    QString signature = QStringLiteral("????");
    QString version;          // "CFBundleShortVersionString" and "CFBundleVersion"; none when empty
    QString resourcesFrom;    // a folder whose files become Contents/Resources; none when empty
    QString moreInfoEntries;  // raw "<key>..</key><value/>" entries of the Info.plist
};

// Makes `bundlePath`; empty on success, else what went wrong. The program may
// be a hard link to the built one: a test that changes it removes it first.
QString installBundle(const QString& bundlePath, const BundleContents& contents);
// A hard link, or a copy where the file system refuses one; the mode kept.
bool linkOrCopyFile(const QString& from, const QString& to);

// The built bundle of a stand-in ("<build>/Applications/<name>.app") as
// contents for installBundle(), with its executable, identifier, resources
// and Info.plist entries; `version` replaces its version when not empty.
BundleContents builtBundleContents(const QString& name, const QString& version = QString());

// A temporary application folder, VARNEL_APPLICATION_PATH's only one while
// it lives.
class ApplicationFolder
{
public:
    ApplicationFolder();
    QString path() const { return m_folder.path(); }
    // Installs "<folder>/<contents.name>.app"; its path, or empty (and the test fails).
    QString install(const BundleContents& contents);

private:
    testsupport::TemporaryFolder m_folder;
    ApplicationPathScope m_scope;
};

// A stand-in started by a test as a separate process; killed, if still
// running, when the object goes.
class StandInRun
{
public:
    StandInRun() = default;
    ~StandInRun();
    StandInRun(const StandInRun&) = delete;
    StandInRun& operator=(const StandInRun&) = delete;

    // Starts `executable` with the arguments and these variables added to (or,
    // when a value is null, removed from) the environment. Empty on success.
    QString start(const QString& executable, const QStringList& arguments = {},
                  const std::map<QString, QString>& environment = {});
    // Waits until the bundle identifier's bus name is owned. Empty on
    // success, else why not (the process ended, or the time ran out).
    QString waitForBundleIdentifier(const QString& bundleIdentifier, int milliseconds = 10000);
    // Start and wait in one.
    QString startAndWait(const QString& executable, const QString& bundleIdentifier, const QStringList& arguments = {},
                         const std::map<QString, QString>& environment = {});

    // SIGKILL, and waits until it is gone.
    void kill();
    // Waits for the process to end by itself.
    bool waitForExit(int milliseconds);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

// Sends 'Test'/'shwn' to the process and waits for the answer: a stand-in
// answers events only once it is ready (its library open). Empty on
// success, else why not.
QString waitUntilAnswering(qint64 pid, int milliseconds = 10000);

// A built stand-in ("Aperture", "iPhoto") installed, with the version given
// (else its own), in an application folder of the test's own, and started
// from there.
class InstalledStandIn
{
public:
    explicit InstalledStandIn(const QString& name, const QString& version = QString());

    QString bundlePath() const { return m_bundle; }
    QString executablePath() const { return m_bundle + QStringLiteral("/Contents/MacOS/") + m_contents.executableName; }
    QString bundleIdentifier() const { return m_contents.identifier; }
    QString busName() const;

    // Starts it with the arguments and the test controls (a null description
    // removes VARNEL_STANDIN_TEST_CONTROLS from its environment) and waits
    // until it is ready. Empty on success, else what went wrong.
    QString start(const QStringList& arguments = {}, const QString& controls = QString());
    StandInRun& run() { return m_run; }

    // Calls a method of its test interface (StandIns/Common/StandInTestInterface.h).
    QDBusMessage callTestInterface(const QString& method, const QVariantList& arguments = {}) const;

private:
    ApplicationFolder m_folder;
    BundleContents m_contents;
    QString m_bundle;
    StandInRun m_run;
};

} // namespace standinharness
