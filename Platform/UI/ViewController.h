#pragma once

// The platform's view controller: a responder that owns a view (a widget
// tree made on first request) and holds a represented object. The program's
// panes derive from it.
//
// The controller registers itself as the owner of its view, so that a widget
// that is not itself a responder can name its pane (ResponderChain.h). The
// controller deletes its view when it goes (the view may be in a window by
// then; deleting takes it out). Main thread; a controller let go of last on
// another thread hands its view to the view's thread to be deleted.

#include "Platform/UI/Responder.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QPointer>

#include <atomic>

class QWidget;

namespace platform {

namespace detail {
template <class Controller>
class ControllerLink;
} // namespace detail

class ViewController : public Responder
{
    PLATFORM_OBJECT(ViewController, Responder)

public:
    ViewController();
    ~ViewController() override;

    // The view, loaded by loadView() on first request.
    QWidget* view();
    bool isViewLoaded() const { return !m_view.isNull(); }
    // Makes `view` this controller's view (owned), replacing and deleting any
    // previous one. Null unloads.
    virtual void setView(QWidget* view);

    // Observable ("representedObject"): observers are told of every assignment.
    Value representedObject() const { return m_representedObject; }
    virtual void setRepresentedObject(const Value& object);

    // The window the view is in: the view's top-level widget once the view
    // has been placed in one; null while the view is loaded but unplaced or
    // not loaded at all.
    QWidget* window() const;

    // The controller that registered `view` as its view; null for any other widget.
    static ViewController* owningViewController(const QWidget* view);

    // Called after an error shown on this controller's behalf has been
    // dismissed (displayError() of the interface library): whether recovery
    // succeeded, and the error. Does nothing; controllers override it to react.
    virtual void didDisplayErrorWithRecovery(bool didRecover, const ErrorPtr& contextInfo);

protected:
    // Makes the view; the base sets an empty widget. Overrides call setView().
    virtual void loadView();

private:
    void releaseView();

    QPointer<QWidget> m_view;
    std::atomic<detail::ControllerLink<ViewController>*> m_link{nullptr};
    Value m_representedObject;
};

} // namespace platform
