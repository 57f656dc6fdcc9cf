#include "Varnel/Source/VLManagedObject/VLFaceFilter.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLFaceFilter);
