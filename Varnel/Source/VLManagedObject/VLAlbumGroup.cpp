#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLAlbumGroup);
