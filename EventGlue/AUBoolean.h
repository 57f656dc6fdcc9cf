#pragma once

// AUBoolean: a 'bool' descriptor of one byte. The shared true and false
// descriptors are made on first use.

#include "EventGlue/AUDescriptor.h"

class AUBoolean : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AUBoolean, AUDescriptor, AUDescriptorClass)
public:
    static std::shared_ptr<AUBoolean> trueBoolean();
    static std::shared_ptr<AUBoolean> falseBoolean();

    explicit AUBoolean(bool value);
    // Reads one byte of 'bool' (a missing byte reads as false); 'true' and
    // 'fals' read as their names say.
    explicit AUBoolean(platform::AEDescriptor descriptor);

    bool boolValue() const { return m_value; }
    platform::Value objectValue() const override;
    AUDescriptorPtr coerceToBoolean() const override;

private:
    bool m_value = false;
};
