#include "SharedParts/ValueTransformers/ZRKeyPathValueTransformer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/PerformSelector.h"

#include <utility>

const ZRValueTransformerClass& ZRKeyPathValueTransformer::staticClass()
{
    static const ZRValueTransformerClassWithComponents<ZRKeyPathValueTransformer> cls(
        platform::ClassBuilder<ZRKeyPathValueTransformer>(QStringLiteral("ZRKeyPathValueTransformer"))
            .factory()
            .attribute<&ZRKeyPathValueTransformer::keyPath, &ZRKeyPathValueTransformer::setKeyPath>(
                QStringLiteral("keyPath")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRKeyPathValueTransformer);

ZRKeyPathValueTransformer::ZRKeyPathValueTransformer(QString keyPath)
    : m_keyPath(std::move(keyPath))
{
}

std::shared_ptr<ZRKeyPathValueTransformer> ZRKeyPathValueTransformer::zr_valueTransformerWithComponents(
    const QStringList& components)
{
    if (components.size() != 1) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to init key path transformer with %d components instead of 1"),
                             static_cast<int>(components.size())));
    }
    return std::make_shared<ZRKeyPathValueTransformer>(components.at(0));
}

platform::Value ZRKeyPathValueTransformer::transformedValue(const platform::Value& value) const
{
    platform::Value current = value;
    QString rest = m_keyPath;
    while (!rest.isEmpty()) {
        // Collection operators take the rest of the path with them.
        if (rest.startsWith(QLatin1Char('@')))
            return platform::valueForKeyPath(current, rest);
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        const QString key = dot < 0 ? rest : rest.left(dot);
        rest = dot < 0 ? QString() : rest.mid(dot + 1);
        // Strings, numbers and dates have no keys of their own, only methods.
        const bool keyed = current.isObject() || current.isDictionary() || current.isArray() || current.isSet();
        if (!keyed && key != QLatin1String("self") && platform::respondsToSelector(current, key))
            current = platform::performSelector(current, key);
        else
            current = platform::valueForKey(current, key);
    }
    return current;
}
