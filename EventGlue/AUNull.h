#pragma once

// AUNull: the wrapper of 'null' descriptors; its value is the null value.
// The shared null descriptor itself is AUDescriptor::nullDescriptor().

#include "EventGlue/AUDescriptor.h"

class AUNull : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AUNull, AUDescriptor, AUDescriptorClass)
public:
    explicit AUNull(platform::AEDescriptor descriptor);

    platform::Value objectValue() const override;
};
