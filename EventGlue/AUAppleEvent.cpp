#include "EventGlue/AUAppleEvent.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUType.h"
#include "EventGlue/EventGlueStrings.h"

#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PerformSelector.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLog.h"

#include <cstring>
#include <unordered_map>
#include <variant>

namespace {

constexpr auto auAppleEventErrorNumber = platform::fourCC("errn");
constexpr auto auAppleEventErrorString = platform::fourCC("errs");

struct AUAppleEventDelegateRecord {
    std::shared_ptr<platform::Object> delegate;
    QString selector;
    platform::Value contextInfo;
};

using AUAppleEventPendingEntry = std::variant<AUAppleEventDelegateRecord, std::shared_ptr<AUAppleEvent>>;

// A waiting send: what gets the reply, and which send it was, so that a late
// reply to an earlier send under the same return ID reaches no one.
struct AUAppleEventPending {
    std::uint64_t send = 0;
    AUAppleEventPendingEntry entry;
};

// The return-ID counter and the pending-reply table, one lock for both.
struct AUAppleEventState {
    std::mutex mutex;
    std::int16_t nextReturnID = 1;
    std::unordered_map<std::int16_t, AUAppleEventPending> pending;
    std::uint64_t nextSend = 1;
};

AUAppleEventState& auAppleEventState()
{
    static auto* state = new AUAppleEventState;  // used by threads that may outlive static destruction
    return *state;
}

std::int16_t auAppleEventTakeReturnID()
{
    AUAppleEventState& state = auAppleEventState();
    std::lock_guard lock(state.mutex);
    // At most 65536 tries: a table holding every ID is not reachable in practice.
    for (int tries = 0; tries < 65536; ++tries) {
        const std::int16_t id = state.nextReturnID;
        state.nextReturnID = id == INT16_MAX ? INT16_MIN : std::int16_t(id + 1);
        if (!state.pending.contains(id))
            return id;
    }
    platform::Exception::raise(platform::Exception::InternalInconsistency,
                               QStringLiteral("Every Apple event return ID is pending"));
}

// Puts what waits for the reply under the return ID; the number of the send.
std::uint64_t auAppleEventAddEntry(std::int16_t returnID, AUAppleEventPendingEntry entry)
{
    AUAppleEventState& state = auAppleEventState();
    std::lock_guard lock(state.mutex);
    const std::uint64_t send = state.nextSend++;
    state.pending.insert_or_assign(returnID, AUAppleEventPending{send, std::move(entry)});
    return send;
}

// Takes the entry of the return ID; with `send`, only when it is that send's.
std::optional<AUAppleEventPendingEntry> auAppleEventTakeEntry(std::int16_t returnID,
                                                              std::optional<std::uint64_t> send = std::nullopt)
{
    AUAppleEventState& state = auAppleEventState();
    std::lock_guard lock(state.mutex);
    auto found = state.pending.find(returnID);
    if (found == state.pending.end() || (send && found->second.send != *send))
        return std::nullopt;
    AUAppleEventPendingEntry entry = std::move(found->second.entry);
    state.pending.erase(found);
    return entry;
}

platform::ErrorPtr auAppleEventAsyncError(platform::AEStatus status, const AUAppleEvent& event)
{
    return carbonError(status, EventGlueLocalizedString(QStringLiteral("Async Apple event returned error %d (%@)"),
                                                        QStringLiteral("Error when sending async Apple event"),
                                                        status, event.description()));
}

} // namespace

const AUDescriptorClass& AUAppleEvent::staticClass()
{
    static const AUDescriptorClassFor<AUAppleEvent> cls(
        platform::ClassBuilder<AUAppleEvent>(QStringLiteral("AUAppleEvent")));
    return cls;
}

std::shared_ptr<AUAppleEvent> AUAppleEvent::getDataEventToApp(const std::shared_ptr<AUAddress>& address,
                                                              const AUDescriptorPtr& object,
                                                              const AUDescriptorPtr& desiredType)
{
    auto event = std::make_shared<AUAppleEvent>(platform::fourCC("core"), platform::fourCC("getd"), address);
    event->setParameter(object, platform::aetype::KeyDirectObject);
    event->setParameter(desiredType, platform::fourCC("rtyp"));
    return event;
}

