#include "SharedParts/ValueTransformers/ZRConstantValueTransformer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <utility>

const ZRValueTransformerClass& ZRConstantValueTransformer::staticClass()
{
    static const ZRValueTransformerClassWithComponents<ZRConstantValueTransformer> cls(
        platform::ClassBuilder<ZRConstantValueTransformer>(QStringLiteral("ZRConstantValueTransformer"))
            .factory()
            .attribute<&ZRConstantValueTransformer::constantValue, &ZRConstantValueTransformer::setConstantValue>(
                QStringLiteral("constantValue")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRConstantValueTransformer);

ZRConstantValueTransformer::ZRConstantValueTransformer(platform::Value constantValue)
    : m_constantValue(std::move(constantValue))
{
}

std::shared_ptr<ZRConstantValueTransformer> ZRConstantValueTransformer::zr_valueTransformerWithComponents(
    const QStringList& components)
{
    if (components.size() < 2) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to initialize ZRConstantValueTransformer with fewer than 2 components %@"),
                             platform::Value(platform::ValueArray(components.begin(), components.end()))));
    }
    const QString& type = components.at(0);
    // An empty number followed by a third component is that number negated.
    const bool negative = components.at(1).isEmpty() && components.size() > 2;
    const platform::Value number(negative ? components.at(2) : components.at(1));
    platform::Value constant;
    if (type == QLatin1String("float")) {
        const float f = static_cast<float>(number.toDouble());
        constant = platform::Value(negative ? -f : f);
    } else if (type == QLatin1String("int")) {
        const int i = number.toInt();
        constant = platform::Value(negative ? -i : i);
    } else if (type == QLatin1String("bool")) {
        constant = platform::Value(platform::Value(components.at(1)).toBool());
    } else if (type == QLatin1String("string")) {
        constant = platform::Value(components.mid(1).join(QLatin1Char('-')));
    }
    return std::make_shared<ZRConstantValueTransformer>(std::move(constant));
}

platform::Value ZRConstantValueTransformer::transformedValue(const platform::Value&) const
{
    return m_constantValue;
}
