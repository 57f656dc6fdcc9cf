#pragma once

// The transfer operation for an installed iPhoto 8: copies smart albums only
// from libraries of version 8 or older (iPhoto 9's text searches and stored
// queries mean nothing to it). Made by the version table's
// "photoTransferClassName" (VLPhotoTransferOperation::photoTransferOperationForSourceArchives()).

#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"

class VLPhotoTransferVersion8Operation : public VLPhotoTransferOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLPhotoTransferVersion8Operation, VLPhotoTransferOperation,
                               VLPhotoTransferOperationClass)

public:
    using VLPhotoTransferOperation::VLPhotoTransferOperation;

    // True for a major version of 8 or lower.
    bool doesSupportCopyingSmartAlbumFromLibraryWithVersion(const ZRVersionNumber* version) const override;
};
