#include "Varnel/Source/VLManagedObject/VLImageFile.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLImageFile);
