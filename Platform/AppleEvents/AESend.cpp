#include "Platform/AppleEvents/AESend.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/AppleEvents/AEEventServer_p.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusPendingCallWatcher>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

// ---- Reply channels: a private bus connection per sending worker thread.
//
// A channel is, at every moment, either in the pool or held by exactly one
// thread. Channels are never closed; there are as many as the largest number
// of worker threads that have sent at the same time.

struct AESendReplyChannel {
    QString connectionName;
    QString uniqueName;
};

struct AESendChannelPool {
    std::mutex mutex;
    std::vector<std::shared_ptr<AESendReplyChannel>> free;  // the last one goes next
    int made = 0;
};

AESendChannelPool& aeSendChannelPool()
{
    // Never destroyed: threads may end (and give channels back) after static destruction began.
    static auto* pool = new AESendChannelPool;
    return *pool;
}

void aeSendReturnChannel(std::shared_ptr<AESendReplyChannel> channel)
{
    PLATFORM_ASSERT(channel != nullptr);
    AESendChannelPool& pool = aeSendChannelPool();
    std::lock_guard lock(pool.mutex);
    pool.free.push_back(std::move(channel));
}

// Gives the thread's channel back to the pool when the thread ends.
struct AESendThreadChannel {
    std::shared_ptr<AESendReplyChannel> channel;
    ~AESendThreadChannel()
    {
        if (channel)
            aeSendReturnChannel(std::move(channel));
    }
};

thread_local AESendThreadChannel aeSendThreadChannel;

// The calling worker thread's channel; null when no bus connection can be made.
std::shared_ptr<AESendReplyChannel> aeSendBindChannel()
{
    if (aeSendThreadChannel.channel)
        return aeSendThreadChannel.channel;
    AESendChannelPool& pool = aeSendChannelPool();
    std::shared_ptr<AESendReplyChannel> channel;
    int number = 0;
    {
        std::lock_guard lock(pool.mutex);
        if (!pool.free.empty()) {
            channel = std::move(pool.free.back());
            pool.free.pop_back();
        } else {
            number = ++pool.made;
        }
    }
    if (!channel) {
        auto made = std::make_shared<AESendReplyChannel>();
        made->connectionName = QStringLiteral("varnel-ae-reply-channel-%1").arg(number);
        QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, made->connectionName);
        if (!connection.isConnected()) {
            QDBusConnection::disconnectFromBus(made->connectionName);
            std::lock_guard lock(pool.mutex);
            --pool.made;
            return nullptr;
        }
        made->uniqueName = connection.baseService();
        channel = std::move(made);
    }
    aeSendThreadChannel.channel = channel;
    return channel;
}

QDBusConnection aeSendMainThreadConnection()
{
    static const QString name = [] {
        const QString connectionName = QStringLiteral("varnel-ae-main-thread-sender");
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        return connectionName;
    }();
    return QDBusConnection(name);
}

// ---- Destinations

std::mutex aeSendOwnerMutex;
std::unordered_map<QString, QString> aeSendOwners;  // well-known name -> unique name

// `pid` is set for addresses by process id: the owner of the name must be
// that process.
AEStatus aeSendDestinationName(const AEDescriptor& event, QString& name, std::int32_t& pid)
{
    pid = 0;
    AEDescriptor address;
    if (event.attribute(aetype::KeyAddress, aetype::Wildcard, address) != aestatus::NoError)
        return aestatus::UnknownAddressType;
    const QByteArrayView bytes = address.dataView();
    switch (address.type().value()) {
    case aetype::BundleID.value():
        if (bytes.isEmpty())
            return aestatus::ProcessNotFound;
        name = aebus::busNameForBundleIdentifier(QString::fromUtf8(bytes));
        return aestatus::NoError;
    case aetype::ProcessID.value(): {
        if (bytes.size() != sizeof pid)
            return aestatus::UnknownAddressType;
        std::memcpy(&pid, bytes.data(), sizeof pid);
        name = aebus::busNameForProcessID(pid);
        return aestatus::NoError;
    }
    case aetype::ProcessSerialNumber.value(): {
        std::uint32_t words[2] = {0, 0};
        if (bytes.size() != sizeof words)
            return aestatus::UnknownAddressType;
        std::memcpy(words, bytes.data(), sizeof words);
        pid = static_cast<std::int32_t>(words[1]);
        name = aebus::busNameForProcessID(pid);
        return aestatus::NoError;
    }
    case aetype::Signature.value(): {
        std::uint32_t code = 0;
        if (bytes.size() != sizeof code)
            return aestatus::UnknownAddressType;
        std::memcpy(&code, bytes.data(), sizeof code);
        name = aebus::busNameForSignature(FourCharCode(code));
        return aestatus::NoError;
    }
    default:
        return aestatus::UnknownAddressType;
    }
}

