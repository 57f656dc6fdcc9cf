#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QLoggingCategory>

#include <mutex>

Q_LOGGING_CATEGORY(lcValueTransformerAdditions, "varnel.zrfoundation.transformers")

namespace zrvaluetransformeradditions {

const QString ResourceName = QStringLiteral("ValueTransformerInfo");
const QString ChainSeparator = QStringLiteral("->");
const QString ComponentSeparator = QStringLiteral("-");
const QString KindSuffix = QStringLiteral("ValueTransformer");
const QString CompoundClassName = QStringLiteral("ZRCompoundValueTransformer");
const QString SubTransformersKey = QStringLiteral("subTransformers");

// Held from the check of a name to its registration, so that each name is
// built once. Recursive: a class asked for components may build names itself.
std::recursive_mutex& buildMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::shared_ptr<const platform::ValueTransformer> buildChain(const QStringList& parts)
{
    const platform::Class* compoundClass = platform::Class::named(CompoundClassName);
    if (!compoundClass || !compoundClass->canCreateInstance())
        return nullptr;
    auto chain = std::dynamic_pointer_cast<platform::ValueTransformer>(compoundClass->createInstance());
    if (!chain)
        return nullptr;
    platform::ValueArray transformers;
    for (const QString& part : parts) {
        // Registered transformers are immutable: the chain only ever applies them.
        if (auto transformer = zr_valueTransformerWithComponentsString(part))
            transformers.push_back(platform::Value(std::const_pointer_cast<platform::ValueTransformer>(transformer)));
    }
    chain->setValue(platform::Value(std::move(transformers)), SubTransformersKey);
    return chain;
}

} // namespace zrvaluetransformeradditions

std::shared_ptr<platform::ValueTransformer> ZRValueTransformerClass::zr_valueTransformerWithComponents(
    const QStringList&) const
{
    return std::dynamic_pointer_cast<platform::ValueTransformer>(createInstance());
}

platform::Value zr_valueTransformerInfo()
{
    using namespace zrvaluetransformeradditions;
    const auto bundle = platform::Bundle::main();
    const QString path = bundle ? bundle->pathForResource(ResourceName, QStringLiteral("plist")) : QString();
    if (path.isEmpty())
        return platform::Value(platform::ValueDictionary());
    platform::ErrorPtr error;
    platform::Value info = platform::readPropertyListFile(path, nullptr, &error);
    if (!info.isDictionary()) {
        qCWarning(lcValueTransformerAdditions, "ValueTransformerInfo.plist at %s cannot be read", qPrintable(path));
        return platform::Value(platform::ValueDictionary());
    }
    return info;
}

void zr_loadTransformers()
{
    const platform::Value info = zr_valueTransformerInfo();
    for (const platform::Value& className : info.value(QStringLiteral("transformerClasses")).array()) {
        if (const auto* cls = platform::Class::namedAs<ZRValueTransformerClass>(className.toString()))
            cls->zr_initialize();
    }
    for (const platform::Value& name : info.value(QStringLiteral("dynamicValueTransformerNames")).array())
        zr_valueTransformerWithDynamicName(name.toString());
}

std::shared_ptr<const platform::ValueTransformer> zr_valueTransformerWithDynamicName(const QString& name)
{
    using namespace zrvaluetransformeradditions;
    if (name.isEmpty())
        return nullptr;
    if (auto registered = platform::ValueTransformer::valueTransformerForName(name))
        return registered;

    std::lock_guard lock(buildMutex());
    // Another thread may have built it while this one waited.
    if (auto registered = platform::ValueTransformer::valueTransformerForName(name))
        return registered;
    const QStringList parts = name.split(ChainSeparator);
    std::shared_ptr<const platform::ValueTransformer> transformer =
        parts.size() == 1 ? zr_valueTransformerWithComponentsString(name) : buildChain(parts);
    if (transformer)
        platform::ValueTransformer::setValueTransformer(transformer, name);
    return transformer;
}

std::shared_ptr<const platform::ValueTransformer> zr_valueTransformerWithComponentsString(const QString& part)
{
    using namespace zrvaluetransformeradditions;
    if (auto registered = platform::ValueTransformer::valueTransformerForName(part))
        return registered;
    QStringList components = part.split(ComponentSeparator);
    const QString className = components.takeFirst() + KindSuffix;
    const platform::Class* cls = platform::Class::named(className);
    if (!cls || !cls->isSubclassOf(platform::ValueTransformer::staticClass()))
        return nullptr;
    if (const auto* transformerClass = dynamic_cast<const ZRValueTransformerClass*>(cls))
        return transformerClass->zr_valueTransformerWithComponents(components);
    return std::dynamic_pointer_cast<platform::ValueTransformer>(cls->createInstance());
}
