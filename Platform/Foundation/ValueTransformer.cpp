#include "Platform/Foundation/ValueTransformer.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QHash>

#include <mutex>

namespace platform {

namespace {

struct ValueTransformerRegistry {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<const ValueTransformer>> byName;
};

ValueTransformerRegistry& valueTransformerRegistry()
{
    // Never destroyed: stores may look transformers up until the process ends.
    static auto* registry = new ValueTransformerRegistry();
    return *registry;
}

} // namespace

// Abstract: kinds of transformer are found by name as its subclasses.
const Class& ValueTransformer::staticClass()
{
    static const Class cls(ClassBuilder<ValueTransformer>(QStringLiteral("ValueTransformer")));
    return cls;
}

Value ValueTransformer::reverseTransformedValue(const Value&) const
{
    Exception::raise(Exception::InternalInconsistency,
                     QStringLiteral("%1 does not allow reverse transformation").arg(className()));
}

void ValueTransformer::setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const QString& name)
{
    ValueTransformerRegistry& registry = valueTransformerRegistry();
    std::lock_guard lock(registry.mutex);
    if (transformer)
        registry.byName.insert(name, std::move(transformer));
    else
        registry.byName.remove(name);
}

std::shared_ptr<const ValueTransformer> ValueTransformer::valueTransformerForName(const QString& name)
{
    ValueTransformerRegistry& registry = valueTransformerRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.byName.value(name);
}

QStringList ValueTransformer::valueTransformerNames()
{
    ValueTransformerRegistry& registry = valueTransformerRegistry();
    std::lock_guard lock(registry.mutex);
    QStringList names = registry.byName.keys();
    names.sort();
    return names;
}

} // namespace platform
