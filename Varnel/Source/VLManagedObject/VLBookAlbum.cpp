#include "Varnel/Source/VLManagedObject/VLBookAlbum.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLBookAlbum);
