#include "EventGlue/AUNumber.h"

#include "EventGlue/EventGlueStrings.h"

#include <cstring>
#include <limits>

namespace aunumber {

template <class T>
platform::AEDescriptor descriptorOf(platform::FourCharCode type, T value)
{
    return platform::AEDescriptor::create(type, &value, sizeof value);
}

platform::AEDescriptor descriptorForNumber(const platform::Value& number)
{
    using platform::IntegerKind;
    namespace aetype = platform::aetype;
    switch (number.kind()) {
    case platform::Value::Kind::Float:
        return descriptorOf(aetype::Float32, float(number.toDouble()));
    case platform::Value::Kind::Double:
        return descriptorOf(aetype::Float64, number.toDouble());
    case platform::Value::Kind::Boolean:
    case platform::Value::Kind::Integer:
        break;
    default:
        throw platform::Exception(platform::Exception::InvalidArgument,
                                  QStringLiteral("AUNumber needs a number, not %1").arg(QLatin1String(number.kindName())));
    }
    switch (number.integerKind()) {
    case IntegerKind::Int8:
    case IntegerKind::Int16:
    case IntegerKind::UInt8:
        return descriptorOf(aetype::SInt16, std::int16_t(number.toInt64()));
    case IntegerKind::Int32:
    case IntegerKind::UInt16:
        return descriptorOf(aetype::SInt32, std::int32_t(number.toInt64()));
    case IntegerKind::Int64:
    case IntegerKind::UInt32:
        return descriptorOf(aetype::SInt64, std::int64_t(number.toInt64()));
    case IntegerKind::UInt64:
        break;
    }
    const std::uint64_t value = number.toUInt64();
    if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        throw platform::Exception(
            platform::Exception::InvalidArgument,
            EventGlueLocalizedString(QStringLiteral("The number %llu is too large to send in an Apple event"),
                                     QStringLiteral("Error when an unsigned number above the signed 64-bit range is sent"),
                                     static_cast<unsigned long long>(value)));
    return descriptorOf(aetype::SInt64, std::int64_t(value));
}

template <class T>
bool readInto(const platform::AEDescriptor& descriptor, T& value)
{
    if (descriptor.dataSize() != sizeof(T))
        return false;
    descriptor.getData(&value, sizeof(T));
    return true;
}

platform::Value numberOfDescriptor(const platform::AEDescriptor& descriptor)
{
    namespace aetype = platform::aetype;
    const platform::FourCharCode type = descriptor.type();
    if (type == aetype::SInt16) {
        std::int16_t v;
        return readInto(descriptor, v) ? platform::Value(v) : platform::Value();
    }
    if (type == aetype::SInt32) {
        std::int32_t v;
        return readInto(descriptor, v) ? platform::Value(v) : platform::Value();
    }
    if (type == aetype::UInt32) {
        std::uint32_t v;
        return readInto(descriptor, v) ? platform::Value(v) : platform::Value();
    }
    if (type == aetype::SInt64) {
        std::int64_t v;
        return readInto(descriptor, v) ? platform::Value::integer(v, platform::IntegerKind::Int64) : platform::Value();
    }
    if (type == aetype::Float32) {
        float v;
        return readInto(descriptor, v) ? platform::Value(v) : platform::Value();
    }
    if (type == aetype::Float64) {
        double v;
        return readInto(descriptor, v) ? platform::Value(v) : platform::Value();
    }
    return platform::Value();
}

} // namespace aunumber

const AUDescriptorClass& AUNumber::staticClass()
{
    static const AUDescriptorClassFor<AUNumber> cls(platform::ClassBuilder<AUNumber>(QStringLiteral("AUNumber")));
    return cls;
}

std::shared_ptr<AUNumber> AUNumber::numberDescWithShort(std::int16_t value)
{
    return std::make_shared<AUNumber>(platform::Value(value));
}

std::shared_ptr<AUNumber> AUNumber::numberDescWithInt(std::int32_t value)
{
    return std::make_shared<AUNumber>(platform::Value(value));
}

// Unsigned ints, longs and long longs are 64-bit integers.
std::shared_ptr<AUNumber> AUNumber::numberDescWithUnsignedInt(std::uint32_t value)
{
    return std::make_shared<AUNumber>(platform::Value::integer(std::int64_t(value), platform::IntegerKind::Int64));
}

