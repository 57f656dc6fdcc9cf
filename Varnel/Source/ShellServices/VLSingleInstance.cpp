#include "Varnel/Source/ShellServices/VLSingleInstance.h"

#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/ShellServices/VLScriptingTerminology.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AESend.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusReply>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

namespace vlsingleinstance {

Q_LOGGING_CATEGORY(lcSingleInstance, "varnel.shell.instance")

// What this process holds once it is the running copy.
struct Held
{
    std::mutex mutex;
    bool running = false;
    int lockFile = -1;
};

Held& held()
{
    static Held state;
    return state;
}

enum class Taken { Here, Elsewhere, Unavailable };

Taken ownBusName()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* interface = bus.isConnected() ? bus.interface() : nullptr;
    if (!interface)
        return Taken::Unavailable;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = interface->registerService(
        VLSingleInstance::busName(), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return Taken::Unavailable;
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Taken::Here : Taken::Elsewhere;
}

// The lock stays held for the life of the process (its descriptor is never closed).
Taken takeLock(int* descriptor)
{
    const QString path = VLSingleInstance::lockPath();
    if (path.isEmpty())
        return Taken::Unavailable;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(lcSingleInstance).noquote() << "cannot open" << path << ":" << qt_error_string(errno);
        return Taken::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(fd);
        return reason == EWOULDBLOCK ? Taken::Elsewhere : Taken::Unavailable;
    }
    *descriptor = fd;
    return Taken::Here;
}

platform::AEDescriptor openEvent(const QList<QUrl>& files, const QString& bundleIdentifier)
{
    static std::int16_t returnID = 1;
    platform::AEDescriptor event = platform::AEDescriptor::createAppleEvent(
        vlscripting::RequiredSuite, vlscripting::OpenEvent,
        platform::AEDescriptor::create(platform::aetype::BundleID, bundleIdentifier.toUtf8()), returnID++, 0);
    platform::AEDescriptor list = platform::AEDescriptor::createList();
    for (const QUrl& file : files)
        list.putItem(0, platform::AEDescriptor::create(vlscripting::FileURLType, file.toEncoded()));
    event.putKeyedItem(platform::aetype::KeyDirectObject, list);
    return event;
}

// Sends the request, trying again while the running copy's server is not up yet.
platform::ErrorPtr handOver(const QList<QUrl>& files, const QString& bundleIdentifier)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const platform::AEDescriptor event = openEvent(files, bundleIdentifier);
    for (;;) {
        platform::AEDescriptor reply;
        const platform::AEStatus status = platform::AESendMessage(event, &reply, platform::kAEWaitReply, 20 * 60);
        if (status == platform::aestatus::NoError)
            return nullptr;
        if (status != -600 || std::chrono::steady_clock::now() >= deadline)
            return carbonError(static_cast<std::int32_t>(status), QStringLiteral("Varnel is already running, but it did not take the request."));
        QThread::msleep(100);
    }
}

} // namespace vlsingleinstance

QString VLSingleInstance::busName()
{
    return QStringLiteral("com.quillfen.Varnel.SingleInstance");
}

QString VLSingleInstance::lockPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !runtime.startsWith(u'/'))
        return QString();
    return QDir(runtime).filePath(QStringLiteral("com.quillfen.Varnel.lock"));
}

VLSingleInstance::Claim VLSingleInstance::claim(const QList<QUrl>& filesToOpen, const QString& bundleIdentifier,
                                                platform::ErrorPtr* error)
{
    using vlsingleinstance::Taken;
    auto& state = vlsingleinstance::held();
    {
        std::lock_guard lock(state.mutex);
        if (state.running)
            return Claim::Running;
        const Taken name = vlsingleinstance::ownBusName();
        if (name != Taken::Elsewhere) {
            int descriptor = -1;
            const Taken file = vlsingleinstance::takeLock(&descriptor);
            if (file == Taken::Elsewhere) {
                // The lock's holder runs on another bus (another session): it cannot be reached.
                if (name == Taken::Here)
                    (void)QDBusConnection::sessionBus().interface()->unregisterService(busName());
                platform::setError(error, POSIXError(EBUSY, QStringLiteral("Varnel is already running in another "
                                                                           "session. Quit it there first.")));
                return Claim::Refused;
            }
            if (name == Taken::Unavailable && file == Taken::Unavailable)
                qCWarning(vlsingleinstance::lcSingleInstance)
                    << "neither a session bus nor a runtime folder: a second copy of Varnel cannot be noticed";
            state.running = true;
            state.lockFile = descriptor;
            return Claim::Running;
        }
    }
    if (const platform::ErrorPtr failure = vlsingleinstance::handOver(filesToOpen, bundleIdentifier)) {
        platform::setError(error, failure);
        return Claim::Refused;
    }
    return Claim::HandedOver;
}
