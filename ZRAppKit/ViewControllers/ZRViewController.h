#pragma once

// The base of every pane: panes, inspectors, editors and task panes.
//
// Creation and loading. A pane is made for a window controller and is always
// held in a std::shared_ptr (std::make_shared): its parent, its window
// controller and the responder chain refer to it weakly. Its view is made on
// first request of view(): loadView() fills an empty widget with the form
// named by viewNibName() (ZRFormRegistry.h) or, without a name, leaves the
// platform's empty view (panes that build their view in code override
// loadView(), call setView() and then finishViewLoading()). Then, in this
// order: zr_viewDidLoad(), setupObservations() (each override must reach the
// base; a subclass that does not fails an assertion as soon as its view
// loads) and the observation of the view-state properties.
//
// Tree. A pane holds child panes by key (addSubcontroller()); a child knows
// its parent, its key and the window controller of the tree, which threads
// every pane of its window into the responder chain after itself
// (ZRWindowController::patchResponderChain()) whenever a pane is added,
// removed or moved.
//
// View state. currentViewState() describes the pane as a nested dictionary:
// "ZRViewStateProperties" (the values of viewStatePropertyKeyPaths()),
// "ZRViewStateUndoManager" (the tree's undo manager) and one entry per child
// key. A parent hands each child its saved entry (setSavedViewState(),
// addSubcontroller()); restoreViewState() applies the saved state down the
// tree. A removed child leaves its current state in the parent's saved state
// under its key, so that the next pane there starts from it. Changes of the
// view-state properties climb the tree as subcontrollerViewStateDidChange()
// to the pane that keeps the state (the owner overrides it), except while
// restoring or while reporting is suspended.
//
// Undo. A tree shares one ZRUndoManager, handed down directly or inside the
// view state. Undo actions are recorded against key paths
// (prepareUndoWithTargetKey()), which the undo manager resolves through its
// delegate, the pane that received it last, when the action runs: so an undo
// recorded by a pane that has since been rebuilt reaches the pane now at the
// same place. A child removed while it (or a pane below it) is the delegate
// hands the delegation to its former parent when that holds the same
// manager, and a pane freed while it is the delegate clears it: the manager
// outlives panes in stored states and must not ask a pane that is gone or
// out of the tree.
//
// Teardown: the observation manager removes every observation the pane made
// before anything else goes; the view is then deleted with the platform's
// view controller, which takes it out of the window.
//
// Broken contracts (missing base calls, a represented object of the wrong
// class or protocol, a null or empty key, a pane added below itself) raise
// internal-inconsistency exceptions (platform::Exception); a refused
// assignment or addition changes nothing. Main thread only.

#include "ZRAppKit/ZRDebugDescribing.h"
#include "ZRFoundation/ZRRecoveryCompletionHandler.h"
#include "ZRFoundation/ZRUndoManager.h"

#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/ViewController.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ZRObservationManager;
class ZRWindowController;

namespace platform {
class Class;
class UserInterfaceItem;
} // namespace platform

