#include "SharedParts/ValueTransformers/ZRDictionaryValueTransformer.h"

#include "Platform/Foundation/PerformSelector.h"

#include <optional>
#include <utility>

namespace zrdictionaryvaluetransformer {

const QString NullKey = QStringLiteral("__null__");

// The key a value is looked up under; none for values without a text.
std::optional<QString> keyForValue(const platform::Value& value)
{
    if (value.isNone())
        return NullKey;
    if (value.isString())
        return value.string();
    if (platform::respondsToSelector(value, QStringLiteral("stringValue"))) {
        const platform::Value text = platform::performSelector(value, QStringLiteral("stringValue"));
        if (text.isString())
            return text.string();
    }
    return std::nullopt;
}

} // namespace zrdictionaryvaluetransformer

const ZRValueTransformerClass& ZRDictionaryValueTransformer::staticClass()
{
    static const ZRValueTransformerClassWithComponents<ZRDictionaryValueTransformer> cls(
        platform::ClassBuilder<ZRDictionaryValueTransformer>(QStringLiteral("ZRDictionaryValueTransformer")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRDictionaryValueTransformer);

ZRDictionaryValueTransformer::ZRDictionaryValueTransformer(platform::ValueDictionary transformDictionary)
    : m_transformDictionary(std::move(transformDictionary))
{
}

std::shared_ptr<ZRDictionaryValueTransformer> ZRDictionaryValueTransformer::zr_valueTransformerWithComponents(
    const QStringList& components)
{
    if (components.isEmpty())
        return nullptr;
    const platform::Value table =
        zr_valueTransformerInfo().value(QStringLiteral("ZRDictionaryValueTransformer")).value(components.at(0));
    if (!table.isDictionary())
        return nullptr;
    auto transformer = std::make_shared<ZRDictionaryValueTransformer>(table.dictionary());
    if (components.size() > 1 && components.at(1) == QLatin1String("passThroughMissingKeys"))
        transformer->setPassThroughMissingKeys(true);
    return transformer;
}

platform::Value ZRDictionaryValueTransformer::transformedValue(const platform::Value& value) const
{
    using namespace zrdictionaryvaluetransformer;
    platform::Value result;
    const std::optional<QString> key = keyForValue(value);
    const auto entry = key ? m_transformDictionary.find(*key) : m_transformDictionary.end();
    if (entry != m_transformDictionary.end()) {
        result = entry->second;
    } else if (m_passThroughMissingKeys) {
        return value;
    } else if (const auto fallback = m_transformDictionary.find(QString()); fallback != m_transformDictionary.end()) {
        result = fallback->second;
    }
    if (result.isString() && result.string() == NullKey)
        return platform::Value();
    return result;
}
