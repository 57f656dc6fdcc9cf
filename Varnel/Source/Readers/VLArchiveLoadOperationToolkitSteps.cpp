// The steps between the stages whose bodies belong to the reader toolkit,
// as empty bodies until the toolkit's own file defines them. The toolkit
// deletes this file when it brings its own definitions.

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

void VLArchiveLoadOperation::createAlbumGroups() {}

void VLArchiveLoadOperation::removeUnusedObjectsForEntityName(const QString& entityName)
{
    (void)entityName;
}

void VLArchiveLoadOperation::createPlaceHierarchy() {}

void VLArchiveLoadOperation::addEventsToAlbumGroup() {}

void VLArchiveLoadOperation::createAlbumHierarchy() {}

void VLArchiveLoadOperation::refreshSmartAlbums() {}

platform::PredicatePtr VLArchiveLoadOperation::customPredicateForFilter(VLFilter* filter)
{
    (void)filter;
    return nullptr;
}
