#pragma once

#include "SharedParts/CoreData/ZROrderedManagedObject.h"

// The common base of every snapshot entity class: albums, events, photos,
// image files, keywords, faces, places and the rest.
class VLManagedObject : public ZROrderedManagedObject
{
    PLATFORM_ENTITY(VLManagedObject, ZROrderedManagedObject)
public:
};
