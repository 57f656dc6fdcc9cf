#pragma once

// The proxy of an iPhoto album, folder or smart album ('ipal'): its unique
// ID is its database key plus 2^32. Builds the program's own 'ADD ' events
// (photos into the album, an album into this folder) and iPhoto's remove of
// every photo; the caller runs them.

#include "VLScriptAlbumBase.h"

#include <vector>

class VLScriptPhoto;

class VLScriptAlbum : public VLScriptAlbumBase
{
    PLATFORM_OBJECT_WITH_CLASS(VLScriptAlbum, VLScriptAlbumBase, VLIPhotoUniqueIDClass)

public:
    VLScriptAlbum() = default;

    void setSpecifier(const AUObjectSpecifierPtr& specifier) override;
    // Each photo becomes the proxy the album's application keeps under the
    // same id, where it keeps one.
    void setPhotos(const platform::Value& value) override;

    // 'Varn'/'ADD ': the child album into this folder.
    std::shared_ptr<CUAppleEventOperation> operationToAddChildAlbum(const std::shared_ptr<VLScriptAlbum>& album) const;
    // 'Varn'/'ADD ': the photos into this album.
    std::shared_ptr<CUAppleEventOperation> operationToAddPhotos(
        const std::vector<std::shared_ptr<VLScriptPhoto>>& photos) const;
    // 'iPho'/'remv': every photo of this album, from this album.
    std::shared_ptr<CUAppleEventOperation> operationToRemoveAllPhotos() const;
};
