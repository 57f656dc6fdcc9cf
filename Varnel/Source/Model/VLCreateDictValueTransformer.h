#pragma once

// Wraps a value in a dictionary of one entry, made from names
// "VLCreateDict-<key>": a value gives { key = value }, no value an empty
// dictionary. Forward only.

#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include <QtCore/QStringList>

#include <memory>

class VLCreateDictValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(VLCreateDictValueTransformer, platform::ValueTransformer, ZRValueTransformerClass)

public:
    VLCreateDictValueTransformer() = default;

    // Exactly one component, the key; any other number is an
    // internal-inconsistency exception.
    static std::shared_ptr<VLCreateDictValueTransformer> zr_valueTransformerWithComponents(
        const QStringList& components);

    platform::Value transformedValue(const platform::Value& value) const override;

    const QString& dictionaryKey() const { return m_dictionaryKey; }
    void setDictionaryKey(const QString& key) { m_dictionaryKey = key; }

private:
    QString m_dictionaryKey;
};
