#pragma once

// A go-between that passes every message to a target found at the moment of
// the call. Undo actions are recorded against a proxy named by a key (the key
// path of a pane), so that an action performed after its pane was replaced
// reaches the pane that holds the key now (see ZRUndoManager).
//
// The target is the delegate's answer when there is a delegate (even a null
// answer), else the fixed forwardingTarget(). It is looked up again for every
// message, for respondsToSelector() too, and never kept.
//
// With no target, the proxy answers no selector, and a message sent to it
// throws the invalid-argument exception of an unrecognised selector.
//
//     proxy.forwardInvocation({"removeActionOfClass:fromGroup:photo:", {cls, group, photo}});
//     proxy.forward<Pane>("scrollToTop", [](Pane& pane) { pane.scrollToTop(); });
//
// Main thread, like the undo manager that owns it.

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <memory>
#include <utility>

class ZRForwardingProxy;

class ZRForwardingProxyDelegate
{
public:
    virtual ~ZRForwardingProxyDelegate();
    // The object that should receive the proxy's messages now, or null.
    virtual std::shared_ptr<platform::Object> forwardingTargetForProxy(const ZRForwardingProxy& proxy) = 0;
};

class ZRForwardingProxy
{
public:
    ZRForwardingProxy() = default;
    ZRForwardingProxy(const ZRForwardingProxy&) = delete;
    ZRForwardingProxy& operator=(const ZRForwardingProxy&) = delete;

    // The delegate's answer when there is a delegate, else forwardingTarget().
    std::shared_ptr<platform::Object> zr_proxyDetermineForwardingTarget() const;

    // Sends the message to the target determined now, through its method
    // table, and answers its result.
    platform::Value forwardInvocation(const platform::Invocation& invocation) const;
    // Calls `call` with the target determined now, which must be a T; the
    // selector names the message in the exception thrown when there is no
    // such target.
    template <class T, class F>
    decltype(auto) forward(const QString& selector, F&& call) const
    {
        const std::shared_ptr<T> target = std::dynamic_pointer_cast<T>(zr_proxyDetermineForwardingTarget());
        if (!target)
            raiseUnrecognizedSelector(selector);
        return std::forward<F>(call)(*target);
    }

    // Whether the target determined now answers the selector; false without one.
    bool respondsToSelector(const QString& selector) const;

    // A fixed target (owned), used only when there is no delegate.
    std::shared_ptr<platform::Object> forwardingTarget() const { return m_forwardingTarget; }
    void setForwardingTarget(std::shared_ptr<platform::Object> target) { m_forwardingTarget = std::move(target); }

    // Not owned: the delegate clears itself before it goes.
    ZRForwardingProxyDelegate* zr_proxyDelegate() const { return m_delegate; }
    void setZr_proxyDelegate(ZRForwardingProxyDelegate* delegate) { m_delegate = delegate; }

    const QString& zr_proxyIdentifier() const { return m_identifier; }
    void setZr_proxyIdentifier(const QString& identifier) { m_identifier = identifier; }

private:
    [[noreturn]] void raiseUnrecognizedSelector(const QString& selector) const;

    std::shared_ptr<platform::Object> m_forwardingTarget;
    ZRForwardingProxyDelegate* m_delegate = nullptr;
    QString m_identifier;
};
