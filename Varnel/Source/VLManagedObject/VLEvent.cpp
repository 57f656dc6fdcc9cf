#include "Varnel/Source/VLManagedObject/VLEvent.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLEvent);
