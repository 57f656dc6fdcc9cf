#pragma once

// The undo manager of a pane tree: undo actions are recorded against keyed
// forwarding proxies instead of panes, because panes are made and thrown away
// while the user works. A proxy finds its target when an action is performed
// by asking the undo manager's delegate (the pane tree) for the object that
// holds the proxy's key at that moment.
//
//     auto proxy = undoManager->forwardingProxyForKey("browser.self", true);
//     undoManager->prepareWithInvocationTarget(proxy).send("removeActionOfClass:fromGroup:photo:", {...});
//     // later, after the browser pane was rebuilt:
//     undoManager->undo();   // reaches the browser pane that exists now
//
// The manager owns its proxies, one per key for its whole life. Neither the
// delegate nor a proxy's delegate is owned; the manager clears the delegate of
// each of its proxies when it goes. Main thread only.

#include "Platform/Foundation/UndoManager.h"
#include "ZRFoundation/ZRForwardingProxy.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <optional>

class ZRUndoManager;

class ZRUndoManagerDelegate
{
public:
    virtual ~ZRUndoManagerDelegate();
    // The current target for a key; nullopt when this delegate does not
    // answer the question (the default), a null pointer when no object holds
    // the key now.
    virtual std::optional<std::shared_ptr<platform::Object>> undoManager(ZRUndoManager& undoManager, const QString& key);
};

class ZRUndoManager : public platform::UndoManager, public ZRForwardingProxyDelegate
{
    PLATFORM_OBJECT(ZRUndoManager, platform::UndoManager)
public:
    ZRUndoManager();
    ~ZRUndoManager() override;

    ZRUndoManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZRUndoManagerDelegate* delegate) { m_delegate = delegate; }

    // The proxy stored for the key; when there is none, a new one (delegate
    // this manager, identifier the key) stored and returned when `create` is
    // true, else null.
    std::shared_ptr<ZRForwardingProxy> forwardingProxyForKey(const QString& key, bool create);

    // The delegate's target for the proxy's identifier; null when the delegate
    // does not answer the question or there is no delegate.
    std::shared_ptr<platform::Object> forwardingTargetForProxy(const ZRForwardingProxy& proxy) override;

    using platform::UndoManager::prepareWithInvocationTarget;
    // The next message is recorded as an undo action aimed at the proxy (its
    // target for removeAllActionsWithTarget) and forwarded through it when run.
    platform::UndoInvocationRecorder prepareWithInvocationTarget(const std::shared_ptr<ZRForwardingProxy>& proxy);

private:
    ZRUndoManagerDelegate* m_delegate = nullptr;
    QHash<QString, std::shared_ptr<ZRForwardingProxy>> m_forwardingProxies;
};

// ---- walking a tree of undo targets by key path

// A node of a tree of undo targets: a pane, its child panes by key, and the
// objects it names as targets of undo actions.
class ZRForwardingTargetNode
{
public:
    virtual ~ZRForwardingTargetNode();
    // The child node stored under the key, or null.
    virtual ZRForwardingTargetNode* forwardingChildForKey(const QString& key) = 0;
    // The object that receives undo actions recorded with the key, or null.
    virtual std::shared_ptr<platform::Object> forwardingTargetForKey(const QString& key) = 0;
};

// Resolves a key path ("browser.list.self") from `root`: every component but
// the last names a child node to continue from; the last is resolved by the
// node reached. Null when a child is missing.
std::shared_ptr<platform::Object> zr_forwardingTargetForKeyPath(ZRForwardingTargetNode& root, const QString& keyPath);
