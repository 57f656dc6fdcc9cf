#include "support/StandIns/StandInHarness.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/AppleEvents/AESend.h"
#include "StandIns/Common/StandInTestInterface.h"
#include "Platform/Foundation/PropertyList.h"
#include "tests/fixtures/PreferencesWriter.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace standinharness {

QString sessionBusProblem()
{
    if (QDBusConnection::sessionBus().isConnected())
        return QString();
    return QStringLiteral("No D-Bus session bus: run these tests through scripts/test, or under "
                          "`dbus-run-session -- ctest ...`.");
}

PrivateUserFolders::PrivateUserFolders()
    : m_scope(std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user"))))
{
}

PrivateUserFolders::~PrivateUserFolders() = default;

QString PrivateUserFolders::home() const
{
    return m_folder.filePath(QStringLiteral("user/home"));
}

ApplicationPathScope::ApplicationPathScope(const QStringList& folders)
    : m_old(qgetenv("VARNEL_APPLICATION_PATH")), m_had(qEnvironmentVariableIsSet("VARNEL_APPLICATION_PATH"))
{
    qputenv("VARNEL_APPLICATION_PATH", folders.join(QLatin1Char(':')).toLocal8Bit());
}

ApplicationPathScope::~ApplicationPathScope()
{
    if (m_had)
        qputenv("VARNEL_APPLICATION_PATH", m_old);
    else
        qunsetenv("VARNEL_APPLICATION_PATH");
}

bool linkOrCopyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (!QFile::copy(from, to))
        return false;
    return QFile::setPermissions(to, QFile::permissions(from) | QFile::WriteOwner);
}

QString installBundle(const QString& bundlePath, const BundleContents& contents)
{
    const QString macOS = bundlePath + QStringLiteral("/Contents/MacOS");
    if (!QDir().mkpath(macOS))
        return QStringLiteral("cannot make %1").arg(macOS);
    const QString executable = macOS + QLatin1Char('/') + contents.executableName;
    if (!linkOrCopyFile(contents.executableFrom, executable))
        return QStringLiteral("cannot link or copy the program %1 to %2").arg(contents.executableFrom, executable);
    if (!contents.resourcesFrom.isEmpty() && QFileInfo(contents.resourcesFrom).isDir()) {
        const QString resources = bundlePath + QStringLiteral("/Contents/Resources");
        QDirIterator files(contents.resourcesFrom, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString target = resources + QLatin1Char('/') + QDir(contents.resourcesFrom).relativeFilePath(file);
            QDir().mkpath(QFileInfo(target).path());
            if (!linkOrCopyFile(file, target))
                return QStringLiteral("cannot link or copy the resource %1").arg(file);
        }
    }
    QString versions;
    if (!contents.version.isEmpty())
        versions = QStringLiteral("<key>CFBundleShortVersionString</key><string>%1</string>"
                                  "<key>CFBundleVersion</key><string>%1</string>")
                       .arg(contents.version);
    const QString info = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                        "<key>CFBundleExecutable</key><string>%1</string>"
                                        "<key>CFBundleIdentifier</key><string>%2</string>"
                                        "<key>CFBundleName</key><string>%3</string>"
                                        "<key>CFBundleSignature</key><string>%4</string>%5%6"
                                        "</dict></plist>\n")
                             .arg(contents.executableName, contents.identifier, contents.name, contents.signature,
                                  versions, contents.moreInfoEntries);
    QFile file(bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(info.toUtf8()) < 0)
        return QStringLiteral("cannot write %1").arg(file.fileName());
    return QString();
}

BundleContents builtBundleContents(const QString& name, const QString& version)
{
    const QString bundle = (buildpaths::string("VARNEL_BINARY_DIR") + QStringLiteral("/Applications/%1.app")).arg(name);
    const platform::Value info =
        platform::readPropertyListFile(bundle + QStringLiteral("/Contents/Info.plist"), nullptr, nullptr);
    const platform::ValueDictionary entries = info.dictionary();
    const auto text = [&](const char* key) {
        const auto found = entries.find(QLatin1String(key));
        return found == entries.end() ? QString() : found->second.toString();
    };
    BundleContents contents;
    contents.executableName = text("CFBundleExecutable");
    contents.executableFrom = bundle + QStringLiteral("/Contents/MacOS/") + contents.executableName;
    contents.identifier = text("CFBundleIdentifier");
    contents.name = text("CFBundleName");
    contents.signature = text("CFBundleSignature");
    contents.version = version.isEmpty() ? text("CFBundleShortVersionString") : version;
    contents.resourcesFrom = bundle + QStringLiteral("/Contents/Resources");
    return contents;
}

