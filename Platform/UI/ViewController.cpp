#include "Platform/UI/ViewController.h"

#include "Platform/UI/ControllerLink_p.h"

#include "Platform/Foundation/Class.h"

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
        new ViewControllerLink(view, this, ViewControllerLinkName);
}

void ViewController::releaseView()
{
    if (QWidget* old = m_view.data()) {
        m_view.clear();
        ViewControllerLink::remove(old, this, ViewControllerLinkName);
        delete old;
    }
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
