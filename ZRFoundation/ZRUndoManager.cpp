#include "ZRFoundation/ZRUndoManager.h"

#include "Platform/Foundation/Class.h"

#include <QtCore/QStringList>

ZRUndoManagerDelegate::~ZRUndoManagerDelegate() = default;

std::optional<std::shared_ptr<platform::Object>> ZRUndoManagerDelegate::undoManager(ZRUndoManager&, const QString&)
{
    return std::nullopt;
}

const platform::Class& ZRUndoManager::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<ZRUndoManager>(QStringLiteral("ZRUndoManager")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRUndoManager);

ZRUndoManager::ZRUndoManager() = default;

ZRUndoManager::~ZRUndoManager()
{
    // Proxies may be held elsewhere (by a recorded action's owner); they must
    // not ask a manager that is gone.
    for (const std::shared_ptr<ZRForwardingProxy>& proxy : std::as_const(m_forwardingProxies)) {
        if (proxy->zr_proxyDelegate() == this)
            proxy->setZr_proxyDelegate(nullptr);
    }
}

std::shared_ptr<ZRForwardingProxy> ZRUndoManager::forwardingProxyForKey(const QString& key, bool create)
{
    const auto found = m_forwardingProxies.constFind(key);
    if (found != m_forwardingProxies.constEnd())
        return found.value();
    if (!create)
        return nullptr;
    auto proxy = std::make_shared<ZRForwardingProxy>();
    proxy->setZr_proxyDelegate(this);
    proxy->setZr_proxyIdentifier(key);
    m_forwardingProxies.insert(key, proxy);
    return proxy;
}

std::shared_ptr<platform::Object> ZRUndoManager::forwardingTargetForProxy(const ZRForwardingProxy& proxy)
{
    if (!m_delegate)
        return nullptr;
    return m_delegate->undoManager(*this, proxy.zr_proxyIdentifier()).value_or(nullptr);
}

platform::UndoInvocationRecorder ZRUndoManager::prepareWithInvocationTarget(const std::shared_ptr<ZRForwardingProxy>& proxy)
{
    PLATFORM_ASSERT(proxy);
    return platform::UndoInvocationRecorder(*this, proxy.get(), [proxy](const platform::Invocation& invocation) {
        proxy->forwardInvocation(invocation);
    });
}

ZRForwardingTargetNode::~ZRForwardingTargetNode() = default;

std::shared_ptr<platform::Object> zr_forwardingTargetForKeyPath(ZRForwardingTargetNode& root, const QString& keyPath)
{
    const QStringList components = keyPath.split(QLatin1Char('.'));
    ZRForwardingTargetNode* node = &root;
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        node = node->forwardingChildForKey(components[i]);
        if (!node)
            return nullptr;
    }
    return node->forwardingTargetForKey(components.last());
}
