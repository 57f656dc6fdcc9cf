#include "ZRFoundation/ZRForwardingProxy.h"

#include "Platform/Foundation/PerformSelector.h"

ZRForwardingProxyDelegate::~ZRForwardingProxyDelegate() = default;

std::shared_ptr<platform::Object> ZRForwardingProxy::zr_proxyDetermineForwardingTarget() const
{
    if (m_delegate)
        return m_delegate->forwardingTargetForProxy(*this);
    return m_forwardingTarget;
}

platform::Value ZRForwardingProxy::forwardInvocation(const platform::Invocation& invocation) const
{
    const std::shared_ptr<platform::Object> target = zr_proxyDetermineForwardingTarget();
    if (!target)
        raiseUnrecognizedSelector(invocation.selector);
    return platform::performSelector(platform::Value(target), invocation.selector, invocation.arguments);
}

bool ZRForwardingProxy::respondsToSelector(const QString& selector) const
{
    const std::shared_ptr<platform::Object> target = zr_proxyDetermineForwardingTarget();
    return target && platform::respondsToSelector(platform::Value(target), selector);
}

void ZRForwardingProxy::raiseUnrecognizedSelector(const QString& selector) const
{
    throw platform::Exception(platform::Exception::InvalidArgument,
                              QStringLiteral("-[ZRForwardingProxy %1]: unrecognized selector sent to instance 0x%2")
                                  .arg(selector)
                                  .arg(reinterpret_cast<quintptr>(this), 0, 16));
}
