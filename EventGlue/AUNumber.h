#pragma once

// AUNumber: a number descriptor. Made from a platform::Value number, whose
// integer kind chooses the type:
//
//   8- and 16-bit signed, 8-bit unsigned   'shor'
//   32-bit signed, 16-bit unsigned         'long'
//   64-bit signed, 32-bit unsigned         'comp'
//   64-bit unsigned up to 2^63 - 1         'comp'
//   float / double                         'sing' / 'doub'
//
// An unsigned 64-bit value above the signed range has no number descriptor:
// making one throws an invalid-argument platform::Exception rather than give
// a descriptor without usable data. Read from 'shor', 'long', 'magn', 'comp',
// 'sing' and 'doub'; any other type (or bytes of the wrong size) leaves
// numberValue() none and the readers 0.

#include "EventGlue/AUDescriptor.h"

class AUNumber : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AUNumber, AUDescriptor, AUDescriptorClass)
public:
    static std::shared_ptr<AUNumber> numberDescWithShort(std::int16_t value);
    static std::shared_ptr<AUNumber> numberDescWithInt(std::int32_t value);
    static std::shared_ptr<AUNumber> numberDescWithUnsignedInt(std::uint32_t value);
    static std::shared_ptr<AUNumber> numberDescWithLong(std::int64_t value);
    static std::shared_ptr<AUNumber> numberDescWithUnsignedLong(std::uint64_t value);
    static std::shared_ptr<AUNumber> numberDescWithLongLong(std::int64_t value);
    static std::shared_ptr<AUNumber> numberDescWithFloat(float value);
    static std::shared_ptr<AUNumber> numberDescWithDouble(double value);

    // initWithNumber:; the value must be a number.
    explicit AUNumber(const platform::Value& number);
    // initWithAEDesc:
    explicit AUNumber(platform::AEDescriptor descriptor);

    const platform::Value& numberValue() const { return m_number; }
    std::int16_t shortValue() const;
    std::int32_t intValue() const;
    std::uint32_t unsignedIntValue() const;
    std::int64_t longValue() const;
    std::uint64_t unsignedLongValue() const;
    std::int64_t longLongValue() const;
    std::uint64_t unsignedLongLongValue() const;
    float floatValue() const;
    double doubleValue() const;
    QString stringValue() const;

    AUDescriptorPtr coerceToShort() const override;
    AUDescriptorPtr coerceToLong() const override;
    AUDescriptorPtr coerceToUnsignedLong() const override;
    AUDescriptorPtr coerceToLongLong() const override;
    AUDescriptorPtr coerceToFloat() const override;
    AUDescriptorPtr coerceToDouble() const override;

    platform::Value objectValue() const override;
    // "%@ (type %d)": the number and its storage kind (1-6: 8-, 16-, 32-,
    // 64-bit integer, float, double).
    QString description() const override;

    // The storage kind number of a number value.
    static int storageKind(const platform::Value& number);

private:
    platform::Value m_number;
};
