#pragma once

// The value at a key path of the value: "ZRKeyPath-name.length". Keys that
// key-value coding does not know are sent as selectors to values that answer
// them, so "length" reaches a string's length.

#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include <QtCore/QStringList>

#include <memory>

class ZRKeyPathValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(ZRKeyPathValueTransformer, platform::ValueTransformer, ZRValueTransformerClass)

public:
    ZRKeyPathValueTransformer() = default;
    explicit ZRKeyPathValueTransformer(QString keyPath);

    // Exactly one component, the key path; any other count is an
    // internal-inconsistency exception.
    static std::shared_ptr<ZRKeyPathValueTransformer> zr_valueTransformerWithComponents(const QStringList& components);

    const QString& keyPath() const { return m_keyPath; }
    void setKeyPath(const QString& keyPath) { m_keyPath = keyPath; }

    platform::Value transformedValue(const platform::Value& value) const override;

private:
    QString m_keyPath;
};
