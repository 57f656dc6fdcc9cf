#include "Varnel/Source/Model/VLOrderingValueTransformer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Varnel/Source/Model/VLValueClassName.h"

#include <QtCore/QtEndian>

#include <cmath>
#include <limits>

namespace vlorderingvaluetransformer {

// The element as a 32-bit integer; anything that does not fit is refused.
std::int32_t int32Element(const platform::Value& element)
{
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    bool fits = false;
    if (element.isNumber() && !element.isReal()) {
        fits = !platform::isSigned(element.integerKind()) ? element.toUInt64() <= static_cast<std::uint64_t>(highest)
                          : element.toInt64() >= lowest && element.toInt64() <= highest;
    } else if (element.isReal()) {
        const double number = element.toDouble();
        fits = std::isfinite(number) && number == std::trunc(number) && number >= lowest && number <= highest;
    }
    if (!fits) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("VLOrderingValueTransformer cannot store %@ as a 32-bit integer"),
                             element.isNumber() ? element.description() : vl_valueClassName(element)));
    }
    return static_cast<std::int32_t>(element.isReal() ? static_cast<std::int64_t>(element.toDouble())
                                                      : element.toInt64());
}

} // namespace vlorderingvaluetransformer

const VLFixedNameTransformerClass<VLOrderingValueTransformer>& VLOrderingValueTransformer::staticClass()
{
    static const VLFixedNameTransformerClass<VLOrderingValueTransformer> cls(
        platform::ClassBuilder<VLOrderingValueTransformer>(QStringLiteral("VLOrderingValueTransformer")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLOrderingValueTransformer);

const QString& VLOrderingValueTransformer::transformerName()
{
    static const QString name = QStringLiteral("VLOrdereringValueTransformer");
    return name;
}

void VLOrderingValueTransformer::initialize()
{
    vl_registerSharedTransformerOnce<VLOrderingValueTransformer>(transformerName());
}

platform::Value VLOrderingValueTransformer::transformedValue(const platform::Value& value) const
{
    if (value.isNone() || value.isNull())
        return platform::Value(QByteArray());
    if (!value.isArray()) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to apply VLOrderingValueTransformer to object of class %@"),
                             vl_valueClassName(value)));
    }
    const platform::ValueArray& elements = value.array();
    QByteArray data(static_cast<qsizetype>(elements.size() * 4), Qt::Uninitialized);
    for (std::size_t i = 0; i < elements.size(); ++i)
        qToLittleEndian(vlorderingvaluetransformer::int32Element(elements[i]), data.data() + i * 4);
    return platform::Value(data);
}

platform::Value VLOrderingValueTransformer::reverseTransformedValue(const platform::Value& value) const
{
    if (value.isNone() || value.isNull())
        return platform::Value(platform::ValueArray());
    if (!value.isData()) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to apply reverse VLOrderingValueTransformer to object of class %@"),
                             vl_valueClassName(value)));
    }
    const QByteArray data = value.toData();
    platform::ValueArray numbers;
    numbers.reserve(static_cast<std::size_t>(data.size() / 4));
    for (qsizetype at = 0; at + 4 <= data.size(); at += 4)
        numbers.emplace_back(qFromLittleEndian<std::int32_t>(data.constData() + at));
    return platform::Value(std::move(numbers));
}
