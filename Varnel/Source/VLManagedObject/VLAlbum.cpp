#include "Varnel/Source/VLManagedObject/VLAlbum.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLAlbum);
