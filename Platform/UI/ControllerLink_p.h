#pragma once

// A child object of a widget naming the controller that owns the widget (a
// view controller's view, a window controller's window). It goes with the
// widget; the controller removes it when it lets the widget go.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>

namespace platform::detail {

template <class Controller>
class ControllerLink : public QObject
{
public:
    ControllerLink(QObject* widget, Controller* controller, const char* name)
        : QObject(widget)
        , m_controller(controller)
    {
        setObjectName(QString::fromLatin1(name));
    }
    Controller* controller() const { return m_controller.load(); }
    // Names no controller from now on (any thread).
    void detach() { m_controller.store(nullptr); }

    static ControllerLink* find(const QObject* widget, const char* name)
    {
        if (!widget)
            return nullptr;
        for (QObject* child : widget->children())
            if (child->objectName() == QLatin1String(name))
                if (auto* link = dynamic_cast<ControllerLink*>(child))
                    return link;
        return nullptr;
    }

    static void remove(const QObject* widget, const Controller* controller, const char* name)
    {
        if (ControllerLink* link = find(widget, name); link && link->controller() == controller)
            delete link;
    }

private:
    std::atomic<Controller*> m_controller;
};

} // namespace platform::detail
