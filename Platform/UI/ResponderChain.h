#pragma once

// The responder chain of a window, in the order actions look for a taker:
//
// 1. the focus widget of the window (the window itself when nothing inside
//    it has the focus) and its ancestors up to the window, each through the
//    responder it names: itself when it is a platform::Object, else the view
//    controller that owns it as its view; widgets naming none are skipped;
// 2. the window's window controller, then the responders after it
//    (nextResponder(): the panes, in the order the window controller threads
//    them);
// 3. the application, then the application's delegate.
//
// No responder appears twice. Without a window the chain is the application
// and its delegate. Main thread.

#include <QtCore/QString>

#include <memory>
#include <vector>

class QWidget;

namespace platform {

class Object;

// The responder a widget names; null when it names none.
Object* responderOfWidget(QWidget* widget);

class ResponderChain
{
public:
    explicit ResponderChain(QWidget* window);

    const std::vector<Object*>& responders() const { return m_responders; }
    // The first responder of the chain that answers `action`; null when none.
    Object* firstResponderTo(const QString& action) const;

private:
    std::vector<Object*> m_responders;
    // Responders reached through shared links stay alive while the chain is used.
    std::vector<std::shared_ptr<Object>> m_kept;
};

} // namespace platform
