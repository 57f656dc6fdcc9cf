#include "Platform/ObjectStore/AttributeDescription.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

#include <limits>

namespace platform {

namespace {

struct TypeName {
    AttributeType type;
    const char* name;
};

constexpr TypeName TypeNames[] = {
    {AttributeType::Integer16, "integer16"}, {AttributeType::Integer32, "integer32"},
    {AttributeType::Integer64, "integer64"}, {AttributeType::Float, "float"},
    {AttributeType::Double, "double"},       {AttributeType::Boolean, "boolean"},
    {AttributeType::String, "string"},       {AttributeType::Date, "date"},
    {AttributeType::Binary, "binary"},       {AttributeType::Transformable, "transformable"},
};

[[noreturn]] void throwUnacceptable(const AttributeDescription& attribute, const Value& value)
{
    throw Exception(Exception::InvalidArgument,
                    QStringLiteral("Unacceptable type of value for attribute: property = \"%1\"; desired type = %2; "
                                   "given type = %3; value = %4.")
                        .arg(attribute.name(), attributeTypeName(attribute.attributeType()),
                             QString::fromLatin1(value.kindName()), value.description()));
}

// The value as an integer of the attribute's width; a value outside that
// width's range is refused rather than wrapped (70000 is no integer 16).
template <class Int>
Int checkedInteger(const AttributeDescription& attribute, const Value& value)
{
    // [min, -min): both ends exact in a double for every width.
    constexpr double low = double(std::numeric_limits<Int>::min());
    const double asDouble = value.toDouble();
    if (value.isReal() || value.isString()) {
        if (!(asDouble >= low && asDouble < -low))  // NaN fails too
            throwUnacceptable(attribute, value);
        return static_cast<Int>(asDouble);
    }
    // Whole numbers: compare exactly (64-bit values do not all fit a double);
    // an unsigned value above the signed range shows as a negative one.
    const std::int64_t asInteger = value.toInt64();
    if ((asDouble > 0 && asInteger < 0) || asInteger < std::int64_t(std::numeric_limits<Int>::min())
        || asInteger > std::int64_t(std::numeric_limits<Int>::max())) {
        throwUnacceptable(attribute, value);
    }
    return static_cast<Int>(asInteger);
}

} // namespace

QString attributeTypeName(AttributeType type)
{
    for (const TypeName& entry : TypeNames) {
        if (entry.type == type)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("undefined");
}

AttributeType attributeTypeForName(const QString& name)
{
    for (const TypeName& entry : TypeNames) {
        if (name == QLatin1String(entry.name))
            return entry.type;
    }
    return AttributeType::Undefined;
}

bool isScalarAttributeType(AttributeType type)
{
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Float:
    case AttributeType::Double:
    case AttributeType::Boolean:
        return true;
    default:
        return false;
    }
}

const Class& AttributeDescription::staticClass()
{
    static const Class cls(
        ClassBuilder<AttributeDescription>(QStringLiteral("AttributeDescription"))
            .attribute<&AttributeDescription::attributeType>(QStringLiteral("attributeType"))
            .attribute<&AttributeDescription::defaultValue>(QStringLiteral("defaultValue"))
            .attribute<&AttributeDescription::valueTransformerName>(QStringLiteral("valueTransformerName"))
            .attribute<&AttributeDescription::attributeValueClassName>(QStringLiteral("attributeValueClassName")));
    return cls;
}
PLATFORM_REGISTER_CLASS(AttributeDescription);

QString AttributeDescription::versionHashText() const
{
    return QStringLiteral("attribute %1 type=%2 optional=%3 transient=%4 transformer=%5 modifier=%6")
        .arg(name(), attributeTypeName(m_type))
        .arg(isOptional() ? 1 : 0)
        .arg(isTransient() ? 1 : 0)
        .arg(m_valueTransformerName, versionHashModifier());
}

Value AttributeDescription::coerceValue(const Value& value) const
{
    if (value.isNone() || value.isNull())
        return Value();
    const bool numeric = value.isNumber() || value.isString();
    switch (m_type) {
    case AttributeType::Integer16:
        if (!numeric)
            throwUnacceptable(*this, value);
        return Value(checkedInteger<std::int16_t>(*this, value));
    case AttributeType::Integer32:
        if (!numeric)
            throwUnacceptable(*this, value);
        return Value(checkedInteger<std::int32_t>(*this, value));
    case AttributeType::Integer64:
        if (!numeric)
            throwUnacceptable(*this, value);
        return Value(checkedInteger<std::int64_t>(*this, value));
    case AttributeType::Float:
        if (!numeric)
            throwUnacceptable(*this, value);
        return Value(static_cast<float>(value.toDouble()));
    case AttributeType::Double:
        if (!numeric)
            throwUnacceptable(*this, value);
        return Value(value.toDouble());
    case AttributeType::Boolean:
        if (!numeric)
            throwUnacceptable(*this, value);
        return Value(value.toBool());
    case AttributeType::String:
        if (value.isString())
            return value;
        if (value.isNumber())
            return Value(value.toString());
        throwUnacceptable(*this, value);
    case AttributeType::Date:
        if (!value.isDate())
            throwUnacceptable(*this, value);
        return value;
    case AttributeType::Binary:
        if (!value.isData())
            throwUnacceptable(*this, value);
        return value;
    case AttributeType::Transformable:
    case AttributeType::Undefined:
        return value;
    }
    return value;
}

} // namespace platform
