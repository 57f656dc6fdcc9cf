#pragma once

// Arithmetic and comparison with a fixed operand: "ZRMath-multiply-100" turns
// 0.25 into 25.0, "ZRMath-greater-0" turns 3 into 1.0. Turns values back with
// the reverse operator (multiply back by divide, greater back by lessorequal).

#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include <QtCore/QStringList>

#include <cstdint>
#include <memory>

class ZRMathValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(ZRMathValueTransformer, platform::ValueTransformer, ZRValueTransformerClass)

public:
    // Indexes into mathOperators().
    enum MathOperation : std::int32_t {
        Add,
        Subtract,
        Multiply,
        Divide,
        Equals,
        NotEqual,
        Greater,
        GreaterOrEqual,
        Less,
        LessOrEqual,
    };

    ZRMathValueTransformer() = default;
    ZRMathValueTransformer(std::int32_t mathOperation, double operand);

    // The operator names, in the order of MathOperation: "add", "subtract", ...
    static const QStringList& mathOperators();

    // Exactly two components, the operator and the operand, else null. An
    // operator not in the list is an invalid-argument exception.
    static std::shared_ptr<ZRMathValueTransformer> zr_valueTransformerWithComponents(const QStringList& components);

    std::int32_t mathOperation() const { return m_mathOperation; }
    double operand() const { return m_operand; }

    // No value (or null) gives no value; else a double, 1.0 or 0.0 for comparisons.
    platform::Value transformedValue(const platform::Value& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    platform::Value reverseTransformedValue(const platform::Value& value) const override;

    static MathOperation reverseOperation(MathOperation operation);

private:
    static platform::Value apply(std::int32_t operation, double operand, const platform::Value& value);

    std::int32_t m_mathOperation = Add;
    double m_operand = 0.0;
};
