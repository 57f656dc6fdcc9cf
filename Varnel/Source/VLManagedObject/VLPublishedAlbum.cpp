#include "Varnel/Source/VLManagedObject/VLPublishedAlbum.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLPublishedAlbum);
