#pragma once

// One registration made through a ZRObservationManager: the observed object
// (held weakly), the key path and the identifier as scoped by the manager.
// Two records are equal when both targets are still there and are the same
// object, and both key paths and both identifiers are equal; a null
// identifier or key path equals nothing, and neither does a record whose
// target has gone. Not synchronised: the manager guards its records.

#include "ZRFoundation/ZRObject.h"
#include "ZRFoundation/ZRWeakObjectReference.h"

#include <QtCore/QString>

#include <memory>

class ZRObservationInfo : public ZRObject
{
public:
    static std::shared_ptr<ZRObservationInfo> infoWithTarget(platform::Object* target, const QString& keyPath,
                                                             const QString& identifier);
    ZRObservationInfo(platform::Object* target, const QString& keyPath, const QString& identifier);
    ~ZRObservationInfo() override;

    // Adds "keyPath", "identifier" and "target" (each when there is one).
    platform::ValueDictionary debugDictionary() const override;

    bool isEqual(const platform::Object& other) const override;
    std::size_t hash() const override;

    // The target while it is there; null once it has gone.
    platform::Object* target() const;
    const ZRWeakObjectReference& targetReference() const { return m_target; }
    void setTarget(platform::Object* target);
    const QString& keyPath() const { return m_keyPath; }
    void setKeyPath(const QString& keyPath) { m_keyPath = keyPath; }
    const QString& identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }

private:
    ZRWeakObjectReference m_target;
    QString m_keyPath;
    QString m_identifier;
};
