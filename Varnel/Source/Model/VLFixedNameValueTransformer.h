#pragma once

// Transformers registered under a fixed name rather than made from names:
// one shared instance, registered once per process by the class's static
// initialize(), which start-up runs for the classes listed under
// "transformerClasses" in ValueTransformerInfo.plist (zr_loadTransformers).
//
//     class VLOrderingValueTransformer : public platform::ValueTransformer {
//         PLATFORM_OBJECT_WITH_CLASS(VLOrderingValueTransformer, platform::ValueTransformer,
//                                    VLFixedNameTransformerClass<VLOrderingValueTransformer>)
//     public:
//         static void initialize() { vl_registerSharedTransformerOnce<VLOrderingValueTransformer>(name); }
//     };

#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include <memory>
#include <mutex>

template <class T>
class VLFixedNameTransformerClass final : public ZRValueTransformerClass
{
public:
    using ZRValueTransformerClass::ZRValueTransformerClass;
    void zr_initialize() const override { T::initialize(); }
};

// Registers a new T under `name` the first time it is called for T, whichever
// thread comes first; later calls do nothing.
template <class T>
void vl_registerSharedTransformerOnce(const QString& name)
{
    static std::once_flag once;
    std::call_once(once, [&name] { platform::ValueTransformer::setValueTransformer(std::make_shared<T>(), name); });
}
