#include "Varnel/Source/VLManagedObject/VLContainer.h"

const platform::EntityClass& VLContainer::staticClass()
{
    // Abstract: containers are inserted as albums or events, never as containers.
    static const platform::EntityClass cls(platform::ClassBuilder<VLContainer>(QStringLiteral("VLContainer")), nullptr);
    return cls;
}
PLATFORM_REGISTER_CLASS(VLContainer);
