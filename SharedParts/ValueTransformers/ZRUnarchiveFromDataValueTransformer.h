#pragma once

// Reads the object archived in data of the platform's non-keyed archive
// format ("ZRUnarchiveFromData"). Data that cannot be read gives no value.

#include "ZRFoundation/ZRValueTransformerAdditions.h"

class ZRUnarchiveFromDataValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(ZRUnarchiveFromDataValueTransformer, platform::ValueTransformer, ZRValueTransformerClass)

public:
    platform::Value transformedValue(const platform::Value& value) const override;
};
