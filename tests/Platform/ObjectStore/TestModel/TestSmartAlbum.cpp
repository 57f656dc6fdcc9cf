#include "tests/Platform/ObjectStore/TestModel/TestSmartAlbum.h"

PLATFORM_DEFINE_ENTITY_CLASS(TestSmartAlbum);
