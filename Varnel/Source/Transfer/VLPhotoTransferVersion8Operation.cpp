#include "Varnel/Source/Transfer/VLPhotoTransferVersion8Operation.h"

#include "ZRFoundation/ZRVersionNumber.h"

const VLPhotoTransferOperationClass& VLPhotoTransferVersion8Operation::staticClass()
{
    static const VLPhotoTransferOperationClass cls(
        platform::ClassBuilder<VLPhotoTransferVersion8Operation>(QStringLiteral("VLPhotoTransferVersion8Operation")),
        [](const ArchiveList& sources, const std::shared_ptr<VLArchive>& destination,
           const std::shared_ptr<VLDuplicateAnalysis>& analysis) {
            return std::make_shared<VLPhotoTransferVersion8Operation>(sources, destination, analysis);
        });
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPhotoTransferVersion8Operation);

bool VLPhotoTransferVersion8Operation::doesSupportCopyingSmartAlbumFromLibraryWithVersion(
    const ZRVersionNumber* version) const
{
    return (version ? version->majorVersionNumber() : 0) <= 8;
}
