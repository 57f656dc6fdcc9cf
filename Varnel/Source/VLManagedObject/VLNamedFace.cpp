#include "Varnel/Source/VLManagedObject/VLNamedFace.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLNamedFace);
