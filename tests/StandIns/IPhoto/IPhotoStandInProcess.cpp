#include "tests/StandIns/IPhoto/IPhotoStandInProcess.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/AppleEvents/AETypes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <atomic>

namespace iphototest {

namespace aetype = platform::aetype;

IPhotoStandInProcess::IPhotoStandInProcess(const QString& version, QStringList arguments, QString testControls)
    : m_version(version)
    , m_arguments(std::move(arguments))
    , m_testControls(std::move(testControls))
{
    static std::atomic<int> counter{0};
    m_bundleIdentifier = QStringLiteral("org.varnel.test.iphoto%1.%2").arg(++counter).arg(QCoreApplication::applicationPid());
}

IPhotoStandInProcess::~IPhotoStandInProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString IPhotoStandInProcess::start()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("No D-Bus session bus: run these tests under dbus-run-session.");
    const QString built = QStringLiteral(VARNEL_IPHOTO_BUNDLE);
    const QString bundle = m_folder.filePath(QStringLiteral("iPhoto.app"));
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    // Copies, not links: a link would lead the program back to the built bundle.
    const QString executable = bundle + QStringLiteral("/Contents/MacOS/iPhoto");
    if (!QFile::copy(built + QStringLiteral("/Contents/MacOS/iPhoto"), executable)
        || !QFile::copy(built + QStringLiteral("/Contents/Resources/iPhoto.scriptSuite"),
                        bundle + QStringLiteral("/Contents/Resources/iPhoto.scriptSuite")))
        return QStringLiteral("cannot copy the stand-in from %1").arg(built);
    QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    testsupport::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                           QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                          "<key>CFBundleExecutable</key><string>iPhoto</string>"
                                          "<key>CFBundleIdentifier</key><string>%1</string>"
                                          "<key>CFBundleName</key><string>iPhoto</string>"
                                          "<key>CFBundleShortVersionString</key><string>%2</string>"
                                          "<key>CFBundleVersion</key><string>%2</string>"
                                          "</dict></plist>\n")
                               .arg(m_bundleIdentifier, m_version)
                               .toUtf8());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!m_testControls.isEmpty())
        environment.insert(QStringLiteral("VARNEL_STANDIN_TEST_CONTROLS"), m_testControls);
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(executable);
    m_process.setArguments(m_arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return QStringLiteral("the stand-in did not start: %1").arg(m_process.errorString());
    const QString name = platform::aebus::busNameForBundleIdentifier(m_bundleIdentifier);
    QElapsedTimer timer;
    timer.start();
    auto* bus = QDBusConnection::sessionBus().interface();
    while (!bus->isServiceRegistered(name).value()) {
        if (m_process.state() != QProcess::Running)
            return QStringLiteral("the stand-in exited with status %1").arg(m_process.exitCode());
        if (timer.elapsed() > 20000)
            return QStringLiteral("the stand-in did not own %1 in time").arg(name);
        QThread::msleep(5);
    }
    return QString();
}

Reply IPhotoStandInProcess::send(AEDescriptor event, int timeoutSeconds)
{
    const QByteArray identifier = m_bundleIdentifier.toUtf8();
    event.putAttribute(aetype::KeyAddress, AEDescriptor::create(aetype::BundleID, identifier));
    AEDescriptor reply;
    const platform::AEStatus status = platform::AESendMessage(event, &reply, platform::kAEWaitReply, std::int64_t(timeoutSeconds) * 60);
    if (status != platform::aestatus::NoError) {
        Reply failed;
        failed.errorNumber = status;
        failed.errorText = QStringLiteral("send failed");
        return failed;
    }
    return readReply(reply);
}

Reply IPhotoStandInProcess::get(const AEDescriptor& specifier)
{
    AEDescriptor event = appleEvent(fourCC("core"), fourCC("getd"));
    event.putKeyedItem(aetype::KeyDirectObject, specifier);
    return send(event);
}

int IPhotoStandInProcess::quit(Reply* reply)
{
    const Reply answer = send(appleEvent(fourCC("aevt"), fourCC("quit")), 120);
    if (reply)
        *reply = answer;
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(30000))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

bool IPhotoStandInProcess::waitForImportToEnd()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        const Reply importing = get(property(code::Importing));
        std::uint8_t flag = 1;
        importing.result.getData(&flag, 1);
        if (importing.errorNumber != 0)
            return false;
        if (!flag)
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace iphototest
