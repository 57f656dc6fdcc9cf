#include "Varnel/Source/VLManagedObject/VLPhotoAttributeFilter.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLPhotoAttributeFilter);
