#include "Varnel/Source/VLManagedObject/VLImageAdjustment.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLImageAdjustment);
