#include "SharedParts/ValueTransformers/ZRUnarchiveFromDataValueTransformer.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/TypedStreamUnarchiver.h"

#include <exception>

const ZRValueTransformerClass& ZRUnarchiveFromDataValueTransformer::staticClass()
{
    static const ZRValueTransformerClass cls(
        platform::ClassBuilder<ZRUnarchiveFromDataValueTransformer>(QStringLiteral("ZRUnarchiveFromDataValueTransformer"))
            .factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRUnarchiveFromDataValueTransformer);

platform::Value ZRUnarchiveFromDataValueTransformer::transformedValue(const platform::Value& value) const
{
    if (!value.isData())
        return platform::Value();
    try {
        platform::ErrorPtr error;
        return platform::TypedStreamUnarchiver::unarchiveObject(value.toData(), &error);
    } catch (const std::exception&) {
        // A class's decoder may throw on a damaged archive: no value, as for any unreadable data.
        return platform::Value();
    }
}
