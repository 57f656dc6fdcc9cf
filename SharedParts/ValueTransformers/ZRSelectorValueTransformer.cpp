#include "SharedParts/ValueTransformers/ZRSelectorValueTransformer.h"

#include "Platform/Foundation/PerformSelector.h"

#include <utility>

const ZRValueTransformerClass& ZRSelectorValueTransformer::staticClass()
{
    static const ZRValueTransformerClassWithComponents<ZRSelectorValueTransformer> cls(
        platform::ClassBuilder<ZRSelectorValueTransformer>(QStringLiteral("ZRSelectorValueTransformer")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRSelectorValueTransformer);

ZRSelectorValueTransformer::ZRSelectorValueTransformer(QString selector)
    : m_selector(std::move(selector))
{
}

std::shared_ptr<ZRSelectorValueTransformer> ZRSelectorValueTransformer::zr_valueTransformerWithComponents(
    const QStringList& components)
{
    if (components.isEmpty())
        return nullptr;
    return std::make_shared<ZRSelectorValueTransformer>(components.at(0));
}

platform::Value ZRSelectorValueTransformer::transformedValue(const platform::Value& value) const
{
    if (m_selector.isEmpty() || !platform::respondsToSelector(value, m_selector))
        return platform::Value();
    return platform::performSelector(value, m_selector);
}
