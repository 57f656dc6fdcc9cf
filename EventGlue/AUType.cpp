#include "EventGlue/AUType.h"

#include "EventGlue/CUAdditions.h"
#include "EventGlue/CUMissingValueMarker.h"
#include "ZRFoundation/ZRStringAdditions.h"

const AUDescriptorClass& AUType::staticClass()
{
    static const AUDescriptorClassFor<AUType> cls(platform::ClassBuilder<AUType>(QStringLiteral("AUType")));
    return cls;
}

std::shared_ptr<AUType> AUType::typeWithType(platform::FourCharCode code)
{
    return std::make_shared<AUType>(code);
}

std::shared_ptr<AUType> AUType::typeWithEnumeratedType(platform::FourCharCode code)
{
    return std::make_shared<AUType>(code, platform::aetype::Enumerated);
}

platform::FourCharCode AUType::typeFromString(const QString& string)
{
    return fourCharCode(string);
}

AUType::AUType(platform::FourCharCode code, platform::FourCharCode descriptorType)
    : AUDescriptor(descriptorType, &code, sizeof(std::uint32_t)), m_type(code)
{
    static_assert(sizeof(platform::FourCharCode) == sizeof(std::uint32_t));
}

AUType::AUType(const QString& string) : AUType(typeFromString(string)) {}

AUType::AUType(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor))
{
    std::uint32_t code = 0;
    m_descriptor.getData(&code, sizeof code);
    m_type = code;
}

QString AUType::stringValue() const
{
    return stringWithOSType(m_type);
}

platform::Value AUType::objectValue() const
{
    if (m_type == platform::aetype::MissingValue)
        return platform::Value(CUMissingValueMarker::marker());
    return platform::Value(self());
}

AUDescriptorPtr AUType::coerceToType() const
{
    return self();
}

AUDescriptorPtr AUType::convertToDescriptor() const
{
    return self();
}

bool AUType::isEqual(const platform::Object& other) const
{
    const auto* type = dynamic_cast<const AUType*>(&other);
    return type && type->m_type == m_type;
}

std::size_t AUType::hash() const
{
    return qHash(m_type);
}
