#pragma once

// Keyword names without the suffix the photo application appends to its own
// keywords: "Vacation\tiPhoto" gives "Vacation"; other strings, other values
// and no value stay as they are. Forward only.
//
// Named by its class name, under which start-up registers it (it is listed
// under "transformerClasses" in ValueTransformerInfo.plist).

#include "Varnel/Source/Model/VLFixedNameValueTransformer.h"

class VLKeywordFilterValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(VLKeywordFilterValueTransformer, platform::ValueTransformer, VLFixedNameTransformerClass<VLKeywordFilterValueTransformer>)

public:
    // Registers a shared instance under the class name, once per process.
    static void initialize();

    platform::Value transformedValue(const platform::Value& value) const override;
};
