#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <exception>

const platform::Class& ZRWindowController::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<ZRWindowController>(QStringLiteral("ZRWindowController")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRWindowController);

ZRWindowController::ZRWindowController(QWidget* window)
    : platform::WindowController(window)
    , m_observationManager(std::make_shared<ZRObservationManager>())
{
}

ZRWindowController::~ZRWindowController()
{
    try {
        m_observationManager->removeAllObservers();
    } catch (const std::exception& e) {
        platform::reportCaughtException(e, QStringLiteral("ZRWindowController teardown"));
    }
}

void ZRWindowController::windowDidLoad()
{
    platform::WindowController::windowDidLoad();
}

std::shared_ptr<ZRWindowController> ZRWindowController::sharedSelf()
{
    const std::shared_ptr<platform::Object> self = weak_from_this().lock();
    if (!self)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("%@ is not held in a shared pointer"), shortDescription()));
    return std::static_pointer_cast<ZRWindowController>(self);
}

std::vector<std::shared_ptr<ZRViewController>> ZRWindowController::subcontrollers() const
{
    std::vector<std::shared_ptr<ZRViewController>> panes;
    panes.reserve(m_subcontrollers.size());
    for (const auto& entry : m_subcontrollers)
        panes.push_back(entry.second);
    return panes;
}

std::shared_ptr<ZRViewController> ZRWindowController::subcontrollerForKey(const QString& key) const
{
    const auto found = m_subcontrollers.find(key);
    return found == m_subcontrollers.end() ? nullptr : found->second;
}

void ZRWindowController::addSubcontroller(const std::shared_ptr<ZRViewController>& pane, const QString& key)
{
    if (key.isEmpty())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("Tried to add subcontroller %@ with nil key"),
                                                    platform::Value(std::static_pointer_cast<platform::Object>(pane))));
    PLATFORM_ASSERT(pane != nullptr);
    const std::shared_ptr<ZRWindowController> self = sharedSelf();
    // The caller's pointer may be the one held under the key.
    const std::shared_ptr<ZRViewController> kept = pane;
    removeSubcontrollerForKey(key);
    m_subcontrollers[key] = kept;
    kept->setWindowController(self);
    kept->m_keyInSupercontroller = key;
    patchResponderChain();
}

void ZRWindowController::removeSubcontrollerForKey(const QString& key)
{
    if (key.isEmpty())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to remove subcontroller with nil key"));
    const auto found = m_subcontrollers.find(key);
    if (found != m_subcontrollers.end()) {
        const std::shared_ptr<ZRViewController> pane = found->second;
        m_subcontrollers.erase(found);
        pane->setWindowController(nullptr);
        pane->m_keyInSupercontroller = QString();
        // The chain must no longer lead to the pane: with no pane left the
        // controller leads nowhere (a rebuild changes nothing then).
        if (m_subcontrollers.empty())
            setNextResponder(nullptr);
    }
    patchResponderChain();
}

void ZRWindowController::patchResponderChain()
{
    if (m_subcontrollers.empty())
        return;
    std::vector<std::shared_ptr<ZRViewController>> chain;
    for (const auto& entry : m_subcontrollers) {
        chain.push_back(entry.second);
        const auto below = entry.second->descendants();
        chain.insert(chain.end(), below.begin(), below.end());
    }
    setNextResponder(chain.front());
    for (std::size_t i = 0; i < chain.size(); ++i)
        chain[i]->setNextResponder(i + 1 < chain.size() ? chain[i + 1] : nullptr);
}
