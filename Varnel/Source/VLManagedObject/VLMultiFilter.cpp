#include "Varnel/Source/VLManagedObject/VLMultiFilter.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLMultiFilter);
