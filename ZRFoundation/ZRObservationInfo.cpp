#include "ZRFoundation/ZRObservationInfo.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QHashFunctions>

std::shared_ptr<ZRObservationInfo> ZRObservationInfo::infoWithTarget(platform::Object* target, const QString& keyPath,
                                                                     const QString& identifier)
{
    return std::make_shared<ZRObservationInfo>(target, keyPath, identifier);
}

ZRObservationInfo::ZRObservationInfo(platform::Object* target, const QString& keyPath, const QString& identifier)
    : m_keyPath(keyPath)
    , m_identifier(identifier)
{
    setTarget(target);
}

ZRObservationInfo::~ZRObservationInfo() = default;

platform::ValueDictionary ZRObservationInfo::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    if (!m_keyPath.isNull())
        dictionary[QStringLiteral("keyPath")] = m_keyPath;
    if (!m_identifier.isNull())
        dictionary[QStringLiteral("identifier")] = m_identifier;
    const ZRWeakObjectReference::Strong target = m_target.lock();
    if (target.owner)
        dictionary[QStringLiteral("target")] = platform::Value(target.owner);
    else if (target)
        dictionary[QStringLiteral("target")] = platform::Value::fromObject(target.object);
    return dictionary;
}

bool ZRObservationInfo::isEqual(const platform::Object& other) const
{
    const auto* info = dynamic_cast<const ZRObservationInfo*>(&other);
    return info && m_target.isSameObject(info->m_target) && !m_identifier.isNull() && !info->m_identifier.isNull()
           && m_identifier == info->m_identifier && !m_keyPath.isNull() && !info->m_keyPath.isNull()
           && m_keyPath == info->m_keyPath;
}

std::size_t ZRObservationInfo::hash() const
{
    return qHashMulti(0, m_target.address(), m_keyPath, m_identifier);
}

platform::Object* ZRObservationInfo::target() const
{
    return m_target.lock().object;
}

void ZRObservationInfo::setTarget(platform::Object* target)
{
    m_target = target ? ZRWeakObjectReference(*target) : ZRWeakObjectReference();
}
