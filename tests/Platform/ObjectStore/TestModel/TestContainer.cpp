#include "tests/Platform/ObjectStore/TestModel/TestContainer.h"

const platform::EntityClass& TestContainer::staticClass()
{
    // Abstract: no factory.
    static const platform::EntityClass cls(platform::ClassBuilder<TestContainer>(QStringLiteral("TestContainer")),
                                           nullptr);
    return cls;
}
PLATFORM_REGISTER_CLASS(TestContainer);
