#include "Platform/AppleEvents/AEEventServer.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/AppleEvents/AEEventServer_p.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QLoggingCategory>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

Q_LOGGING_CATEGORY(lcAppleEvents, "varnel.platform.appleevents")

namespace platform {

struct AESuspendedEvent::State {
    QDBusMessage message;
    std::optional<QDBusConnection> connection;
    AEDescriptor event;
    AEDescriptor reply;
    bool wantsReply = false;
    std::atomic<bool> answered{false};

    void answerWithBytes(const QByteArray& bytes)
    {
        if (answered.exchange(true) || !wantsReply)
            return;
        if (bytes.size() > aebus::MaximumEventSize) {
            // Too large for the bus: the sender learns why instead.
            AEDescriptor tooLarge = reply.isAppleEvent() ? reply : aeserver::makeReplyEvent(event);
            aeserver::putErrorNumber(tooLarge, aestatus::MemoryFull, QStringLiteral("The reply is too large to send."));
            connection->send(message.createReply(QVariant::fromValue(tooLarge.flatten())));
            return;
        }
        connection->send(message.createReply(QVariant::fromValue(bytes)));
    }
};

namespace {

using AEEventServerKey = std::pair<std::uint32_t, std::uint32_t>;

struct AEEventServerState {
    std::mutex mutex;
    std::map<AEEventServerKey, AEEventServer::Handler> handlers;
    AEEventServer::Dispatcher dispatcher;
    bool serving = false;
    // Process ids of senders by unique bus name (never reused on a bus).
    std::unordered_map<QString, std::int32_t> senderPIDs;
};

AEEventServerState& aeEventServerState()
{
    static AEEventServerState state;
    return state;
}

// The event whose handler runs now (main thread only).
std::shared_ptr<AESuspendedEvent::State> aeEventServerCurrent;
bool aeEventServerCurrentSuspended = false;

std::int32_t aeEventServerSenderPID(const QDBusConnection& connection, const QString& sender)
{
    AEEventServerState& state = aeEventServerState();
    {
        std::lock_guard lock(state.mutex);
        auto found = state.senderPIDs.find(sender);
        if (found != state.senderPIDs.end())
            return found->second;
    }
    const auto pid = connection.interface()->servicePid(sender);
    const std::int32_t value = pid.isValid() ? static_cast<std::int32_t>(pid.value()) : 0;
    std::lock_guard lock(state.mutex);
    if (state.senderPIDs.size() > 4096)
        state.senderPIDs.clear();
    state.senderPIDs.emplace(sender, value);
    return value;
}

std::pair<FourCharCode, FourCharCode> aeEventServerClassAndID(const AEDescriptor& event)
{
    FourCharCode eventClass, eventID;
    AEDescriptor code;
    if (event.attribute(aetype::KeyEventClass, aetype::Type, code) == aestatus::NoError)
        code.getData(&eventClass, sizeof eventClass);
    if (event.attribute(aetype::KeyEventID, aetype::Type, code) == aestatus::NoError)
        code.getData(&eventID, sizeof eventID);
    return {eventClass, eventID};
}

bool aeEventServerIsAnswer(const AEDescriptor& event)
{
    const auto [eventClass, eventID] = aeEventServerClassAndID(event);
    return eventClass == aetype::AppleEvent && eventID == fourCC("ansr");
}

AEEventServer::Handler aeEventServerHandlerFor(const AEDescriptor& event)
{
    const auto [eventClass, eventID] = aeEventServerClassAndID(event);
    AEEventServerState& state = aeEventServerState();
    std::lock_guard lock(state.mutex);
    auto found = state.handlers.find({eventClass.value(), eventID.value()});
    return found == state.handlers.end() ? AEEventServer::Handler() : found->second;
}

AEEventServer::Dispatcher aeEventServerDispatcher()
{
    AEEventServerState& state = aeEventServerState();
    std::lock_guard lock(state.mutex);
    return state.dispatcher;
}

} // namespace

namespace aeserver {

AEDescriptor makeReplyEvent(const AEDescriptor& event)
{
    std::int16_t returnID = 0;
    std::int32_t transactionID = 0;
    AEDescriptor value;
    if (event.attribute(aetype::KeyReturnID, aetype::SInt16, value) == aestatus::NoError)
        value.getData(&returnID, sizeof returnID);
    if (event.attribute(aetype::KeyTransactionID, aetype::SInt32, value) == aestatus::NoError)
        value.getData(&transactionID, sizeof transactionID);
    return AEDescriptor::createAppleEvent(aetype::AppleEvent, fourCC("ansr"), AEDescriptor(), returnID, transactionID);
}

void putErrorNumber(AEDescriptor& reply, AEStatus status, const QString& text)
{
    if (reply.itemForKey(fourCC("errn")))
        return;
    reply.putKeyedItem(fourCC("errn"), AEDescriptor::create(aetype::SInt32, &status, sizeof status));
    if (!text.isEmpty()) {
        const QString copy = text;
        reply.putKeyedItem(fourCC("errs"),
                           AEDescriptor::create(aetype::UnicodeText, copy.utf16(), copy.size() * sizeof(char16_t)));
    }
}

// Runs the handler of `event` on the main thread, through the dispatcher
// when there is one and `dispatched`; answers through `state` unless the
// handler suspended it.
void runHandler(const std::shared_ptr<AESuspendedEvent::State>& state, bool dispatched)
{
    AEDescriptor reply = state->reply;
    const AEEventServer::Handler handler = aeEventServerHandlerFor(state->event);
    const AEEventServer::Dispatcher dispatcher = dispatched ? aeEventServerDispatcher() : AEEventServer::Dispatcher();
    if (!handler && !dispatcher) {
        putErrorNumber(reply, aestatus::EventNotHandled, QString());
    } else {
        auto outer = std::exchange(aeEventServerCurrent, state);
        const bool outerSuspended = std::exchange(aeEventServerCurrentSuspended, false);
        AEStatus status = aestatus::NoError;
        try {
            status = dispatcher ? dispatcher(state->event, reply, handler) : handler(state->event, reply);
        } catch (const std::exception& exception) {
            reportCaughtException(exception, QStringLiteral("Apple event handler"));
            const auto* platformException = dynamic_cast<const Exception*>(&exception);
            putErrorNumber(reply, aestatus::EventFailed,
                           platformException ? platformException->reason() : QString::fromUtf8(exception.what()));
        } catch (...) {
            reportCaughtUnknownException(QStringLiteral("Apple event handler"));
            putErrorNumber(reply, aestatus::EventFailed, QString());
        }
        const bool suspended = std::exchange(aeEventServerCurrentSuspended, outerSuspended);
        aeEventServerCurrent = std::move(outer);
        if (suspended)
            return;
        if (status != aestatus::NoError)
            putErrorNumber(reply, status, QString());
    }
    state->answerWithBytes(reply.flatten());
}

void dispatchLocalEvent(const AEDescriptor& event)
{
    auto state = std::make_shared<AESuspendedEvent::State>();
    state->event = event;
    state->wantsReply = false;
    // This process's own queued replies: no incoming event, so no dispatcher.
    MainQueue::async([state] {
        if (aeEventServerHandlerFor(state->event))
            runHandler(state, false);
    });
}

} // namespace aeserver

namespace {

class AEEventServerObject final : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"%1\"><method name=\"%2\">"
                              "<arg name=\"event\" type=\"ay\" direction=\"in\"/>"
                              "<arg name=\"reply\" type=\"ay\" direction=\"out\"/>"
                              "</method></interface>")
            .arg(QLatin1String(aebus::Interface), QLatin1String(aebus::SendMethod));
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String(aebus::Interface) || message.member() != QLatin1String(aebus::SendMethod)
            || message.arguments().size() != 1)
            return false;
        auto state = std::make_shared<AESuspendedEvent::State>();
        state->message = message;
        state->connection.emplace(connection);
        state->wantsReply = message.isReplyRequired();
        if (state->wantsReply)
            message.setDelayedReply(true);
        MainQueue::asyncServingWaits([state] {
            const QByteArray bytes = state->message.arguments().constFirst().toByteArray();
            if (AEDescriptor::unflatten(bytes, state->event) != aestatus::NoError || !state->event.isAppleEvent()) {
                AEDescriptor reply = AEDescriptor::createAppleEvent(aetype::AppleEvent, fourCC("ansr"), AEDescriptor(), 0, 0);
                aeserver::putErrorNumber(reply, aestatus::CorruptData, QString());
                state->answerWithBytes(reply.flatten());
                return;
            }
            if (aeEventServerIsAnswer(state->event)) {
                // Replies come back on the call they answer, never as events:
                // an answer arriving as an event is forged.
                AEDescriptor reply = aeserver::makeReplyEvent(state->event);
                aeserver::putErrorNumber(reply, aestatus::EventNotHandled, QString());
                state->answerWithBytes(reply.flatten());
                return;
            }
            const std::int32_t pid = aeEventServerSenderPID(*state->connection, state->message.service());
            state->event.putAttribute(kAESenderPIDAttribute, AEDescriptor::create(aetype::SInt32, &pid, sizeof pid));
            state->reply = aeserver::makeReplyEvent(state->event);
            aeserver::runHandler(state, true);
        });
        return true;
    }
};

} // namespace

