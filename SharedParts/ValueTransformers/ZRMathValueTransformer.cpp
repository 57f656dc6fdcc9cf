#include "SharedParts/ValueTransformers/ZRMathValueTransformer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

const ZRValueTransformerClass& ZRMathValueTransformer::staticClass()
{
    static const ZRValueTransformerClassWithComponents<ZRMathValueTransformer> cls(
        platform::ClassBuilder<ZRMathValueTransformer>(QStringLiteral("ZRMathValueTransformer")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRMathValueTransformer);

ZRMathValueTransformer::ZRMathValueTransformer(std::int32_t mathOperation, double operand)
    : m_mathOperation(mathOperation)
    , m_operand(operand)
{
}

const QStringList& ZRMathValueTransformer::mathOperators()
{
    static const QStringList operators{
        QStringLiteral("add"),     QStringLiteral("subtract"), QStringLiteral("multiply"),
        QStringLiteral("divide"),  QStringLiteral("equals"),   QStringLiteral("notequal"),
        QStringLiteral("greater"), QStringLiteral("greaterorequal"), QStringLiteral("less"),
        QStringLiteral("lessorequal"),
    };
    return operators;
}

std::shared_ptr<ZRMathValueTransformer> ZRMathValueTransformer::zr_valueTransformerWithComponents(
    const QStringList& components)
{
    if (components.size() != 2)
        return nullptr;
    const auto operation = mathOperators().indexOf(components.at(0));
    if (operation < 0) {
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   platform::format(QStringLiteral("ZRMathValueTransformer invalid operator \"%@\""),
                                                    components.at(0)));
    }
    return std::make_shared<ZRMathValueTransformer>(static_cast<std::int32_t>(operation),
                                                    platform::Value(components.at(1)).toDouble());
}

ZRMathValueTransformer::MathOperation ZRMathValueTransformer::reverseOperation(MathOperation operation)
{
    switch (operation) {
    case Add: return Subtract;
    case Subtract: return Add;
    case Multiply: return Divide;
    case Divide: return Multiply;
    case Equals: return Equals;
    case NotEqual: return NotEqual;
    case Greater: return LessOrEqual;
    case GreaterOrEqual: return Less;
    case Less: return GreaterOrEqual;
    case LessOrEqual: return Greater;
    }
    return operation;
}

platform::Value ZRMathValueTransformer::apply(std::int32_t operation, double operand, const platform::Value& value)
{
    if (value.isNone() || value.isNull())
        return platform::Value();
    const double x = value.toDouble();
    const auto truth = [](bool b) { return platform::Value(b ? 1.0 : 0.0); };
    switch (static_cast<MathOperation>(operation)) {
    case Add: return platform::Value(x + operand);
    case Subtract: return platform::Value(x - operand);
    case Multiply: return platform::Value(x * operand);
    case Divide: return platform::Value(x / operand);
    // Comparisons with NaN are false, so notequal is true for them.
    case Equals: return truth(x == operand);
    case NotEqual: return truth(!(x == operand));
    case Greater: return truth(x > operand);
    case GreaterOrEqual: return truth(x >= operand);
    case Less: return truth(x < operand);
    case LessOrEqual: return truth(x <= operand);
    }
    platform::Exception::raise(platform::Exception::InternalInconsistency,
                               QStringLiteral("ZRMathValueTransformer has no operator %1").arg(operation));
}

platform::Value ZRMathValueTransformer::transformedValue(const platform::Value& value) const
{
    return apply(m_mathOperation, m_operand, value);
}

platform::Value ZRMathValueTransformer::reverseTransformedValue(const platform::Value& value) const
{
    return apply(reverseOperation(static_cast<MathOperation>(m_mathOperation)), m_operand, value);
}
