#include "SharedParts/ValueTransformers/ZRCompoundValueTransformer.h"

#include "Platform/Foundation/Exception.h"

#include <utility>

const ZRValueTransformerClass& ZRCompoundValueTransformer::staticClass()
{
    static const ZRValueTransformerClass cls(
        platform::ClassBuilder<ZRCompoundValueTransformer>(QStringLiteral("ZRCompoundValueTransformer"))
            .factory()
            .attribute<&ZRCompoundValueTransformer::subTransformersArray,
                       &ZRCompoundValueTransformer::setSubTransformersArray>(QStringLiteral("subTransformers")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRCompoundValueTransformer);

ZRCompoundValueTransformer::ZRCompoundValueTransformer(Transformers subTransformers)
    : m_subTransformers(std::move(subTransformers))
{
}

platform::Value ZRCompoundValueTransformer::transformedValue(const platform::Value& value) const
{
    platform::Value result = value;
    for (const auto& transformer : m_subTransformers)
        result = transformer->transformedValue(result);
    return result;
}

platform::ValueArray ZRCompoundValueTransformer::subTransformersArray() const
{
    platform::ValueArray transformers;
    transformers.reserve(m_subTransformers.size());
    for (const auto& transformer : m_subTransformers)
        transformers.push_back(platform::Value(std::const_pointer_cast<platform::ValueTransformer>(transformer)));
    return transformers;
}

void ZRCompoundValueTransformer::setSubTransformersArray(const platform::ValueArray& transformers)
{
    Transformers subTransformers;
    subTransformers.reserve(transformers.size());
    for (const platform::Value& element : transformers) {
        auto transformer = element.objectAs<platform::ValueTransformer>();
        if (!transformer) {
            platform::Exception::raise(platform::Exception::InvalidArgument,
                                       QStringLiteral("ZRCompoundValueTransformer: %1 is not a value transformer")
                                           .arg(element.description()));
        }
        subTransformers.push_back(std::move(transformer));
    }
    m_subTransformers = std::move(subTransformers);
}
