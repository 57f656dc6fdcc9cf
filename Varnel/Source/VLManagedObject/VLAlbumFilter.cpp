#include "Varnel/Source/VLManagedObject/VLAlbumFilter.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLAlbumFilter);
