#include "Varnel/Source/VLManagedObject/VLPlaceName.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLPlaceName);