std::shared_ptr<AUAppleEvent> AUAppleEvent::setDataEventToApp(const std::shared_ptr<AUAddress>& address,
                                                              const AUDescriptorPtr& object,
                                                              const AUDescriptorPtr& data)
{
    auto event = std::make_shared<AUAppleEvent>(platform::fourCC("core"), platform::fourCC("setd"), address);
    event->setParameter(object, platform::aetype::KeyDirectObject);
    event->setParameter(data, platform::fourCC("data"));
    return event;
}

std::shared_ptr<AUAppleEvent> AUAppleEvent::countEventToApp(const std::shared_ptr<AUAddress>& address,
                                                            const AUDescriptorPtr& container,
                                                            platform::FourCharCode classToCount)
{
    auto event = std::make_shared<AUAppleEvent>(platform::fourCC("core"), platform::fourCC("cnte"), address);
    event->setParameter(container ? container : nullDescriptor(), platform::aetype::KeyDirectObject);
    event->setParameter(AUType::typeWithType(classToCount), platform::fourCC("kocl"));
    return event;
}

void AUAppleEvent::cancelEventWithReturnID(std::int16_t returnID)
{
    auAppleEventTakeEntry(returnID);
}

std::size_t AUAppleEvent::pendingReplyCount()
{
    AUAppleEventState& state = auAppleEventState();
    std::lock_guard lock(state.mutex);
    return state.pending.size();
}

void AUAppleEvent::setNextReturnIDForTesting(std::int16_t returnID)
{
    AUAppleEventState& state = auAppleEventState();
    std::lock_guard lock(state.mutex);
    state.nextReturnID = returnID;
}

void AUAppleEvent::deliverReply(std::int16_t requestReturnID, std::uint64_t send, const platform::AEDescriptor& answer)
{
    // The waiter is found by the request the reply answers, never by the
    // return ID the answering process wrote into it.
    auto entry = auAppleEventTakeEntry(requestReturnID, send);
    if (!entry)
        return;  // cancelled
    auto reply = std::dynamic_pointer_cast<AUAppleEvent>(descriptorWithAEDesc(answer)->coerceToAppleEvent());
    if (!reply)
        reply = std::make_shared<AUAppleEvent>(answer);
    ZRLogWithKey(QStringLiteral("apple_events"), QStringLiteral("Reply async: %@"), reply);
    if (auto* record = std::get_if<AUAppleEventDelegateRecord>(&*entry)) {
        platform::performSelector(platform::Value(record->delegate), record->selector,
                                  {platform::Value(std::shared_ptr<platform::Object>(reply)), record->contextInfo});
        return;
    }
    std::get<std::shared_ptr<AUAppleEvent>>(*entry)->callAsyncCompletionHandler(reply);
}

void AUAppleEvent::callAsyncCompletionHandler(const std::shared_ptr<AUAppleEvent>& reply) const
{
    CompletionHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        handler = m_asyncCompletionHandler;
    }
    if (handler)
        handler(reply);
}

AUAppleEvent::AUAppleEvent(platform::FourCharCode eventClass, platform::FourCharCode eventID,
                           const std::shared_ptr<AUAddress>& targetAddress)
    : AUDescriptor(platform::AEDescriptor())
{
    if (!targetAddress)
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            QStringLiteral("Tried to create Apple event with nil address ('%1'/'%2')")
                .arg(eventClass.toString(), eventID.toString()));
    m_descriptor = platform::AEDescriptor::createAppleEvent(eventClass, eventID, targetAddress->descriptor(),
                                                            auAppleEventTakeReturnID(), 0);
}

AUAppleEvent::AUAppleEvent(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor)) {}

void AUAppleEvent::setParameter(const AUDescriptorPtr& descriptor, platform::FourCharCode keyword)
{
    if (!descriptor)
        return;
    if (const auto status = m_descriptor.putKeyedItem(keyword, descriptor->descriptor()); status != 0)
        AURaiseStatusFailure("AEPutParamDesc", status);
}

