#include "SharedParts/ValueTransformers/ZRStringFormatValueTransformer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

const ZRValueTransformerClass& ZRStringFormatValueTransformer::staticClass()
{
    static const ZRValueTransformerClassWithComponents<ZRStringFormatValueTransformer> cls(
        platform::ClassBuilder<ZRStringFormatValueTransformer>(QStringLiteral("ZRStringFormatValueTransformer"))
            .factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRStringFormatValueTransformer);

std::shared_ptr<ZRStringFormatValueTransformer> ZRStringFormatValueTransformer::zr_valueTransformerWithComponents(
    const QStringList& components)
{
    if (components.isEmpty()) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("No format string specified for ZRStringFormatValueTransformer"));
    }
    auto transformer = std::make_shared<ZRStringFormatValueTransformer>();
    transformer->setFormatString(components.first());
    return transformer;
}

platform::Value ZRStringFormatValueTransformer::transformedValue(const platform::Value& value) const
{
    return platform::Value(platform::format(m_formatString, value));
}