ApplicationFolder::ApplicationFolder() : m_scope(QStringList{m_folder.path()}) {}

QString ApplicationFolder::install(const BundleContents& contents)
{
    const QString bundle = m_folder.filePath(contents.name + QStringLiteral(".app"));
    const QString problem = installBundle(bundle, contents);
    if (!problem.isEmpty()) {
        ADD_FAILURE() << problem.toStdString();
        return QString();
    }
    return bundle;
}

StandInRun::~StandInRun()
{
    kill();
}

QString StandInRun::start(const QString& executable, const QStringList& arguments,
                          const std::map<QString, QString>& environment)
{
    if (const QString problem = sessionBusProblem(); !problem.isEmpty())
        return problem;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment) {
        if (value.isNull())
            variables.remove(name);
        else
            variables.insert(name, value);
    }
    m_process.setProcessEnvironment(variables);
    m_process.setProgram(executable);
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return QStringLiteral("%1 did not start: %2").arg(executable, m_process.errorString());
    return QString();
}

QString StandInRun::waitForBundleIdentifier(const QString& bundleIdentifier, int milliseconds)
{
    const QString name = platform::aebus::busNameForBundleIdentifier(bundleIdentifier);
    QElapsedTimer timer;
    timer.start();
    auto* bus = QDBusConnection::sessionBus().interface();
    while (!bus->isServiceRegistered(name).value()) {
        // Without an event loop the process's end shows only through a wait.
        if (m_process.state() != QProcess::Running || m_process.waitForFinished(5))
            return QStringLiteral("%1 exited with status %2 before owning %3")
                .arg(m_process.program())
                .arg(m_process.exitCode())
                .arg(name);
        if (timer.elapsed() > milliseconds)
            return QStringLiteral("%1 did not own %2 within %3 ms").arg(m_process.program(), name).arg(milliseconds);
    }
    return QString();
}

QString StandInRun::startAndWait(const QString& executable, const QString& bundleIdentifier,
                                 const QStringList& arguments, const std::map<QString, QString>& environment)
{
    if (QString problem = start(executable, arguments, environment); !problem.isEmpty())
        return problem;
    return waitForBundleIdentifier(bundleIdentifier);
}

void StandInRun::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool StandInRun::waitForExit(int milliseconds)
{
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(milliseconds);
}

QString waitUntilAnswering(qint64 pid, int milliseconds)
{
    const std::int32_t target = static_cast<std::int32_t>(pid);
    const platform::FourCharCode quit = platform::fourCC("quit");
    platform::AEDescriptor event = platform::AEDescriptor::createAppleEvent(
        platform::fourCC("Test"), platform::fourCC("shwn"),
        platform::AEDescriptor::create(platform::aetype::ProcessID, &target, sizeof target), 1, 0);
    event.putKeyedItem(platform::aetype::KeyDirectObject,
                       platform::AEDescriptor::create(platform::aetype::Type, &quit, sizeof quit));
    platform::AEDescriptor reply;
    const platform::AEStatus sent =
        platform::AESendMessage(event, &reply, platform::kAEWaitReply, std::max(1, milliseconds * 60 / 1000));
    return sent == platform::aestatus::NoError ? QString()
                                               : QStringLiteral("the process %1 did not answer: %2").arg(pid).arg(sent);
}

InstalledStandIn::InstalledStandIn(const QString& name, const QString& version)
    : m_contents(builtBundleContents(name, version)), m_bundle(m_folder.install(m_contents))
{
}

QString InstalledStandIn::busName() const
{
    return platform::aebus::busNameForBundleIdentifier(m_contents.identifier);
}

QString InstalledStandIn::start(const QStringList& arguments, const QString& controls)
{
    if (m_bundle.isEmpty())
        return QStringLiteral("the bundle could not be installed");
    if (QString problem = m_run.startAndWait(executablePath(), m_contents.identifier, arguments,
                                             {{QStringLiteral("VARNEL_STANDIN_TEST_CONTROLS"), controls}});
        !problem.isEmpty())
        return problem;
    return waitUntilAnswering(m_run.pid());
}

QDBusMessage InstalledStandIn::callTestInterface(const QString& method, const QVariantList& arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(busName(), QLatin1String(standin::TestInterfacePath),
                                                       QLatin1String(standin::TestInterfaceName), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

} // namespace standinharness
