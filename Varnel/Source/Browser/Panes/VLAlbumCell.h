#pragma once

// The album outline's cell: the album's icon beside its name, the icon one
// point in from the top and the bottom of the row, so that icons of
// neighbouring rows never touch. Main thread.

#include "ZRAppKit/ZRImageTextCell.h"

class VLAlbumCell : public ZRImageTextCell
{
    PLATFORM_OBJECT(VLAlbumCell, ZRImageTextCell)

public:
    VLAlbumCell();
    ~VLAlbumCell() override;

    // The base's layout, the image's part inset by 1 at the top and bottom.
    void getTextFrame(QRectF* textFrame, QRectF* imageFrame, const QRectF& cellFrame) const override;
};
