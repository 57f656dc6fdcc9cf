#include "Varnel/Source/VLManagedObject/VLAnyTextFilter.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLAnyTextFilter);
