#include "Varnel/Source/Model/VLKeywordFilterValueTransformer.h"


const VLFixedNameTransformerClass<VLKeywordFilterValueTransformer>& VLKeywordFilterValueTransformer::staticClass()
{
    static const VLFixedNameTransformerClass<VLKeywordFilterValueTransformer> cls(
        platform::ClassBuilder<VLKeywordFilterValueTransformer>(QStringLiteral("VLKeywordFilterValueTransformer"))
            .factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLKeywordFilterValueTransformer);

void VLKeywordFilterValueTransformer::initialize()
{
    vl_registerSharedTransformerOnce<VLKeywordFilterValueTransformer>(staticClass().name());
}

platform::Value VLKeywordFilterValueTransformer::transformedValue(const platform::Value& value) const
{
    static const QString suffix = QStringLiteral("\tiPhoto");
    if (value.isString() && value.string().endsWith(suffix))
        return platform::Value(value.string().chopped(suffix.size()));
    return value;
}
