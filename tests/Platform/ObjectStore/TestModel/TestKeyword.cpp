#include "tests/Platform/ObjectStore/TestModel/TestKeyword.h"

PLATFORM_DEFINE_ENTITY_CLASS(TestKeyword);
