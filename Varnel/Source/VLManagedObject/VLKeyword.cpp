#include "Varnel/Source/VLManagedObject/VLKeyword.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLKeyword);