AUDescriptorPtr AUAppleEvent::parameterForKeyword(platform::FourCharCode keyword) const
{
    platform::AEDescriptor value;
    const auto status = m_descriptor.keyedItem(keyword, platform::aetype::Wildcard, value);
    if (status == platform::aestatus::DescriptorNotFound)
        return nullptr;
    if (status != 0)
        AURaiseStatusFailure("AEGetParamDesc", status);
    return descriptorWithAEDesc(value);
}

void AUAppleEvent::setAttribute(const AUDescriptorPtr& descriptor, platform::FourCharCode keyword)
{
    if (!descriptor)
        return;
    if (const auto status = m_descriptor.putAttribute(keyword, descriptor->descriptor()); status != 0)
        AURaiseStatusFailure("AEPutAttributeDesc", status);
}

AUDescriptorPtr AUAppleEvent::attributeForKeyword(platform::FourCharCode keyword) const
{
    platform::AEDescriptor value;
    const auto status = m_descriptor.attribute(keyword, platform::aetype::Wildcard, value);
    if (status == platform::aestatus::DescriptorNotFound)
        return nullptr;
    if (status != 0)
        AURaiseStatusFailure("AEGetAttributeDesc", status);
    return descriptorWithAEDesc(value);
}

AUDescriptorPtr AUAppleEvent::directObject() const { return parameterForKeyword(platform::aetype::KeyDirectObject); }
AUDescriptorPtr AUAppleEvent::reply() const { return parameterForKeyword(platform::aetype::KeyDirectObject); }
AUDescriptorPtr AUAppleEvent::address() const { return attributeForKeyword(platform::aetype::KeyAddress); }

std::int16_t AUAppleEvent::returnID() const
{
    platform::AEDescriptor value;
    std::int16_t id = 0;
    if (m_descriptor.attribute(platform::aetype::KeyReturnID, platform::aetype::SInt16, value) == 0)
        value.getData(&id, sizeof id);
    return id;
}

std::shared_ptr<AUAppleEvent> AUAppleEvent::send()
{
    return sendWithMode(kWaitReplyMode, platform::kAEDefaultTimeout);
}

void AUAppleEvent::sendNoReply()
{
    sendWithMode(kNoReplyMode, platform::kAEDefaultTimeout);
}

std::shared_ptr<AUAppleEvent> AUAppleEvent::sendWithMode(std::int32_t sendMode, std::int64_t timeout)
{
    platform::ErrorPtr error;
    auto reply = sendWithMode(sendMode, timeout, &error);
    if (!error)
        return reply;
    const auto code = error->code();
    if (code == platform::aestatus::ConnectionInvalid || code == platform::aestatus::TimedOut)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format("Apple event timed out (%@)", description()));
    if (code == platform::aestatus::ProcessNotFound)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format("Apple event failed, process not found (%@)", description()));
    AURaiseStatusFailure("AESend", platform::AEStatus(code));
}

std::shared_ptr<AUAppleEvent> AUAppleEvent::sendWithMode(std::int32_t sendMode, std::int64_t timeout,
                                                         platform::ErrorPtr* error)
{
    const std::int64_t retries =
        platform::UserDefaults::standardUserDefaults()->integerForKey(QStringLiteral("AESendRetry"));
    const auto self = std::static_pointer_cast<AUAppleEvent>(this->self());
    platform::AEDescriptor rawReply;
    platform::AEStatus status = 0;
    std::int64_t attempt = 0;
    do {
        ZRLogWithKey(QStringLiteral("apple_events"), QStringLiteral("Send %d: %@"), attempt, self);
        status = platform::AESendMessage(m_descriptor, &rawReply, sendMode, timeout);
        ++attempt;
    } while ((status == platform::aestatus::ConnectionInvalid || status == platform::aestatus::TimedOut)
             && attempt <= retries);

    std::shared_ptr<AUAppleEvent> reply;
    platform::ErrorPtr sendError;
    if (status != 0) {
        sendError = carbonError(status, ZRLocalizedStringWithDefaultValue(QStringLiteral("AUAppleEvent.sendError"),
                                                                          QStringLiteral("Apple event error %d"), status));
    } else if (rawReply.isAppleEvent()) {
        reply = std::dynamic_pointer_cast<AUAppleEvent>(descriptorWithAEDesc(rawReply)->coerceToAppleEvent());
    }
    ZRLogWithKey(QStringLiteral("apple_events"), QStringLiteral("Reply: %@"), reply);
    if (error)
        *error = sendError;
    return reply;
}

