#include "tests/Platform/ObjectStore/TestModel/TestEvent.h"

PLATFORM_DEFINE_ENTITY_CLASS(TestEvent);

void TestEvent::awakeFromInsert()
{
    TestEventBase::awakeFromInsert();
    setPrimitiveTypeValue(RollType);
}