AESuspendedEvent::AESuspendedEvent(std::shared_ptr<State> state) : m_state(std::move(state)) {}

AESuspendedEvent::~AESuspendedEvent()
{
    if (m_state && !m_state->answered) {
        AEDescriptor reply = m_state->reply;
        aeserver::putErrorNumber(reply, aestatus::EventFailed, QStringLiteral("The event was dropped unanswered."));
        m_state->answerWithBytes(reply.flatten());
    }
}

const AEDescriptor& AESuspendedEvent::event() const { return m_state->event; }
const AEDescriptor& AESuspendedEvent::reply() const { return m_state->reply; }

void AESuspendedEvent::resume(const AEDescriptor& reply)
{
    m_state->answerWithBytes(reply.flatten());
}

void AESuspendedEvent::resumeWithRawBytesForTesting(const QByteArray& bytes)
{
    m_state->answerWithBytes(bytes);
}

void AESuspendedEvent::abandonForTesting()
{
    m_state->answered = true;
}

bool AEEventServer::start(const QString& bundleIdentifier, FourCharCode signature)
{
    AEEventServerState& state = aeEventServerState();
    if (state.serving)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcAppleEvents) << "No session bus: Apple events cannot be received";
        return false;
    }
    static AEEventServerObject object;
    if (!bus.registerVirtualObject(QLatin1String(aebus::ObjectPath), &object, QDBusConnection::SingleNode)) {
        qCWarning(lcAppleEvents) << "Cannot serve Apple events at" << aebus::ObjectPath;
        return false;
    }
    // The bundle identifier's name comes last: who sees it owned may use every address.
    const QString pidName = aebus::busNameForProcessID(static_cast<std::int32_t>(::getpid()));
    bus.registerService(pidName);
    const QString signatureName = signature != FourCharCode() ? aebus::busNameForSignature(signature) : QString();
    if (!signatureName.isEmpty())
        bus.registerService(signatureName);  // the first process of a signature keeps it
    const QString name = aebus::busNameForBundleIdentifier(bundleIdentifier);
    if (!bundleIdentifier.isEmpty() && !bus.registerService(name)) {
        qCWarning(lcAppleEvents) << "The bus name" << name << "is taken:" << bus.lastError().message();
        bus.unregisterService(pidName);
        if (!signatureName.isEmpty())
            bus.unregisterService(signatureName);
        bus.unregisterObject(QLatin1String(aebus::ObjectPath));
        return false;
    }
    state.serving = true;
    return true;
}

