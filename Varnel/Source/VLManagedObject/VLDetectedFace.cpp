#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLDetectedFace);
