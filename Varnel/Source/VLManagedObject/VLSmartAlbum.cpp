#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLSmartAlbum);
