#include "Varnel/Source/VLManagedObject/VLPhoto.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLPhoto);