std::shared_ptr<AUNumber> AUNumber::numberDescWithLong(std::int64_t value)
{
    return std::make_shared<AUNumber>(platform::Value::integer(value, platform::IntegerKind::Int64));
}

std::shared_ptr<AUNumber> AUNumber::numberDescWithUnsignedLong(std::uint64_t value)
{
    return std::make_shared<AUNumber>(platform::Value::unsignedInteger(value, platform::IntegerKind::UInt64));
}

std::shared_ptr<AUNumber> AUNumber::numberDescWithLongLong(std::int64_t value)
{
    return std::make_shared<AUNumber>(platform::Value::integer(value, platform::IntegerKind::Int64));
}

std::shared_ptr<AUNumber> AUNumber::numberDescWithFloat(float value)
{
    return std::make_shared<AUNumber>(platform::Value(value));
}

std::shared_ptr<AUNumber> AUNumber::numberDescWithDouble(double value)
{
    return std::make_shared<AUNumber>(platform::Value(value));
}

AUNumber::AUNumber(const platform::Value& number)
    : AUDescriptor(aunumber::descriptorForNumber(number)), m_number(number)
{
}

AUNumber::AUNumber(platform::AEDescriptor descriptor)
    : AUDescriptor(std::move(descriptor)), m_number(aunumber::numberOfDescriptor(m_descriptor))
{
}

std::int16_t AUNumber::shortValue() const { return std::int16_t(m_number.toInt64()); }
std::int32_t AUNumber::intValue() const { return std::int32_t(m_number.toInt64()); }
std::uint32_t AUNumber::unsignedIntValue() const { return std::uint32_t(m_number.toUInt64()); }
std::int64_t AUNumber::longValue() const { return m_number.toInt64(); }
std::uint64_t AUNumber::unsignedLongValue() const { return m_number.toUInt64(); }
std::int64_t AUNumber::longLongValue() const { return m_number.toInt64(); }
std::uint64_t AUNumber::unsignedLongLongValue() const { return m_number.toUInt64(); }
float AUNumber::floatValue() const { return float(m_number.toDouble()); }
double AUNumber::doubleValue() const { return m_number.toDouble(); }

QString AUNumber::stringValue() const
{
    return m_number.toString();
}

AUDescriptorPtr AUNumber::coerceToShort() const
{
    return descriptorType() == platform::aetype::SInt16 ? self() : numberDescWithShort(shortValue());
}

// A 64-bit 'comp' number, as the platform's long is.
AUDescriptorPtr AUNumber::coerceToLong() const
{
    return descriptorType() == platform::aetype::SInt32 ? self() : numberDescWithLong(longValue());
}

AUDescriptorPtr AUNumber::coerceToUnsignedLong() const
{
    return descriptorType() == platform::aetype::UInt32 ? self() : numberDescWithUnsignedLong(unsignedLongValue());
}

AUDescriptorPtr AUNumber::coerceToLongLong() const
{
    return descriptorType() == platform::aetype::SInt64 ? self() : numberDescWithLongLong(longLongValue());
}

AUDescriptorPtr AUNumber::coerceToFloat() const
{
    return descriptorType() == platform::aetype::Float32 ? self() : numberDescWithFloat(floatValue());
}

AUDescriptorPtr AUNumber::coerceToDouble() const
{
    return descriptorType() == platform::aetype::Float64 ? self() : numberDescWithDouble(doubleValue());
}

platform::Value AUNumber::objectValue() const
{
    return m_number;
}

int AUNumber::storageKind(const platform::Value& number)
{
    using platform::IntegerKind;
    switch (number.kind()) {
    case platform::Value::Kind::Float:
        return 5;
    case platform::Value::Kind::Double:
        return 6;
    case platform::Value::Kind::Boolean:
    case platform::Value::Kind::Integer:
        switch (number.integerKind()) {
        case IntegerKind::Int8:
            return 1;
        case IntegerKind::Int16:
        case IntegerKind::UInt8:
            return 2;
        case IntegerKind::Int32:
        case IntegerKind::UInt16:
            return 3;
        default:
            return 4;
        }
    default:
        return 0;
    }
}

QString AUNumber::description() const
{
    return QStringLiteral("%1 (type %2)").arg(m_number.description()).arg(storageKind(m_number));
}
