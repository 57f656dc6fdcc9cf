#include "Varnel/Source/Model/VLKeywordFilterValueTransformer.h"

#include <mutex>

namespace vlkeywordfiltervaluetransformer {

class TransformerClass final : public ZRValueTransformerClass
{
public:
    using ZRValueTransformerClass::ZRValueTransformerClass;
    void zr_initialize() const override { VLKeywordFilterValueTransformer::initialize(); }
};

} // namespace vlkeywordfiltervaluetransformer

const ZRValueTransformerClass& VLKeywordFilterValueTransformer::staticClass()
{
    static const vlkeywordfiltervaluetransformer::TransformerClass cls(
        platform::ClassBuilder<VLKeywordFilterValueTransformer>(QStringLiteral("VLKeywordFilterValueTransformer"))
            .factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLKeywordFilterValueTransformer);

void VLKeywordFilterValueTransformer::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ValueTransformer::setValueTransformer(std::make_shared<VLKeywordFilterValueTransformer>(),
                                                        staticClass().name());
    });
}

platform::Value VLKeywordFilterValueTransformer::transformedValue(const platform::Value& value) const
{
    static const QString suffix = QStringLiteral("\tiPhoto");
    if (value.isString() && value.string().endsWith(suffix))
        return platform::Value(value.string().chopped(suffix.size()));
    return value;
}
