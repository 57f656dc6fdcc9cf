#include "tests/Platform/ObjectStore/TestModel/TestIDList.h"

#include "Platform/Foundation/Class.h"

const platform::Class& TestIDList::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<TestIDList>(QStringLiteral("TestIDList")));
    return cls;
}
PLATFORM_REGISTER_CLASS(TestIDList);
