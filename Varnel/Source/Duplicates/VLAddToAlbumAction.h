#pragma once

// Adds the photo to the top-level album named by the text
// "VLAddToAlbumAction.albumName" ("Duplicates"), making that album in the
// photo's snapshot when there is none: type 'albm', a new temporary id, empty
// id lists, put into its album group. An album of that name inside a folder
// is not used. A photo the album lists already is left alone.

#include "Varnel/Source/Duplicates/VLDuplicateAction.h"

class VLAddToAlbumAction : public VLDuplicateAction
{
    PLATFORM_OBJECT(VLAddToAlbumAction, VLDuplicateAction)

public:
    // Badge "album".
    VLAddToAlbumAction();
    ~VLAddToAlbumAction() override;

    platform::ErrorPtr performAction() override;
};
