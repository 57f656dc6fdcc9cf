#pragma once

// The commit into libraries of iPhoto 8: what iPhoto 8's scripting cannot set
// is written with SQL into the library's databases after iPhoto has quit.
//
// Here so far: its launch arguments, the base's with
// "AutoSplitNonCameraImport" "NO" (one event per import),
// "PublishPollingInterval2" "0" and "GeocodeLookupPreference" "2"; and the
// base's progress segments, to which it adds none.
//
// Made by name through the version table ("commitClassName"). Held as
// std::shared_ptr (make_shared).

#include "Varnel/Source/Commit/VLCommitChangesOperation.h"

class VLCommitChangesVersion8Operation : public VLCommitChangesOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLCommitChangesVersion8Operation, VLCommitChangesOperation,
                               VLCommitChangesOperationClass)

public:
    explicit VLCommitChangesVersion8Operation(std::shared_ptr<VLArchive> archive);
    ~VLCommitChangesVersion8Operation() override;

    platform::ValueDictionary iPhotoUserDefaults() const override;
};