class ZRViewController : public ZRDebugDescribing<platform::ViewController>,
                         public ZRUndoManagerDelegate,
                         public ZRForwardingTargetNode
{
    PLATFORM_OBJECT(ZRViewController, platform::ViewController)

public:
    // The reserved keys of a view-state dictionary (a pane never uses them as
    // child keys).
    static QString viewStatePropertiesKey() { return QStringLiteral("ZRViewStateProperties"); }
    static QString viewStateUndoManagerKey() { return QStringLiteral("ZRViewStateUndoManager"); }

    // The form named by viewNibName() when the view loads.
    explicit ZRViewController(const std::shared_ptr<ZRWindowController>& windowController);
    // The form `nibName` (none: viewNibName()).
    ZRViewController(const QString& nibName, const std::shared_ptr<ZRWindowController>& windowController);
    ~ZRViewController() override;

    // "__self__", "subcontrollers" (the children's short descriptions) and
    // "representedObject" (when there is one).
    platform::ValueDictionary debugDictionary() const override;

    // ---- errors

    // Shows the error as a sheet on the window of the pane's view
    // (application-modally when the view is in no window) and follows the
    // error that the chosen recovery option returns (handleResponseToError()),
    // one sheet after another. The handler, when given, is called once, at
    // the end, with none or a user cancellation. No error: nothing is shown
    // and the handler is not called. The pane stays alive until the end.
    void zr_presentError(const platform::ErrorPtr& error, const ZRRecoveryCompletionHandler::Function& completionHandler);
    // None or a user cancellation ends the presentation with the handler;
    // any other error is presented in turn.
    void handleResponseToError(const platform::ErrorPtr& error,
                               const ZRRecoveryCompletionHandler::Function& completionHandler);

    // ---- loading

    // The form's name; none by default (the view is built in code).
    virtual QString viewNibName() const;
    // The name given at creation, else viewNibName().
    QString nibName() const;
    // The form object of the loaded form (Ui::...), when it is a U.
    template <class U>
    U* form() const
    {
        return m_form.as<U>();
    }

    // Runs the hooks of a freshly loaded view, checking that each override
    // reached the base, then observes the view-state properties.
    void finishViewLoading();

    // ---- represented object

    // The class and the protocol the represented object must have; none by
    // default (no check).
    virtual const platform::Class* representedObjectRequiredClass() const;
    virtual QString representedObjectRequiredProtocol() const;
    // None and null always pass; another value must be an object of the
    // required class adopting the required protocol, else an assertion fails
    // and the represented object stays as it was.
    void setRepresentedObject(const platform::Value& object) override;

    // ---- child panes

    // In no particular order.
    std::vector<std::shared_ptr<ZRViewController>> subcontrollers() const;
    std::shared_ptr<ZRViewController> subcontrollerForKey(const QString& key) const;
    // Removes the pane held under the key first; the child takes this pane's
    // window controller and, when the key's state is included, the saved
    // state under the key. Its state is not restored (restoreViewState()).
    void addSubcontroller(const std::shared_ptr<ZRViewController>& child, const QString& key);
    // Nothing happens for a key that holds no pane. The child's view stays
    // where it is.
    void removeSubcontrollerForKey(const QString& key);
    // The keys from the top of the tree, joined by full stops ("c.a.b").
    QString subcontrollerKeyPath() const;
    // Every pane below this one, depth first, each before its children.
    std::vector<std::shared_ptr<ZRViewController>> descendants() const;

    std::shared_ptr<ZRViewController> supercontroller() const { return m_supercontroller.lock(); }
    QString keyInSupercontroller() const { return m_keyInSupercontroller; }
    std::shared_ptr<ZRWindowController> windowController() const { return m_windowController.lock(); }
    // The whole subtree changes with the pane; the (new) window controller
    // rebuilds its responder chain.
    virtual void setWindowController(const std::shared_ptr<ZRWindowController>& windowController);

    ZRObservationManager& observationManager() const { return *m_observationManager; }

    // ---- undo

    std::shared_ptr<ZRUndoManager> undoManager() const { return m_undoManager; }
    // Makes this pane the manager's delegate; a previous manager whose
    // delegate this pane was loses it.
    void setUndoManager(const std::shared_ptr<ZRUndoManager>& undoManager);

    // The child under the key by default; panes answer other objects (itself
    // for "self", model objects) and fall back to the base.
    std::shared_ptr<platform::Object> forwardingTargetForKey(const QString& key) override;
    ZRForwardingTargetNode* forwardingChildForKey(const QString& key) override;
    // Walks the key path down from this pane; null where a child is missing.
    std::shared_ptr<platform::Object> forwardingTargetForKeyPath(const QString& keyPath);
    // The manager's question goes up to the top pane, which walks the path down.
    std::optional<std::shared_ptr<platform::Object>> undoManager(ZRUndoManager& undoManager, const QString& key) override;

    // The path under which this pane's undo actions are recorded: empty at
    // the top; below it the parent's path and this pane's key when the pane
    // has an undo manager, else the pane's key alone.
    QString keyPathForUndo() const;
    // Records the next message sent to the answer as an undo action aimed at
    // keyPathForUndo() followed by `key`; none without an undo manager.
    std::optional<platform::UndoInvocationRecorder> prepareUndoWithTargetKey(const QString& key);

    // "undo:" and "redo:" are enabled when the undo manager can undo or redo;
    // every other item is enabled.
    virtual bool validateMenuItem(platform::UserInterfaceItem* item);
    void undo(const platform::Value& sender);
    void redo(const platform::Value& sender);

    // ---- view state

    platform::ValueDictionary savedViewState() const { return m_savedViewState; }
    // Empty for none; every present child gets its entry (an empty one when
    // there is none), whether its key's state is included or not.
    void setSavedViewState(const platform::ValueDictionary& state);

    // The pane's view-state properties, each a single key; none by default.
    virtual QStringList viewStatePropertyKeyPaths() const;
    // True for every key by default.
    virtual bool shouldIncludeViewStateForSubcontrollerKey(const QString& key) const;

    virtual platform::ValueDictionary currentViewState() const;
    // Applies the saved state, then restores each included child; changes
    // made meanwhile are not reported.
    void restoreViewState();
    // Sets each stored property that viewStatePropertyKeyPaths() names (a
    // stored state may be old or come from disk: other keys are skipped, as
    // is a value the pane refuses), then takes the state's undo manager.
    // Overrides call the base first, then read their own keys.
    virtual void loadViewState(const platform::ValueDictionary& state);

    // A suspend count for this pane's own reports; pairs nest, and enabling
    // never takes the count below zero.
    void disableViewStateChangeNotifications();
    void enableViewStateChangeNotifications();
    std::int64_t viewStateChangeNotificationSuspendCount() const { return m_viewStateChangeNotificationSuspendCount; }
    bool isRestoringViewState() const { return m_isRestoringViewState; }

    // Tells the parent, unless suspended. Panes also call it for state that is
    // not an observed property.
    void currentViewStateDidChange();
    // Passes the news to this pane's parent, naming this pane; the pane that
    // keeps the tree's state overrides it.
    virtual void subcontrollerViewStateDidChange(ZRViewController& child);

protected:
    // Loads the form, then finishViewLoading().
    void loadView() override;
    // Overrides call the base first.
    virtual void zr_viewDidLoad();
    virtual void setupObservations();
    // Observes each view-state property of the pane itself.
    void observeViewStateProperties();

    bool zrViewDidLoadWasCalled() const { return m_zrViewDidLoadWasCalled; }
    bool setupObservationsCalled() const { return m_setupObservationsCalled; }

private:
    // Sets the key of its top-level panes.
    friend class ZRWindowController;

    std::shared_ptr<ZRViewController> sharedSelf();
    // Whether the undo manager's delegate is this pane or one of its descendants.
    bool holdsUndoDelegationOf(const ZRUndoManager& undoManager) const;

    std::map<QString, std::shared_ptr<ZRViewController>> m_subcontrollers;
    platform::ValueDictionary m_savedViewState;
    std::weak_ptr<ZRViewController> m_supercontroller;
    std::shared_ptr<ZRObservationManager> m_observationManager;
    std::weak_ptr<ZRWindowController> m_windowController;
    QString m_keyInSupercontroller;
    std::int64_t m_viewStateChangeNotificationSuspendCount = 0;
    bool m_zrViewDidLoadWasCalled = false;
    bool m_setupObservationsCalled = false;
    std::shared_ptr<ZRUndoManager> m_undoManager;
    bool m_isRestoringViewState = false;
    bool m_observesViewStateProperties = false;
    QString m_nibName;
    ZRFormInstance m_form;
};
