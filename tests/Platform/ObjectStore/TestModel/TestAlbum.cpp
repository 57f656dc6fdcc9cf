#include "tests/Platform/ObjectStore/TestModel/TestAlbum.h"

PLATFORM_DEFINE_ENTITY_CLASS(TestAlbum);