AEStatus aeSendResolveOwner(const QDBusConnection& connection, const QString& name, std::int32_t pid, bool fresh,
                            QString& owner)
{
    if (!fresh) {
        std::lock_guard lock(aeSendOwnerMutex);
        auto found = aeSendOwners.find(name);
        if (found != aeSendOwners.end()) {
            owner = found->second;
            return aestatus::NoError;
        }
    }
    const QDBusReply<QString> reply = connection.interface()->serviceOwner(name);
    // Any process may claim a name; one for a process id counts only when
    // that process owns it.
    bool impostor = false;
    if (reply.isValid() && pid != 0) {
        const QDBusReply<uint> ownerPID = connection.interface()->servicePid(reply.value());
        impostor = !ownerPID.isValid() || std::int32_t(ownerPID.value()) != pid;
    }
    std::lock_guard lock(aeSendOwnerMutex);
    if (!reply.isValid() || impostor) {
        aeSendOwners.erase(name);
        return aestatus::ProcessNotFound;
    }
    owner = reply.value();
    if (aeSendOwners.size() > 1024)
        aeSendOwners.clear();
    aeSendOwners[name] = owner;
    return aestatus::NoError;
}

int aeSendTimeoutMilliseconds(std::int64_t ticks)
{
    if (ticks == kNoTimeOut)
        return INT_MAX;
    if (ticks < 0)
        return 60 * 1000;
    return static_cast<int>(std::clamp<std::int64_t>(ticks * 1000 / 60, 1, INT_MAX));
}

// The status of a bus error reply. The bus reports a time-out and a peer that
// left mid-request alike; a peer whose unique name has no owner any more left.
AEStatus aeSendStatusForError(const QDBusConnection& connection, const QDBusMessage& message, const QString& owner)
{
    const QString name = message.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout")
        || name == QLatin1String("org.freedesktop.DBus.Error.TimedOut")) {
        const QDBusReply<bool> registered = connection.interface()->isServiceRegistered(owner);
        return registered.isValid() && registered.value() ? aestatus::TimedOut : aestatus::ConnectionInvalid;
    }
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return aestatus::ProcessNotFound;
    return aestatus::ConnectionInvalid;
}

AEStatus aeSendReplyFromMessage(const QDBusConnection& connection, const QDBusMessage& message, const QString& owner,
                                AEDescriptor& reply)
{
    if (message.type() != QDBusMessage::ReplyMessage)
        return aeSendStatusForError(connection, message, owner);
    if (message.arguments().size() != 1)
        return aestatus::CorruptData;
    AEDescriptor decoded;
    if (AEDescriptor::unflatten(message.arguments().constFirst().toByteArray(), decoded) != aestatus::NoError
        || !decoded.isAppleEvent())
        return aestatus::CorruptData;
    reply = std::move(decoded);
    return aestatus::NoError;
}

std::atomic<int> aeSendPendingQueued{0};

void aeSendDeliverQueuedReply(const AEDescriptor& event, AEStatus status, AEDescriptor reply,
                              const AEQueuedReplyHandler& handler)
{
    if (status != aestatus::NoError) {
        reply = aeserver::makeReplyEvent(event);
        aeserver::putErrorNumber(reply, status, QString());
    }
    if (handler) {
        DispatchQueue::global()->async([handler, reply] { handler(reply); });
    } else {
        aeserver::dispatchLocalEvent(reply);
    }
    --aeSendPendingQueued;
}

// Queued replies are watched on a thread of their own, so that they arrive
// while the main thread is busy. The thread lives as long as the process.
QObject* aeSendReplyWatcherContext()
{
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("Apple event replies"));
        thread->start();
        auto* object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return context;
}

