#include "Varnel/Source/VLManagedObject/VLEventFilter.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLEventFilter);
