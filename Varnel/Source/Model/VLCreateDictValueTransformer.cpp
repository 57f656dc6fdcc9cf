#include "Varnel/Source/Model/VLCreateDictValueTransformer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

const ZRValueTransformerClass& VLCreateDictValueTransformer::staticClass()
{
    static const ZRValueTransformerClassWithComponents<VLCreateDictValueTransformer> cls(
        platform::ClassBuilder<VLCreateDictValueTransformer>(QStringLiteral("VLCreateDictValueTransformer")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLCreateDictValueTransformer);

std::shared_ptr<VLCreateDictValueTransformer> VLCreateDictValueTransformer::zr_valueTransformerWithComponents(
    const QStringList& components)
{
    if (components.size() != 1) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to create VLCreateDictValueTransformer with invalid number of components %ld"),
                             static_cast<long>(components.size())));
    }
    auto transformer = std::make_shared<VLCreateDictValueTransformer>();
    transformer->setDictionaryKey(components.at(0));
    return transformer;
}

platform::Value VLCreateDictValueTransformer::transformedValue(const platform::Value& value) const
{
    platform::ValueDictionary dictionary;
    if (value.hasValue())
        dictionary.emplace(m_dictionaryKey, value);
    return platform::Value(std::move(dictionary));
}
