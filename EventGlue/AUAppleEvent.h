#pragma once

// AUAppleEvent: an Apple event ('aevt') as a descriptor object: its
// parameters and attributes as descriptor objects, and the ways to send it.
//
//   send(), sendWithMode(mode, timeout)  wait for the reply (or send without
//       one); transport failures throw platform::Exception
//   sendWithMode(mode, timeout, &error)  never throws for a send failure;
//       time-outs (-1712) and broken connections (-609) are tried again up to
//       the user default "AESendRetry" more times
//   sendAsyncWithDelegate(...)           the reply reaches the delegate's
//       selector (reply event, context) on the main thread
//   sendAsyncWithCompletionHandler(...)  the reply reaches the block on a
//       thread of the default global queue
//
// A reply that carries 'errn' is no send failure: read replyError().
//
// Pending asynchronous replies wait in one table keyed by the request's return
// ID. A reply is matched to its request by the call that carried it, not by
// the return ID the answering process wrote, so a reply that names another ID
// (or a forged one) takes no one else's place and leaves no entry behind. An entry
// goes when its reply is handed over, when the send failed at once, when it is
// cancelled (cancelEventWithReturnID), and when the reply cannot come (time-out,
// the peer left): then the waiter gets, once, a reply whose 'errn' says why.
// So the table never grows for the life of the process.
//
// Return IDs: a process-wide signed 16-bit counter starting at 1, advanced
// atomically; after 32767 it wraps to -32768, skipping IDs still pending.
//
// Threads: events may be built on one thread and sent on another; any number
// of threads may send at once.

#include "EventGlue/AUDescriptor.h"

#include "Platform/Foundation/Error.h"

#include <functional>
#include <mutex>

class AUAddress;

class AUAppleEvent : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AUAppleEvent, AUDescriptor, AUDescriptorClass)
public:
    using CompletionHandler = std::function<void(std::shared_ptr<AUAppleEvent> reply)>;

    static constexpr std::int32_t kNoReplyMode = 1;
    static constexpr std::int32_t kQueueReplyMode = 2;
    static constexpr std::int32_t kWaitReplyMode = 3;

    // 'core'/'getd' with '----' = object and, when given, 'rtyp' = desired type.
    static std::shared_ptr<AUAppleEvent> getDataEventToApp(const std::shared_ptr<AUAddress>& address,
                                                           const AUDescriptorPtr& object,
                                                           const AUDescriptorPtr& desiredType = nullptr);
    // 'core'/'setd' with '----' = object, 'data' = data.
    static std::shared_ptr<AUAppleEvent> setDataEventToApp(const std::shared_ptr<AUAddress>& address,
                                                           const AUDescriptorPtr& object, const AUDescriptorPtr& data);
    // 'core'/'cnte' with '----' = container (the application when null), 'kocl' = class.
    static std::shared_ptr<AUAppleEvent> countEventToApp(const std::shared_ptr<AUAddress>& address,
                                                         const AUDescriptorPtr& container,
                                                         platform::FourCharCode classToCount);

    // The pending entry goes; a reply that arrives later is dropped.
    static void cancelEventWithReturnID(std::int16_t returnID);
    // Entries waiting in the pending-reply table.
    static std::size_t pendingReplyCount();
    // For tests of the wrap: the next return ID to hand out.
    static void setNextReturnIDForTesting(std::int16_t returnID);

    // A new event with the next return ID; a null target throws.
    AUAppleEvent(platform::FourCharCode eventClass, platform::FourCharCode eventID,
                 const std::shared_ptr<AUAddress>& targetAddress);
    // initWithAEDesc: (takes the raw event as it is).
    explicit AUAppleEvent(platform::AEDescriptor descriptor);

    void setParameter(const AUDescriptorPtr& descriptor, platform::FourCharCode keyword);
    AUDescriptorPtr parameterForKeyword(platform::FourCharCode keyword) const;
    void setAttribute(const AUDescriptorPtr& descriptor, platform::FourCharCode keyword);
    AUDescriptorPtr attributeForKeyword(platform::FourCharCode keyword) const;
    AUDescriptorPtr directObject() const;
    AUDescriptorPtr reply() const;
    AUDescriptorPtr address() const;
    std::int16_t returnID() const;

    std::shared_ptr<AUAppleEvent> send();
    void sendNoReply();
    std::shared_ptr<AUAppleEvent> sendWithMode(std::int32_t sendMode, std::int64_t timeout);
    std::shared_ptr<AUAppleEvent> sendWithMode(std::int32_t sendMode, std::int64_t timeout, platform::ErrorPtr* error);

    // The delegate performs `selector` (two arguments: the reply event and the
    // context) on the main thread. Returns whether the event was sent.
    bool sendAsyncWithDelegate(const std::shared_ptr<platform::Object>& delegate, const QString& selector,
                               const platform::Value& contextInfo, platform::ErrorPtr* error = nullptr);
    // The return ID under which the reply can be cancelled.
    std::int16_t sendAsyncWithCompletionHandler(CompletionHandler handler, platform::ErrorPtr* error);

    std::int32_t replyErr() const;
    QString replyErrorString() const;
    platform::ErrorPtr replyError() const;

    AUDescriptorPtr coerceToAppleEvent() const override;
    QString description() const override;

private:
    // Hands the reply to what waits for send number `send`, made under that return ID.
    static void deliverReply(std::int16_t requestReturnID, std::uint64_t send, const platform::AEDescriptor& answer);
    void callAsyncCompletionHandler(const std::shared_ptr<AUAppleEvent>& reply) const;

    mutable std::mutex m_handlerMutex;
    CompletionHandler m_asyncCompletionHandler;
};
