#include "Platform/UI/WindowController.h"

#include "Platform/UI/ControllerLink_p.h"

#include "Platform/Foundation/Class.h"

#include <QtWidgets/QWidget>

namespace platform {

namespace {
const char* const WindowControllerLinkName = "platform.WindowController";
using WindowControllerLink = detail::ControllerLink<WindowController>;
} // namespace

const Class& WindowController::staticClass()
{
    static const Class cls(ClassBuilder<WindowController>(QStringLiteral("WindowController")));
    return cls;
}
PLATFORM_REGISTER_CLASS(WindowController);

WindowController::WindowController(QWidget* window)
{
    if (window)
        setWindow(window);
}

WindowController::~WindowController()
{
    if (QWidget* window = m_window.data()) {
        releaseWindow();
        if (!window->parent())
            delete window;
    }
}

QWidget* WindowController::window()
{
    if (!m_window) {
        loadWindow();
        if (m_window)
            windowDidLoad();
    }
    return m_window.data();
}

void WindowController::setWindow(QWidget* window)
{
    if (window == m_window)
        return;
    releaseWindow();
    m_window = window;
    if (window)
        new WindowControllerLink(window, this, WindowControllerLinkName);
}

void WindowController::releaseWindow()
{
    if (QWidget* old = m_window.data()) {
        m_window.clear();
        WindowControllerLink::remove(old, this, WindowControllerLinkName);
    }
}

void WindowController::showWindow()
{
    if (QWidget* w = window()) {
        w->show();
        w->raise();
        w->activateWindow();
    }
}

WindowController* WindowController::forWindow(const QWidget* window)
{
    WindowControllerLink* link = WindowControllerLink::find(window, WindowControllerLinkName);
    return link ? link->controller() : nullptr;
}

void WindowController::loadWindow()
{
}

void WindowController::windowDidLoad()
{
}

} // namespace platform
