#include "ViewControllerTestPanes.h"

#include "Platform/Foundation/Class.h"

#include <stdexcept>

namespace vctest {

QStringList journal;

const platform::Class& Pane::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Pane>(QStringLiteral("VCTestPane"))
                                         .attribute<&Pane::zoomValue, &Pane::setZoomValue>(QStringLiteral("zoomValue"))
                                         .attribute<&Pane::viewMode, &Pane::setViewMode>(QStringLiteral("viewMode"))
                                         .attribute<&Pane::title, &Pane::setTitle>(QStringLiteral("title"))
                                         .method<&Pane::setTitle>(QStringLiteral("setTitle:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(Pane);

Pane::Pane(const std::shared_ptr<ZRWindowController>& windowController, QString name)
    : ZRViewController(windowController)
    , m_name(std::move(name))
{
}

void Pane::setTitle(const QString& title)
{
    if (auto recorder = prepareUndoWithTargetKey(QStringLiteral("self")))
        recorder->send(QStringLiteral("setTitle:"), {platform::Value(m_title)});
    m_title = title;
}

QStringList Pane::viewStatePropertyKeyPaths() const
{
    return {QStringLiteral("zoomValue"), QStringLiteral("viewMode")};
}

bool Pane::shouldIncludeViewStateForSubcontrollerKey(const QString& key) const
{
    return !excludedKeys.contains(key);
}

std::shared_ptr<platform::Object> Pane::forwardingTargetForKey(const QString& key)
{
    if (key == QLatin1String("self"))
        return shared_from_this();
    return ZRViewController::forwardingTargetForKey(key);
}

void Pane::subcontrollerViewStateDidChange(ZRViewController& child)
{
    heardReports.append(child.keyInSupercontroller());
    journal.append(m_name + QStringLiteral(" heard ") + child.keyInSupercontroller());
    if (throwOnReport)
        throw std::runtime_error("the owner could not store the state");
    ZRViewController::subcontrollerViewStateDidChange(child);
}

void Pane::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    journal.append(m_name + QStringLiteral(" zr_viewDidLoad"));
}

void Pane::setupObservations()
{
    ZRViewController::setupObservations();
    journal.append(m_name + QStringLiteral(" setupObservations"));
}

platform::ValueDictionary propertiesOf(const platform::ValueDictionary& state)
{
    const auto found = state.find(QStringLiteral("ZRViewStateProperties"));
    return found == state.end() ? platform::ValueDictionary() : found->second.dictionary();
}

platform::ValueDictionary stateWithProperties(const platform::ValueDictionary& properties,
                                              const platform::ValueDictionary& more)
{
    platform::ValueDictionary state = more;
    state[QStringLiteral("ZRViewStateProperties")] = platform::Value(properties);
    return state;
}

} // namespace vctest
