#include "tests/StandIns/IPhoto/IPhotoStandInProcess.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/AppleEvents/AETypes.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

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

IPhotoStandInProcess::~IPhotoStandInProcess() = default;

void IPhotoStandInProcess::setWithPlugin(bool withPlugin)
{
    m_withPlugin = withPlugin;
    if (withPlugin)
        m_bundleIdentifier = QStringLiteral("com.apple.iPhoto");
}

QString IPhotoStandInProcess::start()
{
    if (const QString problem = standinharness::sessionBusProblem(); !problem.isEmpty())
        return problem;
    standinharness::BundleContents contents = standinharness::builtBundleContents(QStringLiteral("iPhoto"), m_version);
    contents.identifier = m_bundleIdentifier;
    const QString bundle = m_folder.install(contents);
    if (bundle.isEmpty())
        return QStringLiteral("the bundle could not be installed");
    std::map<QString, QString> environment;
    if (!m_testControls.isEmpty())
        environment[QStringLiteral("VARNEL_STANDIN_TEST_CONTROLS")] = m_testControls;
    if (m_withPlugin) {
        environment[QStringLiteral("LD_PRELOAD")] = buildpaths::string("VARNEL_VARNLOADER_LIBRARY");
        environment[QStringLiteral("VARN_BUNDLE_PATH")] = buildpaths::string("VARNEL_VARN_BUNDLE");
    }
    return m_run.startAndWait(bundle + QStringLiteral("/Contents/MacOS/") + contents.executableName, m_bundleIdentifier, m_arguments,
                              environment);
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
    if (!m_run.waitForExit(30000))
        return -1;
    return m_run.process().exitStatus() == QProcess::NormalExit ? m_run.process().exitCode() : -1;
}

QVariant IPhotoStandInProcess::testState(const QString& name) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(platform::aebus::busNameForBundleIdentifier(m_bundleIdentifier),
                                                       QStringLiteral("/org/varnel/StandInTest"), QStringLiteral("org.varnel.StandInTest"),
                                                       QStringLiteral("TestState"));
    call.setArguments({name});
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return QVariant();
    const QVariant value = answer.arguments().front();
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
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
