#pragma once

// The platform's window controller: a responder that owns a window (a
// top-level widget, made on first request) and follows the window in the
// responder chain, right after the window itself. The panes of the window
// come after it, threaded by setNextResponder() (the program's window
// controller does that).
//
// The controller registers itself with its window, so that the chain finds
// it from the window; it deletes the window when it goes. Main thread.

#include "Platform/UI/Responder.h"

#include <QtCore/QPointer>

class QWidget;

namespace platform {

class WindowController : public Responder
{
    PLATFORM_OBJECT(WindowController, Responder)

public:
    explicit WindowController(QWidget* window = nullptr);
    ~WindowController() override;

    // The window, made by loadWindow() on first request; windowDidLoad()
    // runs once it is there.
    QWidget* window();
    bool isWindowLoaded() const { return !m_window.isNull(); }
    // Makes `window` this controller's window (owned); a previous one is
    // released from the controller but not deleted.
    void setWindow(QWidget* window);

    // Shows the window and makes it the key window.
    void showWindow();

    // The controller registered with `window`; null for any other widget.
    static WindowController* forWindow(const QWidget* window);

protected:
    // Makes the window; the base makes none. Overrides call setWindow().
    virtual void loadWindow();
    virtual void windowDidLoad();

private:
    void releaseWindow();

    QPointer<QWidget> m_window;
};

} // namespace platform
