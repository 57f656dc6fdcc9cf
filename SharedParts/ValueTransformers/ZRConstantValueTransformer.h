#pragma once

// Gives the same value whatever it is handed: "ZRConstant-int-3",
// "ZRConstant-int--3" (a double hyphen writes a negative number),
// "ZRConstant-float-0.5", "ZRConstant-bool-YES", "ZRConstant-string-a-b"
// (the rest of the name, hyphens included).

#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include <QtCore/QStringList>

#include <memory>

class ZRConstantValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(ZRConstantValueTransformer, platform::ValueTransformer, ZRValueTransformerClass)

public:
    ZRConstantValueTransformer() = default;
    explicit ZRConstantValueTransformer(platform::Value constantValue);

    // Component 1 is the type ("float", "int", "bool", "string"; any other
    // gives the constant no value), the rest the value. Fewer than two
    // components is an internal-inconsistency exception.
    static std::shared_ptr<ZRConstantValueTransformer> zr_valueTransformerWithComponents(const QStringList& components);

    const platform::Value& constantValue() const { return m_constantValue; }
    void setConstantValue(const platform::Value& constantValue) { m_constantValue = constantValue; }

    platform::Value transformedValue(const platform::Value& value) const override;

private:
    platform::Value m_constantValue;
};
