#include "Varnel/Source/Browser/Panes/VLAlbumCell.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLAlbumCell::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLAlbumCell>(QStringLiteral("VLAlbumCell")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLAlbumCell);

VLAlbumCell::VLAlbumCell() = default;

VLAlbumCell::~VLAlbumCell() = default;

void VLAlbumCell::getTextFrame(QRectF* textFrame, QRectF* imageFrame, const QRectF& cellFrame) const
{
    ZRImageTextCell::getTextFrame(textFrame, imageFrame, cellFrame);
    if (imageFrame)
        imageFrame->adjust(0, 1, 0, -1);
}
