#include "tests/Platform/ObjectStore/TestModel/TestImageFile.h"

PLATFORM_DEFINE_ENTITY_CLASS(TestImageFile);
