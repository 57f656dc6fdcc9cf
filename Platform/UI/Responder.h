#pragma once

// An object that takes part in the responder chain without being a widget:
// window controllers, panes, the application. Widgets take part through the
// widget hierarchy instead (ResponderChain.h).
//
// A responder answers an action when its class's method table has the
// action's selector ("newLibrary:", one argument: the sender). The next
// responder is not owned: whoever builds the chain (the window controller)
// sets it again whenever the chain changes. Main thread.

#include "Platform/Foundation/Object.h"

#include <memory>

namespace platform {

class Responder : public Object
{
    PLATFORM_OBJECT(Responder, Object)

public:
    Responder();
    ~Responder() override;

    // The responder after this one, or null. Kept weakly: a responder that
    // goes away simply ends the chain there.
    std::shared_ptr<Responder> nextResponder() const { return m_nextResponder.lock(); }
    void setNextResponder(const std::shared_ptr<Responder>& next) { m_nextResponder = next; }

private:
    std::weak_ptr<Responder> m_nextResponder;
};

} // namespace platform
