#include "Varnel/Source/VLManagedObject/VLFilter.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLFilter);
