#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLManagedObject);
