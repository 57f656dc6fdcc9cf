#pragma once

// Looks values up in a table of "ValueTransformerInfo.plist":
// "ZRDictionary-ratings" uses the table "ratings", and
// "ZRDictionary-ratings-passThroughMissingKeys" gives values without an entry
// back unchanged. A value is looked up by its text (a number by its
// stringValue); no value by "__null__". Without an entry, the entry for the
// empty key is the default. An entry "__null__" gives no value.

#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include <QtCore/QStringList>

#include <memory>

class ZRDictionaryValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(ZRDictionaryValueTransformer, platform::ValueTransformer, ZRValueTransformerClass)

public:
    ZRDictionaryValueTransformer() = default;
    explicit ZRDictionaryValueTransformer(platform::ValueDictionary transformDictionary);

    // Component 1 names the table (the resource is read again each time); null
    // when there is no such table. Component 2 "passThroughMissingKeys" turns
    // pass-through on.
    static std::shared_ptr<ZRDictionaryValueTransformer> zr_valueTransformerWithComponents(
        const QStringList& components);

    const platform::ValueDictionary& transformDictionary() const { return m_transformDictionary; }
    bool passThroughMissingKeys() const { return m_passThroughMissingKeys; }
    void setPassThroughMissingKeys(bool passThroughMissingKeys) { m_passThroughMissingKeys = passThroughMissingKeys; }

    platform::Value transformedValue(const platform::Value& value) const override;

private:
    platform::ValueDictionary m_transformDictionary;
    bool m_passThroughMissingKeys = false;
};
