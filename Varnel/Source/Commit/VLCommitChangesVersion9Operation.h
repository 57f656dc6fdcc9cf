#pragma once

// The commit into libraries of iPhoto 9: album order, image adjustments and
// thumbnails are written after iPhoto has quit.
//
// Here so far: its launch arguments, the base's with
// "AutoSplitNonCameraImport" "NO" (one event per import) and
// "GeocodeLookupPreference" "2", and for a library of version 9.2 or later
// "AssetManagementShouldUploadAutomaticallyUserDefaultsKey" "NO"; and its
// progress segments, the base's with "updateThumbnails" (40) and
// "copyImageAdjustments" (10).
//
// Made by name through the version table ("commitClassName"). Held as
// std::shared_ptr (make_shared).

#include "Varnel/Source/Commit/VLCommitChangesOperation.h"

extern const QString VLCommitSegmentUpdateThumbnails;      // "updateThumbnails"
extern const QString VLCommitSegmentCopyImageAdjustments;  // "copyImageAdjustments"

class VLCommitChangesVersion9Operation : public VLCommitChangesOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLCommitChangesVersion9Operation, VLCommitChangesOperation,
                               VLCommitChangesOperationClass)

public:
    explicit VLCommitChangesVersion9Operation(std::shared_ptr<VLArchive> archive);
    ~VLCommitChangesVersion9Operation() override;

    platform::ValueDictionary iPhotoUserDefaults() const override;

protected:
    void calculateSegmentCosts() override;
};
