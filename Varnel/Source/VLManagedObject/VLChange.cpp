#include "Varnel/Source/VLManagedObject/VLChange.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLChange);
