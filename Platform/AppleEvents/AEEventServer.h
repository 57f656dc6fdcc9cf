#pragma once

// AEEventServer: receives Apple events for this process over the session bus.
//
// start() claims the bus names of AEBusNames.h (bundle identifier, process id,
// signature) and serves events at the one object path. Each event runs the
// handler installed for its class and ID on the main thread; without one the
// reply carries 'errn' -1708. A handler fills the reply event (class 'aevt',
// ID 'ansr', the request's 'rtid') and may return a status, which goes into
// 'errn' unless the handler put one there itself. An exception that escapes a
// handler is caught, reported and answered with 'errn' -10000 and its reason
// in 'errs'. The event handed to a handler carries the sending process's id in
// the attribute 'spid' ('long'), taken from the bus, not from the sender.
// Answers ('aevt'/'ansr') are never taken from the bus: a reply comes back on
// the call it answers, so one sent as an event is forged and refused (-1708);
// the 'aevt'/'ansr' handler sees only this process's own queued replies.
// A reply that flattens to more than aebus::MaximumEventSize is answered
// with 'errn' -108 instead.
//
// A handler that has to wait for something else calls suspendCurrentEvent()
// and returns at once; the suspended event is answered when resume() is
// called, from any thread. A suspended event that is dropped unanswered is
// answered with -10000, so a sender never waits for a reply that cannot come.
//
// A program that must hold events until it is ready, or whose tests inject
// faults, sets a dispatcher: every event then goes to it instead of straight
// to its handler, and it runs the handler itself, answers, suspends, or holds
// the event (holdCurrentEvent) to run it later with deliverHeldEvent().
//
// Threads: start(), installEventHandler(), removeEventHandler() and
// setDispatcher() on the main thread; handlers and the dispatcher run there too.

#include "Platform/AppleEvents/AEDescriptor.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace platform {

inline constexpr FourCharCode kAESenderPIDAttribute = fourCC("spid");

// A suspended event: answer it once with resume(); dropping it unanswered
// answers -10000.
class AESuspendedEvent
{
    friend class AEEventServer;

public:
    struct State;
    explicit AESuspendedEvent(std::shared_ptr<State> state);
    ~AESuspendedEvent();
    AESuspendedEvent(const AESuspendedEvent&) = delete;
    AESuspendedEvent& operator=(const AESuspendedEvent&) = delete;

    const AEDescriptor& event() const;
    // The reply as the handler began it; fill it and pass it to resume().
    const AEDescriptor& reply() const;
    // Any thread; the first call answers, later ones do nothing.
    void resume(const AEDescriptor& reply);
    // Answers with bytes as they are; for tests of receivers of bad replies.
    void resumeWithRawBytesForTesting(const QByteArray& bytes);
    // Drops the event without answering (the sender times out); for tests.
    void abandonForTesting();

private:
    std::shared_ptr<State> m_state;
};

class AEEventServer
{
public:
    using Handler = std::function<AEStatus(const AEDescriptor& event, AEDescriptor& reply)>;

    AEEventServer() = delete;

    // Claims the names; false (and logged) when the bundle identifier's name is
    // taken or there is no session bus. `signature` 0 claims none.
    static bool start(const QString& bundleIdentifier, FourCharCode signature = FourCharCode());
    // The names of the main bundle ("CFBundleIdentifier", "CFBundleSignature").
    static bool startForMainBundle();
    static bool isServing();

    static void installEventHandler(FourCharCode eventClass, FourCharCode eventID, Handler handler);
    static void removeEventHandler(FourCharCode eventClass, FourCharCode eventID);

    // Called for every incoming event in place of its handler (empty when
    // none is installed: the dispatcher answers -1708 itself); this process's
    // own queued replies go straight to their handler.
    // Its status and reply are treated as a handler's. Null restores direct
    // dispatch.
    using Dispatcher = std::function<AEStatus(const AEDescriptor& event, AEDescriptor& reply, const Handler& handler)>;
    static void setDispatcher(Dispatcher dispatcher);
    // Inside a handler or the dispatcher: takes over the current event like
    // suspendCurrentEvent(), also one that wants no reply, so that
    // deliverHeldEvent() can run it later. Null outside a handler.
    static std::unique_ptr<AESuspendedEvent> holdCurrentEvent();
    // Runs a held event now, through the dispatcher and its handler, as though
    // it had just come; nothing when it has been answered. Main thread.
    static void deliverHeldEvent(std::unique_ptr<AESuspendedEvent> event);

    // Inside a handler: takes over the current event. The handler's reply and
    // status are then ignored. Null outside a handler or when the event wants
    // no reply.
    static std::unique_ptr<AESuspendedEvent> suspendCurrentEvent();
};

} // namespace platform
