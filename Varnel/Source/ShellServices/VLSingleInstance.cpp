#include "Varnel/Source/ShellServices/VLSingleInstance.h"

#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/ShellServices/VLScriptingTerminology.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AEScriptCommand.h"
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

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>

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

std::atomic<std::int64_t> handOverLimitForTesting{0};

platform::AEDescriptor eventTo(platform::FourCharCode eventClass, platform::FourCharCode eventID,
                               const QString& bundleIdentifier, const platform::AEDescriptor& direct)
{
    static std::int16_t returnID = 1;
    platform::AEDescriptor event = platform::AEDescriptor::createAppleEvent(
        eventClass, eventID, platform::AEDescriptor::create(platform::aetype::BundleID, bundleIdentifier.toUtf8()),
        returnID++, 0);
    event.putKeyedItem(platform::aetype::KeyDirectObject, direct);
    return event;
}

platform::AEDescriptor openEvent(const QList<QUrl>& files, const QString& bundleIdentifier)
{
    platform::AEDescriptor list = platform::AEDescriptor::createList();
    for (const QUrl& file : files)
        list.putItem(0, platform::AEDescriptor::create(vlscripting::FileURLType, file.toEncoded()));
    return eventTo(vlscripting::RequiredSuite, vlscripting::OpenEvent, bundleIdentifier, list);
}

platform::AEDescriptor urlEvent(const QString& url, const QString& bundleIdentifier)
{
    return eventTo(platform::FourCharCode("GURL"), platform::FourCharCode("GURL"), bundleIdentifier,
                   platform::aeTextDescriptor(url));
}

// Sends the request, each event again while the running copy's server is
// not up yet (no such process) or its handler not yet installed (not
// handled), all within the limit.
platform::ErrorPtr handOver(const QStringList& urls, const QList<QUrl>& files, const QString& bundleIdentifier)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + VLSingleInstance::handOverLimit();
    std::vector<platform::AEDescriptor> events;
    for (const QString& url : urls)
        events.push_back(urlEvent(url, bundleIdentifier));
    if (!files.isEmpty() || urls.isEmpty())
        events.push_back(openEvent(files, bundleIdentifier));
    for (const platform::AEDescriptor& event : events) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            platform::AEStatus status = platform::aestatus::TimedOut;
            if (left.count() > 0) {
                platform::AEDescriptor reply;
                // In ticks, at least one.
                const std::int64_t ticks = std::max<std::int64_t>(1, left.count() * 60 / 1000);
                status = platform::AESendMessage(event, &reply, platform::kAEWaitReply, ticks);
                if (status == platform::aestatus::NoError) {
                    platform::AEDescriptor number;
                    std::int32_t errn = 0;
                    if (reply.keyedItem(platform::FourCharCode("errn"), platform::aetype::SInt32, number)
                        == platform::aestatus::NoError)
                        number.getData(&errn, sizeof errn);
                    status = errn;
                }
                if (status == platform::aestatus::NoError)
                    break;
            }
            const bool notYet = status == platform::aestatus::ProcessNotFound
                                || status == platform::aestatus::EventNotHandled;
            if (!notYet || Clock::now() >= deadline)
                return carbonError(static_cast<std::int32_t>(status),
                                   QStringLiteral("Varnel is already running, but it did not take the request."));
            QThread::msleep(100);
        }
    }
    return nullptr;
}

} // namespace vlsingleinstance

std::chrono::milliseconds VLSingleInstance::handOverLimit()
{
    const std::int64_t limit = vlsingleinstance::handOverLimitForTesting.load();
    return limit > 0 ? std::chrono::milliseconds(limit) : std::chrono::milliseconds(10000);
}

void VLSingleInstance::setHandOverLimitForTesting(std::chrono::milliseconds limit)
{
    vlsingleinstance::handOverLimitForTesting.store(limit.count());
}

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
    return claim(QStringList(), filesToOpen, bundleIdentifier, error);
}

VLSingleInstance::Claim VLSingleInstance::claim(const QStringList& urlsToOpen, const QList<QUrl>& filesToOpen,
                                                const QString& bundleIdentifier, platform::ErrorPtr* error)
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
    if (const platform::ErrorPtr failure = vlsingleinstance::handOver(urlsToOpen, filesToOpen, bundleIdentifier)) {
        platform::setError(error, failure);
        return Claim::Refused;
    }
    return Claim::HandedOver;
}