// Waits on the main thread while serving incoming events, and nothing else
// of the main queue: code around a send may hold objects that other queued
// blocks would free or replace.
QDBusMessage aeSendWaitServing(const QDBusPendingCall& call)
{
    if (!call.isFinished()) {
        const MainQueue::WaitScope onlyEvents;
        QEventLoop loop;
        QDBusPendingCallWatcher watcher(call);
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!watcher.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return call.reply();
}

} // namespace

AEStatus AESendMessage(const AEDescriptor& event, AEDescriptor* reply, std::int32_t sendMode,
                       std::int64_t timeoutTicks, AEQueuedReplyHandler onQueuedReply)
{
    PLATFORM_ASSERT(reply != nullptr);
    *reply = AEDescriptor();
    if (!event.isAppleEvent())
        return aestatus::WrongDataType;

    const bool onMainThread = MainQueue::isMainThread();
    std::shared_ptr<AESendReplyChannel> channel;
    if (!onMainThread) {
        channel = aeSendBindChannel();
        if (!channel)
            return aestatus::ConnectionInvalid;
    }
    // The main thread sends on a connection apart from the one that serves,
    // so that events to this process itself travel over the bus as well.
    const QDBusConnection connection =
        channel ? QDBusConnection(channel->connectionName) : aeSendMainThreadConnection();
    if (!connection.isConnected())
        return aestatus::ConnectionInvalid;

    QString name;
    std::int32_t pid = 0;
    if (const AEStatus status = aeSendDestinationName(event, name, pid); status != aestatus::NoError)
        return status;
    const QByteArray bytes = event.flatten();
    if (bytes.size() > aebus::MaximumEventSize)
        return aestatus::MemoryFull;
    const int timeout = aeSendTimeoutMilliseconds(timeoutTicks);
    const std::int32_t mode = sendMode & kAEReplyModeMask;

    // A cached owner may have left; the second attempt asks the bus afresh.
    // Sends that do not wait always ask, so that an absent peer fails at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString owner;
        const bool fresh = attempt > 0 || mode != kAEWaitReply;
        if (const AEStatus status = aeSendResolveOwner(connection, name, pid, fresh, owner); status != aestatus::NoError)
            return status;
        QDBusMessage message = QDBusMessage::createMethodCall(owner, QLatin1String(aebus::ObjectPath),
                                                              QLatin1String(aebus::Interface),
                                                              QLatin1String(aebus::SendMethod));
        message << bytes;

        if (mode == kAENoReply) {
            message.setAutoStartService(false);
            return connection.send(message) ? aestatus::NoError : aestatus::ConnectionInvalid;
        }

        const QDBusPendingCall call = connection.asyncCall(message, timeout);
        if (mode == kAEQueueReply) {
            ++aeSendPendingQueued;
            QMetaObject::invokeMethod(aeSendReplyWatcherContext(), [call, owner, connection, event, handler = std::move(onQueuedReply)] {
                auto* watcher = new QDBusPendingCallWatcher(call);
                QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                                 [watcher, owner, connection, event, handler] {
                                     watcher->deleteLater();
                                     AEDescriptor answer;
                                     const AEStatus status =
                                         aeSendReplyFromMessage(connection, watcher->reply(), owner, answer);
                                     aeSendDeliverQueuedReply(event, status, std::move(answer), handler);
                                 });
            }, Qt::QueuedConnection);
            return aestatus::NoError;
        }

        QDBusMessage answer;
        if (onMainThread) {
            answer = aeSendWaitServing(call);
        } else {
            QDBusPendingCall waited = call;
            waited.waitForFinished();
            answer = waited.reply();
        }
        const AEStatus status = aeSendReplyFromMessage(connection, answer, owner, *reply);
        if (status == aestatus::ProcessNotFound && attempt == 0)
            continue;
        return status;
    }
    return aestatus::ProcessNotFound;
}

namespace aesendtesting {

QString currentThreadReplyChannel()
{
    return aeSendThreadChannel.channel ? aeSendThreadChannel.channel->uniqueName : QString();
}

std::vector<QString> pooledReplyChannels()
{
    AESendChannelPool& pool = aeSendChannelPool();
    std::lock_guard lock(pool.mutex);
    std::vector<QString> names;
    for (const auto& channel : pool.free)
        names.push_back(channel->uniqueName);
    return names;
}

int pendingQueuedReplies()
{
    return aeSendPendingQueued.load();
}

} // namespace aesendtesting

} // namespace platform