bool AUAppleEvent::sendAsyncWithDelegate(const std::shared_ptr<platform::Object>& delegate, const QString& selector,
                                         const platform::Value& contextInfo, platform::ErrorPtr* error)
{
    const auto self = std::static_pointer_cast<AUAppleEvent>(this->self());
    ZRLogWithKey(QStringLiteral("apple_events"), QStringLiteral("Send async: %@"), self);
    const std::int16_t id = returnID();
    const std::uint64_t send = auAppleEventAddEntry(id, AUAppleEventDelegateRecord{delegate, selector, contextInfo});
    platform::AEDescriptor unused;
    // The reply reaches the delegate by a call within this process, on the main thread.
    const platform::AEStatus status = platform::AESendMessage(
        m_descriptor, &unused, kQueueReplyMode, platform::kAEDefaultTimeout,
        [id, send](const platform::AEDescriptor& reply) {
            platform::MainQueue::async([id, send, reply] { AUAppleEvent::deliverReply(id, send, reply); });
        });
    if (status != 0) {
        auAppleEventTakeEntry(id, send);
        if (error)
            *error = auAppleEventAsyncError(status, *this);
        return false;
    }
    if (error)
        *error = nullptr;
    return true;
}

std::int16_t AUAppleEvent::sendAsyncWithCompletionHandler(CompletionHandler handler, platform::ErrorPtr* error)
{
    const std::int16_t id = returnID();
    {
        std::lock_guard lock(m_handlerMutex);
        m_asyncCompletionHandler = std::move(handler);
    }
    const auto self = std::static_pointer_cast<AUAppleEvent>(this->self());
    const std::uint64_t send = auAppleEventAddEntry(id, self);
    platform::AEDescriptor unused;
    const platform::AEStatus status = platform::AESendMessage(
        m_descriptor, &unused, kQueueReplyMode, platform::kAEDefaultTimeout,
        [id, send](const platform::AEDescriptor& reply) { AUAppleEvent::deliverReply(id, send, reply); });
    if (status != 0) {
        auAppleEventTakeEntry(id, send);
        if (error)
            *error = auAppleEventAsyncError(status, *this);
        return id;
    }
    if (error)
        *error = nullptr;
    return id;
}

std::int32_t AUAppleEvent::replyErr() const
{
    const AUDescriptorPtr number = parameterForKeyword(auAppleEventErrorNumber);
    const AUDescriptorPtr coerced = number ? number->coerceToLong() : nullptr;
    if (!coerced || coerced->dataSize() != 4)
        return 0;
    std::int32_t value = 0;
    coerced->getBytes(&value, sizeof value);
    return value;
}

QString AUAppleEvent::replyErrorString() const
{
    const AUDescriptorPtr text = parameterForKeyword(auAppleEventErrorString);
    const AUDescriptorPtr coerced = text ? text->coerceToString() : nullptr;
    if (!coerced)
        return QString();
    const QByteArray bytes = coerced->data();
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

platform::ErrorPtr AUAppleEvent::replyError() const
{
    const std::int32_t number = replyErr();
    if (number == 0)
        return nullptr;
    return carbonError(number, replyErrorString());
}

AUDescriptorPtr AUAppleEvent::coerceToAppleEvent() const
{
    return self();
}

QString AUAppleEvent::description() const
{
    AUDescriptorPtr returnIDDescriptor = attributeForKeyword(platform::aetype::KeyReturnID);
    return platform::format("%@/%@ (returnID %@, address %@) %@", attributeForKeyword(platform::aetype::KeyEventClass),
                            attributeForKeyword(platform::aetype::KeyEventID),
                            returnIDDescriptor ? returnIDDescriptor->objectValue() : platform::Value(),
                            attributeForKeyword(platform::aetype::KeyAddress), defaultDescription());
}
