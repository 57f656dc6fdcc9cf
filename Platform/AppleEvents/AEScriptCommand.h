#pragma once

// AEScriptCommand: the scripting command that an incoming Apple event
// carries, as the application's scripting code sees it. The code reads the
// event's parameters and answers with a result, a script error (number and
// text), or both; or it suspends the command, returns at once, and resumes it
// later, once what it waits for has happened, so that the main thread keeps
// running meanwhile.
//
// handler() turns a function that performs commands into an AEEventServer
// handler: the function gets a new command for each event and gives the
// result, which answers the event unless the command was suspended; a
// suspended command answers when resumed, with the result given then and the
// script error set by then.
//
// Threads: made, performed and suspended on the main thread (inside the
// handler); the script error and resumeExecution() from any thread, one at a
// time.

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AEEventServer.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

// Values as scripts send and receive them: text as 'utxt', integers as
// 'long' when they fit, else 'comp'. Reading coerces; none when the
// descriptor does not coerce.
AEDescriptor aeTextDescriptor(const QString& text);
std::optional<QString> aeTextValue(const AEDescriptor& descriptor);
AEDescriptor aeIntegerDescriptor(std::int64_t value);
std::optional<std::int64_t> aeIntegerValue(const AEDescriptor& descriptor);

class AEScriptCommand
{
public:
    using Performer = std::function<AEDescriptor(const std::shared_ptr<AEScriptCommand>& command)>;

    explicit AEScriptCommand(const AEDescriptor& event);
    ~AEScriptCommand();
    AEScriptCommand(const AEScriptCommand&) = delete;
    AEScriptCommand& operator=(const AEScriptCommand&) = delete;

    // An event server handler that performs each event's command.
    static AEEventServer::Handler handler(Performer perform);

    const AEDescriptor& event() const { return m_event; }
    // The parameter of that key; the null descriptor when absent.
    AEDescriptor parameter(FourCharCode key) const;
    // '----'.
    AEDescriptor directParameter() const;

    // 0 for none. An error number without text answers with the number only.
    void setScriptErrorNumber(AEStatus number);
    AEStatus scriptErrorNumber() const;
    void setScriptErrorString(const QString& text);
    QString scriptErrorString() const;

    // Inside the handler only: the event is answered by resumeExecution()
    // instead of by the handler's result. An event that wants no reply is
    // suspended all the same, and resuming it answers nothing.
    void suspendExecution();
    bool isSuspended() const;
    // Answers a suspended command with `result` (the null descriptor: none)
    // and the script error; later calls, and calls on a command that is not
    // suspended, do nothing.
    void resumeExecutionWithResult(const AEDescriptor& result);

    // Fills the reply of a command that was not suspended.
    void fillReply(const AEDescriptor& result, AEDescriptor& reply) const;

private:
    const AEDescriptor m_event;
    mutable std::mutex m_mutex;
    AEStatus m_errorNumber = 0;
    QString m_errorString;
    bool m_suspended = false;
    std::unique_ptr<AESuspendedEvent> m_suspendedEvent;
};

} // namespace platform