bool AEEventServer::startForMainBundle()
{
    const auto bundle = Bundle::main();
    FourCharCode signature;
    const Value signatureValue = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleSignature"));
    if (signatureValue.isString()) {
        // '????' is the signature of a bundle that has none.
        if (auto code = FourCharCode::fromString(signatureValue.toString()); code && *code != fourCC("????"))
            signature = *code;
    }
    return start(bundle->bundleIdentifier(), signature);
}

bool AEEventServer::isServing()
{
    return aeEventServerState().serving;
}

void AEEventServer::installEventHandler(FourCharCode eventClass, FourCharCode eventID, Handler handler)
{
    AEEventServerState& state = aeEventServerState();
    std::lock_guard lock(state.mutex);
    state.handlers[{eventClass.value(), eventID.value()}] = std::move(handler);
}

void AEEventServer::removeEventHandler(FourCharCode eventClass, FourCharCode eventID)
{
    AEEventServerState& state = aeEventServerState();
    std::lock_guard lock(state.mutex);
    state.handlers.erase({eventClass.value(), eventID.value()});
}

void AEEventServer::setDispatcher(Dispatcher dispatcher)
{
    AEEventServerState& state = aeEventServerState();
    std::lock_guard lock(state.mutex);
    state.dispatcher = std::move(dispatcher);
}

std::unique_ptr<AESuspendedEvent> AEEventServer::holdCurrentEvent()
{
    if (!MainQueue::isMainThread() || !aeEventServerCurrent || aeEventServerCurrentSuspended)
        return nullptr;
    aeEventServerCurrentSuspended = true;
    return std::make_unique<AESuspendedEvent>(aeEventServerCurrent);
}

void AEEventServer::deliverHeldEvent(std::unique_ptr<AESuspendedEvent> event)
{
    if (!event)
        return;
    const std::shared_ptr<AESuspendedEvent::State> state = std::move(event->m_state);
    event.reset();
    if (state && !state->answered)
        aeserver::runHandler(state, true);
}

std::unique_ptr<AESuspendedEvent> AEEventServer::suspendCurrentEvent()
{
    if (!MainQueue::isMainThread() || !aeEventServerCurrent || !aeEventServerCurrent->wantsReply
        || aeEventServerCurrentSuspended)
        return nullptr;
    aeEventServerCurrentSuspended = true;
    return std::make_unique<AESuspendedEvent>(aeEventServerCurrent);
}

} // namespace platform
