#include "Platform/UI/ResponderChain.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/WindowController.h"

#include <QtWidgets/QWidget>

#include <algorithm>

namespace platform {

Object* responderOfWidget(QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (auto* object = dynamic_cast<Object*>(widget))
        return object;
    return ViewController::owningViewController(widget);
}

ResponderChain::ResponderChain(QWidget* window)
{
    auto append = [this](Object* responder) {
        if (responder && std::find(m_responders.begin(), m_responders.end(), responder) == m_responders.end())
            m_responders.push_back(responder);
    };

    if (window) {
        window = window->window();
        QWidget* focus = window->focusWidget();
        QWidget* start = focus && (focus == window || window->isAncestorOf(focus)) ? focus : window;
        for (QWidget* widget = start; widget; widget = widget->parentWidget()) {
            append(responderOfWidget(widget));
            if (widget->isWindow())
                break;
        }
        if (WindowController* controller = WindowController::forWindow(window)) {
            append(controller);
            // The panes after it; a link that loops back ends the walk.
            std::vector<const Responder*> threaded{controller};
            for (auto next = controller->nextResponder(); next; next = next->nextResponder()) {
                if (std::find(threaded.begin(), threaded.end(), next.get()) != threaded.end())
                    break;
                threaded.push_back(next.get());
                m_kept.push_back(next);
                append(next.get());
            }
        }
    }
    Application& application = Application::shared();
    append(&application);
    if (auto delegate = application.delegate()) {
        m_kept.push_back(delegate);
        append(delegate.get());
    }
}

Object* ResponderChain::firstResponderTo(const QString& action) const
{
    for (Object* responder : m_responders)
        if (responder->respondsToSelector(action))
            return responder;
    return nullptr;
}

} // namespace platform
