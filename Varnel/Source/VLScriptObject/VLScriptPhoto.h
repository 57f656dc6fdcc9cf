#pragma once

// The proxy of an iPhoto photo ('ipmr'): its unique ID is its database key
// plus 2^32, and `id` the key (the version-8 commit's SQL uses it). Builds the
// program's own 'EDIT' and 'RVRT' events and iPhoto's reverse geocode; the
// caller runs them.

#include "VLScriptPhotoBase.h"

#include <optional>

class VLScriptPhoto : public VLScriptPhotoBase
{
    PLATFORM_OBJECT_WITH_CLASS(VLScriptPhoto, VLScriptPhotoBase, VLIPhotoUniqueIDClass)

public:
    VLScriptPhoto() = default;

    void setSpecifier(const AUObjectSpecifierPtr& specifier) override;

    // 'Varn'/'EDIT': the file at `path` becomes this photo's edited image; the
    // edit state and edit list go only with an edit state. A null path sends
    // none (iPhoto records its current preview as the edited version).
    std::shared_ptr<CUAppleEventOperation> operationToEditWithModifiedPhotoPath(
        const QString& path, std::optional<std::int32_t> editState, const QByteArray& editListData) const;
    // 'Varn'/'RVRT': back to the original.
    std::shared_ptr<CUAppleEventOperation> operationToRevertPhoto() const;
    // 'iPho'/'geoc': iPhoto looks up the place of the photo's coordinates.
    std::shared_ptr<CUAppleEventOperation> operationToReverseGeocode() const;
};
