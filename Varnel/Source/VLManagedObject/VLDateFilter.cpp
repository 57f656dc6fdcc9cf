#include "Varnel/Source/VLManagedObject/VLDateFilter.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLDateFilter);
