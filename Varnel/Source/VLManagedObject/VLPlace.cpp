#include "Varnel/Source/VLManagedObject/VLPlace.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLPlace);
