#include "Platform/UI/VariantConversion.h"

#include <QtCore/QDateTime>

namespace platform {

QVariant variantFromValue(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::None:
    case Value::Kind::Null:
        return {};
    case Value::Kind::Boolean:
        return QVariant(value.toBool());
    case Value::Kind::Integer:
        if (isSigned(value.integerKind()))
            return QVariant(static_cast<qlonglong>(value.toInt64()));
        return QVariant(static_cast<qulonglong>(value.toUInt64()));
    case Value::Kind::Float:
    case Value::Kind::Double:
        return QVariant(value.toDouble());
    case Value::Kind::String:
        return QVariant(value.string());
    case Value::Kind::Data:
        return QVariant(value.toData());
    case Value::Kind::Date:
        return QVariant(value.toDate().toQDateTime());
    default:
        return QVariant(value.description());
    }
}

Value valueFromVariant(const QVariant& variant)
{
    if (!variant.isValid() || variant.isNull())
        return {};
    switch (variant.typeId()) {
    case QMetaType::Bool:
        return Value(variant.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return Value(variant.toInt());
    case QMetaType::Long:
    case QMetaType::LongLong:
        return Value(static_cast<long long>(variant.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Value(variant.toUInt());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return Value(static_cast<unsigned long long>(variant.toULongLong()));
    case QMetaType::Float:
    case QMetaType::Double:
        return Value(variant.toDouble());
    case QMetaType::QByteArray:
        return Value(variant.toByteArray());
    case QMetaType::QDateTime:
        return Value(Date::fromQDateTime(variant.toDateTime()));
    default:
        return Value(variant.toString());
    }
}

} // namespace platform
