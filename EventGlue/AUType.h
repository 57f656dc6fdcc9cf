#pragma once

// AUType: a four-character code as a 'type' or 'enum' descriptor (4 bytes).
// Two AUTypes with the same code are equal whatever their descriptor types;
// an AUType equals nothing else. Its value is itself, except that the code
// 'msng' stands for the shared CUMissingValueMarker.

#include "EventGlue/AUDescriptor.h"

class AUType : public AUDescriptor, public AUDescriptorConvertible
{
    PLATFORM_OBJECT_WITH_CLASS(AUType, AUDescriptor, AUDescriptorClass)
public:
    static std::shared_ptr<AUType> typeWithType(platform::FourCharCode code);
    static std::shared_ptr<AUType> typeWithEnumeratedType(platform::FourCharCode code);
    // The code of the string's first four ASCII characters.
    static platform::FourCharCode typeFromString(const QString& string);

    // initWithOSType: ('type'); pass 'enum' as descriptorType for initWithEnumeratedType:.
    explicit AUType(platform::FourCharCode code, platform::FourCharCode descriptorType = platform::aetype::Type);
    // initWithString: a 'type' of the string's code.
    explicit AUType(const QString& string);
    // Reads 4 bytes (missing bytes read as 0).
    explicit AUType(platform::AEDescriptor descriptor);

    platform::FourCharCode type() const { return m_type; }
    // The code as a four-character string (Mac OS Roman).
    QString stringValue() const;
    std::uint32_t unsignedLongValue() const { return m_type.value(); }
    std::int64_t longValue() const { return m_type.value(); }

    platform::Value objectValue() const override;
    AUDescriptorPtr coerceToType() const override;
    AUDescriptorPtr convertToDescriptor() const override;
    bool isEqual(const platform::Object& other) const override;
    std::size_t hash() const override;

private:
    platform::FourCharCode m_type;
};
