#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "ZRAppKit/ZRResponderAdditions.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QWidget>

#include <exception>
#include <utility>

namespace zrviewcontroller {

Q_LOGGING_CATEGORY(lcViewState, "varnel.sharedparts.viewstate")

const QString ViewStateObservationIdentifier = QStringLiteral("ZRViewControllerViewStateProperties");

[[noreturn]] void raiseInconsistency(const QString& reason)
{
    platform::Exception::raise(platform::Exception::InternalInconsistency, reason);
}

// Sets the flag for the scope; an exception on the way still clears it.
class RestoringScope
{
public:
    explicit RestoringScope(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~RestoringScope() { m_flag = false; }
    RestoringScope(const RestoringScope&) = delete;
    RestoringScope& operator=(const RestoringScope&) = delete;

private:
    bool& m_flag;
};

} // namespace zrviewcontroller

const platform::Class& ZRViewController::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<ZRViewController>(QStringLiteral("ZRViewController"))
                                         .method<&ZRViewController::undo>(QStringLiteral("undo:"))
                                         .method<&ZRViewController::redo>(QStringLiteral("redo:"))
                                         .method<&ZRViewController::validateMenuItem>(QStringLiteral("validateMenuItem:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRViewController);

ZRViewController::ZRViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(QString(), windowController)
{
}

ZRViewController::ZRViewController(const QString& nibName, const std::shared_ptr<ZRWindowController>& windowController)
    : m_observationManager(std::make_shared<ZRObservationManager>())
    , m_nibName(nibName)
{
    setWindowController(windowController);
}

ZRViewController::~ZRViewController()
{
    // Observation tasks refer to the pane without owning it: none may run once
    // teardown has begun.
    try {
        m_observationManager->removeAllObservers();
    } catch (const std::exception& e) {
        platform::reportCaughtException(e, QStringLiteral("ZRViewController teardown"));
    }
    // The manager lives on in view states; it must not ask a pane that is gone.
    if (m_undoManager && m_undoManager->delegate() == static_cast<ZRUndoManagerDelegate*>(this))
        m_undoManager->setDelegate(nullptr);
}

platform::ValueDictionary ZRViewController::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRDebugDescribing::debugDictionary();
    platform::ValueSet children;
    for (const auto& entry : m_subcontrollers)
        children.insert(platform::Value(entry.second->shortDescription()));
    dictionary[QStringLiteral("subcontrollers")] = platform::Value(std::move(children));
    const platform::Value object = representedObject();
    if (object.hasValue())
        dictionary[QStringLiteral("representedObject")] = object;
    return dictionary;
}

std::shared_ptr<ZRViewController> ZRViewController::sharedSelf()
{
    const std::shared_ptr<platform::Object> self = weak_from_this().lock();
    if (!self)
        zrviewcontroller::raiseInconsistency(
            platform::format(QStringLiteral("%@ is not held in a shared pointer"), shortDescription()));
    return std::static_pointer_cast<ZRViewController>(self);
}

// ---- errors

void ZRViewController::zr_presentError(const platform::ErrorPtr& error,
                                       const ZRRecoveryCompletionHandler::Function& completionHandler)
{
    if (!error)
        return;
    // The presentation keeps the pane alive until the last sheet is done.
    std::shared_ptr<ZRViewController> keep = std::static_pointer_cast<ZRViewController>(weak_from_this().lock());
    ZRViewController* pane = this;
    ::zr_presentError(*this, error, window(), [keep, pane, completionHandler](const platform::ErrorPtr& recoveryError) {
        pane->handleResponseToError(recoveryError, completionHandler);
    });
}

void ZRViewController::handleResponseToError(const platform::ErrorPtr& error,
                                             const ZRRecoveryCompletionHandler::Function& completionHandler)
{
    if (!error || isUserCancelledError(error)) {
        if (completionHandler)
            completionHandler(error);
        return;
    }
    zr_presentError(error, completionHandler);
}

// ---- loading

QString ZRViewController::viewNibName() const
{
    return QString();
}

QString ZRViewController::nibName() const
{
    return m_nibName.isEmpty() ? viewNibName() : m_nibName;
}

void ZRViewController::loadView()
{
    const QString name = nibName();
    if (name.isEmpty()) {
        platform::ViewController::loadView();
    } else {
        auto* view = new QWidget;
        ZRFormInstance form = ZRFormRegistry::setupForm(name, view);
        if (!form) {
            delete view;
            zrviewcontroller::raiseInconsistency(
                platform::format(QStringLiteral("No form named %@ for view controller %@"), name, className()));
        }
        m_form = std::move(form);
        setView(view);
    }
    finishViewLoading();
}

void ZRViewController::finishViewLoading()
{
    // Cleared first, so that a second load (a view deleted behind the pane's
    // back) checks the overrides again.
    m_zrViewDidLoadWasCalled = false;
    zr_viewDidLoad();
    if (!m_zrViewDidLoadWasCalled)
        zrviewcontroller::raiseInconsistency(
            platform::format(QStringLiteral("ZRViewController subclass %@ did not call [super zr_viewDidLoad]"), className()));
    m_setupObservationsCalled = false;
    setupObservations();
    if (!m_setupObservationsCalled)
        zrviewcontroller::raiseInconsistency(
            platform::format(QStringLiteral("ZRViewController subclass %@ did not call [super setupObservations]"), className()));
    observeViewStateProperties();
}

void ZRViewController::zr_viewDidLoad()
{
    m_zrViewDidLoadWasCalled = true;
}

void ZRViewController::setupObservations()
{
    m_setupObservationsCalled = true;
}

// ---- represented object

const platform::Class* ZRViewController::representedObjectRequiredClass() const
{
    return nullptr;
}

QString ZRViewController::representedObjectRequiredProtocol() const
{
    return QString();
}

void ZRViewController::setRepresentedObject(const platform::Value& object)
{
    if (object.hasValue() && !object.isNull()) {
        const std::shared_ptr<platform::Object> instance = object.object();
        if (const platform::Class* required = representedObjectRequiredClass();
            required && !(instance && instance->isKindOfClass(*required))) {
            const QString given = instance ? instance->className() : QString::fromLatin1(object.kindName());
            zrviewcontroller::raiseInconsistency(platform::format(
                QStringLiteral("Tried to assign representedObject of class %@ to view controller %@ (requires %@)"), given,
                className(), required->name()));
        }
        if (const QString protocol = representedObjectRequiredProtocol();
            !protocol.isEmpty() && !(instance && instance->objectClass().conformsToProtocol(protocol))) {
            zrviewcontroller::raiseInconsistency(platform::format(
                QStringLiteral("Tried to assign representedObject to view controller %@ that doesn't conform to required protocol %@"),
                className(), protocol));
        }
    }
    platform::ViewController::setRepresentedObject(object);
}

// ---- child panes

std::vector<std::shared_ptr<ZRViewController>> ZRViewController::subcontrollers() const
{
    std::vector<std::shared_ptr<ZRViewController>> children;
    children.reserve(m_subcontrollers.size());
    for (const auto& entry : m_subcontrollers)
        children.push_back(entry.second);
    return children;
}

std::shared_ptr<ZRViewController> ZRViewController::subcontrollerForKey(const QString& key) const
{
    const auto found = m_subcontrollers.find(key);
    return found == m_subcontrollers.end() ? nullptr : found->second;
}

void ZRViewController::addSubcontroller(const std::shared_ptr<ZRViewController>& child, const QString& key)
{
    if (key.isEmpty())
        zrviewcontroller::raiseInconsistency(
            platform::format(QStringLiteral("Tried to add subcontroller %@ with nil key"),
                             platform::Value(std::static_pointer_cast<platform::Object>(child))));
    PLATFORM_ASSERT(child != nullptr);
    // A pane under itself would make the tree a loop.
    for (const ZRViewController* pane = this; pane; pane = pane->m_supercontroller.lock().get())
        PLATFORM_ASSERT(pane != child.get());
    const std::shared_ptr<ZRViewController> self = sharedSelf();
    // The caller's pointer may be the one held under the key.
    const std::shared_ptr<ZRViewController> kept = child;

    removeSubcontrollerForKey(key);
    m_subcontrollers[key] = kept;
    kept->m_supercontroller = self;
    kept->setWindowController(windowController());
    kept->m_keyInSupercontroller = key;
    if (shouldIncludeViewStateForSubcontrollerKey(key)) {
        const auto saved = m_savedViewState.find(key);
        kept->setSavedViewState(saved == m_savedViewState.end() ? platform::ValueDictionary() : saved->second.dictionary());
    }
    if (const auto controller = windowController())
        controller->patchResponderChain();
}

void ZRViewController::removeSubcontrollerForKey(const QString& key)
{
    if (key.isEmpty())
        zrviewcontroller::raiseInconsistency(QStringLiteral("Tried to remove subcontroller with nil key"));
    const auto found = m_subcontrollers.find(key);
    if (found == m_subcontrollers.end())
        return;
    const std::shared_ptr<ZRViewController> child = found->second;
    if (shouldIncludeViewStateForSubcontrollerKey(key))
        m_savedViewState[key] = platform::Value(child->currentViewState());
    // Undo must not be resolved from a pane that has left the tree.
    if (m_undoManager && child->holdsUndoDelegationOf(*m_undoManager))
        m_undoManager->setDelegate(this);
    child->m_supercontroller.reset();
    child->m_keyInSupercontroller = QString();
    child->setWindowController(nullptr);
    m_subcontrollers.erase(found);
    if (const auto controller = windowController())
        controller->patchResponderChain();
}

bool ZRViewController::holdsUndoDelegationOf(const ZRUndoManager& undoManager) const
{
    const ZRUndoManagerDelegate* delegate = undoManager.delegate();
    if (!delegate)
        return false;
    if (delegate == static_cast<const ZRUndoManagerDelegate*>(this))
        return true;
    for (const auto& entry : m_subcontrollers) {
        if (entry.second->holdsUndoDelegationOf(undoManager))
            return true;
    }
    return false;
}

QString ZRViewController::subcontrollerKeyPath() const
{
    const std::shared_ptr<ZRViewController> parent = supercontroller();
    if (!parent)
        return m_keyInSupercontroller;
    const QString path = parent->subcontrollerKeyPath();
    return path.isEmpty() ? m_keyInSupercontroller : path + QLatin1Char('.') + m_keyInSupercontroller;
}

std::vector<std::shared_ptr<ZRViewController>> ZRViewController::descendants() const
{
    std::vector<std::shared_ptr<ZRViewController>> panes;
    for (const auto& entry : m_subcontrollers) {
        panes.push_back(entry.second);
        const auto below = entry.second->descendants();
        panes.insert(panes.end(), below.begin(), below.end());
    }
    return panes;
}

void ZRViewController::setWindowController(const std::shared_ptr<ZRWindowController>& windowController)
{
    m_windowController = windowController;
    for (const auto& entry : m_subcontrollers)
        entry.second->setWindowController(windowController);
    if (windowController)
        windowController->patchResponderChain();
}

// ---- undo

void ZRViewController::setUndoManager(const std::shared_ptr<ZRUndoManager>& undoManager)
{
    if (m_undoManager && m_undoManager->delegate() == static_cast<ZRUndoManagerDelegate*>(this))
        m_undoManager->setDelegate(nullptr);
    m_undoManager = undoManager;
    if (m_undoManager)
        m_undoManager->setDelegate(this);
}

std::shared_ptr<platform::Object> ZRViewController::forwardingTargetForKey(const QString& key)
{
    return subcontrollerForKey(key);
}

ZRForwardingTargetNode* ZRViewController::forwardingChildForKey(const QString& key)
{
    return subcontrollerForKey(key).get();
}

std::shared_ptr<platform::Object> ZRViewController::forwardingTargetForKeyPath(const QString& keyPath)
{
    return zr_forwardingTargetForKeyPath(*this, keyPath);
}

std::optional<std::shared_ptr<platform::Object>> ZRViewController::undoManager(ZRUndoManager& undoManager,
                                                                             const QString& key)
{
    if (const std::shared_ptr<ZRViewController> parent = supercontroller())
        return parent->undoManager(undoManager, key);
    return forwardingTargetForKeyPath(key);
}

QString ZRViewController::keyPathForUndo() const
{
    const std::shared_ptr<ZRViewController> parent = supercontroller();
    if (m_undoManager && parent) {
        const QString path = parent->keyPathForUndo();
        return path.isEmpty() ? m_keyInSupercontroller : path + QLatin1Char('.') + m_keyInSupercontroller;
    }
    if (parent)
        return m_keyInSupercontroller;
    return QStringLiteral("");
}

std::optional<platform::UndoInvocationRecorder> ZRViewController::prepareUndoWithTargetKey(const QString& key)
{
    if (!m_undoManager)
        return std::nullopt;
    const QString path = keyPathForUndo();
    const QString keyPath = path.isEmpty() ? key : path + QLatin1Char('.') + key;
    return m_undoManager->prepareWithInvocationTarget(m_undoManager->forwardingProxyForKey(keyPath, true));
}

bool ZRViewController::validateMenuItem(platform::UserInterfaceItem* item)
{
    const QString action = item ? item->action() : QString();
    if (action == QLatin1String("undo:"))
        return m_undoManager && m_undoManager->canUndo();
    if (action == QLatin1String("redo:"))
        return m_undoManager && m_undoManager->canRedo();
    return true;
}

void ZRViewController::undo(const platform::Value&)
{
    if (m_undoManager)
        m_undoManager->undo();
}

void ZRViewController::redo(const platform::Value&)
{
    if (m_undoManager)
        m_undoManager->redo();
}

// ---- view state

void ZRViewController::setSavedViewState(const platform::ValueDictionary& state)
{
    m_savedViewState = state;
    for (const auto& [key, child] : m_subcontrollers) {
        const auto entry = m_savedViewState.find(key);
        child->setSavedViewState(entry == m_savedViewState.end() ? platform::ValueDictionary() : entry->second.dictionary());
    }
}

QStringList ZRViewController::viewStatePropertyKeyPaths() const
{
    return {};
}

bool ZRViewController::shouldIncludeViewStateForSubcontrollerKey(const QString&) const
{
    return true;
}

platform::ValueDictionary ZRViewController::currentViewState() const
{
    platform::ValueDictionary state;
    const QString propertiesKey = viewStatePropertiesKey();
    if (isViewLoaded()) {
        platform::ValueDictionary properties;
        for (const QString& keyPath : viewStatePropertyKeyPaths()) {
            platform::Value value = valueForKeyPath(keyPath);
            if (value.hasValue())
                properties.emplace(keyPath, std::move(value));
        }
        state.emplace(propertiesKey, platform::Value(std::move(properties)));
    } else if (const auto saved = m_savedViewState.find(propertiesKey); saved != m_savedViewState.end()) {
        state.emplace(propertiesKey, saved->second);
    }
    if (m_undoManager)
        state.emplace(viewStateUndoManagerKey(), platform::Value(m_undoManager));
    for (const auto& [key, child] : m_subcontrollers) {
        if (shouldIncludeViewStateForSubcontrollerKey(key))
            state[key] = platform::Value(child->currentViewState());
    }
    return state;
}

void ZRViewController::restoreViewState()
{
    const zrviewcontroller::RestoringScope restoring(m_isRestoringViewState);
    if (!m_savedViewState.empty())
        loadViewState(m_savedViewState);
    // A child's loading may change the tree: restore the panes present now.
    for (const auto& child : subcontrollers()) {
        if (shouldIncludeViewStateForSubcontrollerKey(child->keyInSupercontroller()))
            child->restoreViewState();
    }
}

void ZRViewController::loadViewState(const platform::ValueDictionary& state)
{
    if (const auto found = state.find(viewStatePropertiesKey()); found != state.end()) {
        const QStringList known = viewStatePropertyKeyPaths();
        for (const auto& [keyPath, value] : found->second.dictionary()) {
            if (!known.contains(keyPath)) {
                qCDebug(zrviewcontroller::lcViewState) << "Skipped view-state property" << keyPath << "of" << className();
                continue;
            }
            try {
                setValueForKeyPath(value, keyPath);
            } catch (const std::exception& e) {
                qCWarning(zrviewcontroller::lcViewState)
                    << "View-state property" << keyPath << "of" << className() << "refused:" << e.what();
            }
        }
    }
    if (const auto found = state.find(viewStateUndoManagerKey()); found != state.end()) {
        if (const auto undoManager = found->second.objectAs<ZRUndoManager>())
            setUndoManager(undoManager);
    }
}

void ZRViewController::observeViewStateProperties()
{
    if (m_observesViewStateProperties)
        return;
    m_observesViewStateProperties = true;
    for (const QString& keyPath : viewStatePropertyKeyPaths()) {
        m_observationManager->addObserverOfObject(this, keyPath, platform::ObservingOptions(),
                                                  zrviewcontroller::ViewStateObservationIdentifier, nullptr,
                                                  [this](platform::Object&, const platform::KeyValueChange&) {
                                                      if (!m_isRestoringViewState)
                                                          currentViewStateDidChange();
                                                  });
    }
}

void ZRViewController::disableViewStateChangeNotifications()
{
    ++m_viewStateChangeNotificationSuspendCount;
}

void ZRViewController::enableViewStateChangeNotifications()
{
    if (m_viewStateChangeNotificationSuspendCount > 0)
        --m_viewStateChangeNotificationSuspendCount;
}

void ZRViewController::currentViewStateDidChange()
{
    if (m_viewStateChangeNotificationSuspendCount != 0)
        return;
    if (const std::shared_ptr<ZRViewController> parent = supercontroller())
        parent->subcontrollerViewStateDidChange(*this);
}

void ZRViewController::subcontrollerViewStateDidChange(ZRViewController&)
{
    if (const std::shared_ptr<ZRViewController> parent = supercontroller())
        parent->subcontrollerViewStateDidChange(*this);
}
