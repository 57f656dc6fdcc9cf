#include "Platform/UI/ViewController.h"

#include "Platform/UI/ControllerLink_p.h"

#include "Platform/Foundation/Class.h"

#include <QtCore/QThread>
#include <QtWidgets/QWidget>

namespace platform {

namespace {
const char* const ViewControllerLinkName = "platform.ViewController";
using ViewControllerLink = detail::ControllerLink<ViewController>;
} // namespace

const Class& ViewController::staticClass()
{
    static const Class cls(ClassBuilder<ViewController>(QStringLiteral("ViewController"))
                               .attribute<&ViewController::representedObject, &ViewController::setRepresentedObject>(
                                   QStringLiteral("representedObject"))
                               // The setter tells observers itself, so that key paths through
                               // "representedObject" follow the object a pane shows.
                               .manualNotification(QStringLiteral("representedObject")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ViewController);

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    releaseView();
}

QWidget* ViewController::view()
{
    if (!m_view)
        loadView();
    return m_view.data();
}

void ViewController::loadView()
{
    setView(new QWidget);
}

void ViewController::setView(QWidget* view)
{
    if (view == m_view)
        return;
    releaseView();
    m_view = view;
    if (view)
        m_link.store(new ViewControllerLink(view, this, ViewControllerLinkName));
}

void ViewController::releaseView()
{
    QWidget* old = m_view.data();
    if (!old)
        return;
    m_view.clear();
    if (old->thread() != QThread::currentThread()) {
        // A pane can be let go of last on a worker (one that held it while
        // telling its observers of a change). Widgets, and the style
        // animations and timers they own, must go on their own thread: the
        // view goes there, and until then names no controller.
        if (ViewControllerLink* link = m_link.exchange(nullptr))
            link->detach();
        QMetaObject::invokeMethod(old, [old] { delete old; }, Qt::QueuedConnection);
        return;
    }
    m_link.store(nullptr);
    ViewControllerLink::remove(old, this, ViewControllerLinkName);
    delete old;
}

void ViewController::setRepresentedObject(const Value& object)
{
    assignObserved(m_representedObject, object, QStringLiteral("representedObject"));
}

QWidget* ViewController::window() const
{
    if (!m_view || !m_view->parentWidget())
        return nullptr;
    return m_view->window();
}

ViewController* ViewController::owningViewController(const QWidget* view)
{
    ViewControllerLink* link = ViewControllerLink::find(view, ViewControllerLinkName);
    return link ? link->controller() : nullptr;
}

void ViewController::didDisplayErrorWithRecovery(bool, const ErrorPtr&)
{
}

} // namespace platform
